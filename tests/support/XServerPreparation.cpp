// Before main runs, the test process prepares the X server it shares with the other test processes:
// - A bare server (the Xvfb of the test script, with no window manager) has not yet interned the
//   window-manager atoms that JUCE looks up without creating them; JUCE then sets a property named by atom 0
//   and Xlib ends the process with BadAtom as soon as a test puts a window on the desktop. They are interned
//   here, as any window manager would have. The connection stays open: Xvfb resets the server, and forgets
//   its atoms, when its last client disconnects.
// - JUCE installs its forgiving X error handler only in a stand-alone application; in a test process Xlib's
//   default handler stays, and that one ends the process on the first error. A window that another process
//   closed can still be named in a request in flight (a BadWindow from XQueryTree), which a host's own
//   handler would ignore: one that does is installed.

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
struct XErrorEventHead
{
    int type;
    void* display;
    unsigned long resourceid, serial;
    unsigned char error_code, request_code, minor_code;
};

int reportAndContinue(void*, XErrorEventHead* event)
{
    std::fprintf(stderr, "X error %d on request %d ignored\n", event != nullptr ? event->error_code : -1,
                 event != nullptr ? event->request_code : -1);
    return 0;
}

struct XServerPreparation
{
    XServerPreparation()
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            return;
        auto* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr)
            return;

        using Handler = int (*)(void*, XErrorEventHead*);
        using SetErrorHandler = Handler (*)(Handler);
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
            setErrorHandler(reportAndContinue);

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*)(void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return;
        if (auto* connection = openDisplay(display))
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                internAtom(connection, name, 0);
    }
};

const XServerPreparation xServerPreparation;
} // namespace
