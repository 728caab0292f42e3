#pragma once

namespace qorhost
{

// The plug-in build of the framework leaves Xlib's default error handler in place,
// which exits on the first error; without a window manager (Xvfb) some window
// properties name atoms that do not exist. A host ignores such errors.
void ignoreX11Errors();

} // namespace qorhost
