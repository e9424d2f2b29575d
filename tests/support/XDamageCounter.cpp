/*
 * Counts the rectangles that an X server reports as painted. The libraries' functions are looked
 * up once per process in a shared table; the constructor then opens a connection, checks for the
 * DAMAGE extension and subscribes to the root window. Reports wait in the connection's queue until
 * countIn drains it, so a test resets, lets the window draw and then counts. A failed step leaves
 * its reason in problem and the counter unavailable.
 */
#include "support/XDamageCounter.h"

#include <cstdlib>
#include <type_traits>
#include <dlfcn.h>

namespace
{
// At this level the server reports each rectangle as it is drawn, so nothing has to be
// acknowledged between reports.
constexpr int reportRawRectangles = 0; // XDamageReportRawRectangles
constexpr int damageNotify = 0;        // XDamageNotify, added to the extension's event base

// Xlib's XEvent is a union of 24 longs; the damage event's fields, as Xdamage.h lays them out.
struct XRectangleFields
{
    short x, y;
    unsigned short width, height;
};
struct DamageNotifyFields
{
    int type;
    unsigned long serial;
    int sendEvent;
    void* display;
    unsigned long drawable, damage;
    int level, more;
    unsigned long timestamp;
    XRectangleFields area, geometry;
};
// XNextEvent writes a whole XEvent, so the union needs the full size of pad although only type and
// damage are read.
union XEventStorage
{
    int type;
    DamageNotifyFields damage;
    long pad[24];
};

struct DamageFunctions
{
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*defaultRootWindow)(void*) = nullptr;
    int (*sync)(void*, int) = nullptr;
    int (*pending)(void*) = nullptr;
    int (*nextEvent)(void*, XEventStorage*) = nullptr;
    int (*queryExtension)(void*, int*, int*) = nullptr;
    int (*queryVersion)(void*, int*, int*) = nullptr;
    unsigned long (*create)(void*, unsigned long, int) = nullptr;
    void (*destroy)(void*, unsigned long) = nullptr;
    juce::String problem;

    DamageFunctions()
    {
        auto* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        auto* xdamage = dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr || xdamage == nullptr)
        {
            problem = xlib == nullptr ? "libX11.so.6 is not installed" : "libXdamage.so.1 is not installed";
            return;
        }
        const auto load = [this](void* library, auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            // Keeps the first missing symbol only; one is enough to make loaded() false.
            if (function == nullptr && problem.isEmpty())
                problem = juce::String("no ") + symbol;
        };
        load(xlib, openDisplay, "XOpenDisplay");
        load(xlib, closeDisplay, "XCloseDisplay");
        load(xlib, defaultRootWindow, "XDefaultRootWindow");
        load(xlib, sync, "XSync");
        load(xlib, pending, "XPending");
        load(xlib, nextEvent, "XNextEvent");
        load(xdamage, queryExtension, "XDamageQueryExtension");
        load(xdamage, queryVersion, "XDamageQueryVersion");
        load(xdamage, create, "XDamageCreate");
        load(xdamage, destroy, "XDamageDestroy");
    }

    bool loaded() const { return problem.isEmpty(); }
};

const DamageFunctions& x()
{
    // Built on first use and kept, with the libraries left open, so the pointers stay valid for
    // every counter.
    static const DamageFunctions functions;
    return functions;
}
} // namespace

XDamageCounter::XDamageCounter()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0)
    {
        problem = "no DISPLAY";
        return;
    }
    if (! x().loaded())
    {
        problem = x().problem;
        return;
    }
    display = x().openDisplay(name);
    if (display == nullptr)
    {
        problem = juce::String("cannot open display ") + name;
        return;
    }
    int errorBase = 0, major = 1, minor = 1;
    // On failure the display stays open for the destructor to close, while damage stays 0 and so
    // isAvailable() false.
    if (x().queryExtension(display, &eventBase, &errorBase) == 0 || x().queryVersion(display, &major, &minor) == 0)
    {
        problem = "the X server has no DAMAGE extension";
        return;
    }
    // The root's damage takes in every window below it.
    damage = x().create(display, x().defaultRootWindow(display), reportRawRectangles);
    x().sync(display, 0);
}

XDamageCounter::~XDamageCounter()
{
    if (display == nullptr)
        return;
    if (damage != 0)
        x().destroy(display, damage);
    x().closeDisplay(display);
}

// An empty rectangle meets nothing: the queue is drained and nothing counted.
void XDamageCounter::reset() { countIn({}); }

XDamageCounter::Count XDamageCounter::countIn(juce::Rectangle<int> area)
{
    Count count;
    if (! isAvailable())
        return count;
    // The round trip brings in the reports sent so far. The 0 keeps queued events; 1 would discard
    // them.
    x().sync(display, 0);
    // XNextEvent blocks on an empty queue, hence the check before each call.
    while (x().pending(display) > 0)
    {
        XEventStorage event {};
        x().nextEvent(display, &event);
        if (event.type != eventBase + damageNotify)
            continue;
        const auto& r = event.damage.area;
        const juce::Rectangle<int> drawn(r.x, r.y, r.width, r.height);
        if (! area.intersects(drawn))
            continue;
        ++count.reports;
        // Joins whole rectangles, not clipped to area: (10, 10, 20, 20) and (50, 10, 10, 10) give
        // (10, 10, 50, 20).
        count.bounds = count.bounds.isEmpty() ? drawn : count.bounds.getUnion(drawn);
    }
    return count;
}
