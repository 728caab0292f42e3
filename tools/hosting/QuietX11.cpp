#include "tools/hosting/QuietX11.h"

#include <X11/Xlib.h>

namespace qorhost
{

void ignoreX11Errors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

} // namespace qorhost
