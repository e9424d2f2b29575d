// JUCE installs its forgiving X error handler only in a stand-alone application; in a test process Xlib's
// default handler stays, and that one ends the process on the first error. Several test processes share one
// Xvfb, and a window that one of them closes can still be named in a request of another in flight (a
// BadWindow from XQueryTree), which a host's own handler would ignore. Install one that does, before main.

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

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

struct XErrorsSurvived
{
    XErrorsSurvived()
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
    }
};

const XErrorsSurvived xErrorsSurvived;
} // namespace
