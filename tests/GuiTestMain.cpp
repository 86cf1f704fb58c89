#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdlib>

namespace
{
// A bare X server (Xvfb with no window manager) has none of the window-manager atoms until a
// client creates them, and it forgets them whenever its last client leaves. JUCE asks for them
// without creating them and then sets window properties with a null atom, which the server
// refuses with a fatal BadAtom error. Creating them here, on a connection held open for the
// whole run, gives desktop windows what a window manager would have provided.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr || (display = XOpenDisplay (nullptr)) == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    Display* display = nullptr;
};

XErrorHandler fatalXErrors = nullptr;

// JUCE sets an X error handler only in a stand-alone application; a plug-in runs under its
// host's, and this executable is the host here. Without one, Xlib's default handler ends the
// process on any error. The tests run as parallel processes on one X server, and JUCE, to learn
// whether a window of ours has the keyboard focus, asks which window has it and then walks up
// from there with XQueryTree: that window may belong to another test process, which may destroy
// it between the two requests. JUCE reads the failed query as "not ours"; only the default
// handler makes it fatal. Any other error still ends the run.
int toleratingVanishedWindows (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_QueryTree)
        return 0;

    return fatalXErrors (display, error);
}
} // namespace

// JUCE's message manager and singletons must exist for editors, timers and images.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const WindowManagerAtoms atoms;
    fatalXErrors = XSetErrorHandler (toleratingVanishedWindows);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
