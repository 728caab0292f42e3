#include "tools/hosting/QuietX11.h"

#if ! defined (_WIN32)
 #include <X11/Xlib.h>
#endif

namespace qorhost
{

void ignoreX11Errors()
{
   #if ! defined (_WIN32) // Windows windows raise no X errors
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif
}

} // namespace qorhost
