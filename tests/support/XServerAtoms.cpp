// A bare X server (the Xvfb of the test script, with no window manager) has not yet interned the
// window-manager atoms that JUCE looks up without creating them; JUCE then sets a property named
// by atom 0 and Xlib ends the process with BadAtom as soon as a test puts a window on the desktop.
// Before main runs, intern them on the server, as any window manager would have. The connection stays
// open: Xvfb resets the server, and forgets its atoms, when its last client disconnects.

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
struct XServerAtoms
{
    XServerAtoms()
    {
        const char* display = std::getenv("DISPLAY");

        if (display == nullptr || *display == 0)
            return;

        auto* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (xlib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*)(void*, const char*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));

        if (openDisplay != nullptr && internAtom != nullptr)
        {
            if (auto* connection = openDisplay(display))
            {
                for (auto* name :
                     { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                       "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                    internAtom(connection, name, 0);
            }
        }
    }
};

const XServerAtoms xServerAtoms;
} // namespace
