#include "XErrors.h"

#include <dlfcn.h>

namespace tallowfen::test
{
namespace
{
    // Xlib's handler types, declared here so the tests need no X11 headers.
    using Handler = int (*) (void* display, void* event);
    using SetHandler = Handler (*) (Handler);

    int ignore (void*, void*) { return 0; }
} // namespace

void ignoreXErrors()
{
    // The library JUCE itself loads at run time; the handle stays open for the process.
    static void* const x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

    if (x11 == nullptr)
        return;

    if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
        set (ignore);
}

} // namespace tallowfen::test
