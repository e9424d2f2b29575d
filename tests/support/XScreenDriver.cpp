/*
 * Looks at an X screen and acts on it as a user would: it grabs pixels, finds windows, and sends
 * pointer, button and key events through the XTest extension. The library functions are looked up
 * once per process in a shared table, while each driver has a connection of its own. The looking
 * methods need only that connection and give an empty or negative answer without it; the input
 * methods return false unless isAvailable(). Each input event is followed by sync, so the server
 * has taken it before the method returns. The destructor resets focus and pointer.
 */
#include "support/XScreenDriver.h"

#include <cstdlib>
#include <type_traits>
#include <vector>
#include <dlfcn.h>

namespace
{
// The leading fields of Xlib's XImage, whose layout is part of its stable interface.
struct XImageHead
{
    // Order and types must match Xlib's, as the fields are read straight from the image XGetImage
    // returns. Fields after the masks can be left out because Xlib allocates the image and only a
    // pointer to it is held here.
    int width, height, xoffset, format;
    char* data;
    int byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line, bits_per_pixel;
    unsigned long red_mask, green_mask, blue_mask;
};

// Xlib's XTextProperty: a window's title in whatever encoding it was set (JUCE's is UTF-8).
struct XTextPropertyHead
{
    unsigned char* value;
    unsigned long encoding;
    int format;
    unsigned long nitems;
};

// Asks XGetImage for whole pixel values instead of separate bit planes, which is what channel()
// takes apart with the masks.
constexpr int zPixmap = 2;
constexpr unsigned long allPlanes = ~0UL;
// Also passed as the last argument of the XTest calls, where it is a delay in milliseconds: 0
// sends the event at once.
constexpr unsigned long currentTime = 0;
constexpr unsigned long pointerRoot = 1;
constexpr int revertToPointerRoot = 1;

// The functions of both libraries that the driver calls, loaded once for the process.
struct XFunctions
{
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*defaultRootWindow)(void*) = nullptr;
    int (*defaultScreen)(void*) = nullptr;
    int (*displayWidth)(void*, int) = nullptr;
    int (*displayHeight)(void*, int) = nullptr;
    XImageHead* (*getImage)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    unsigned long (*getPixel)(XImageHead*, int, int) = nullptr;
    int (*destroyImage)(XImageHead*) = nullptr;
    int (*sync)(void*, int) = nullptr;
    int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    int (*getGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                       unsigned*) = nullptr;
    int (*free)(void*) = nullptr;
    int (*getWMName)(void*, unsigned long, XTextPropertyHead*) = nullptr;
    int (*translateCoordinates)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*) = nullptr;
    int (*setInputFocus)(void*, unsigned long, int, unsigned long) = nullptr;
    unsigned long (*stringToKeysym)(const char*) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    int (*queryExtension)(void*, int*, int*, int*, int*) = nullptr;
    int (*fakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    juce::String problem;

    XFunctions()
    {
        auto* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        auto* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr || xtst == nullptr)
        {
            // With both libraries absent only libX11 is named.
            problem = xlib == nullptr ? "libX11.so.6 is not installed" : "libXtst.so.6 is not installed";
            return;
        }
        const auto load = [this](void* library, auto& function, const char* symbol) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
            // The first missing symbol is the one reported. Loading goes on, but loaded() is false
            // from here, and the constructor then opens no display.
            if (function == nullptr && problem.isEmpty())
                problem = juce::String("no ") + symbol;
        };
        load(xlib, openDisplay, "XOpenDisplay");
        load(xlib, closeDisplay, "XCloseDisplay");
        load(xlib, defaultRootWindow, "XDefaultRootWindow");
        load(xlib, defaultScreen, "XDefaultScreen");
        load(xlib, displayWidth, "XDisplayWidth");
        load(xlib, displayHeight, "XDisplayHeight");
        load(xlib, getImage, "XGetImage");
        load(xlib, getPixel, "XGetPixel");
        load(xlib, destroyImage, "XDestroyImage");
        load(xlib, sync, "XSync");
        load(xlib, queryTree, "XQueryTree");
        load(xlib, getGeometry, "XGetGeometry");
        load(xlib, free, "XFree");
        load(xlib, getWMName, "XGetWMName");
        load(xlib, translateCoordinates, "XTranslateCoordinates");
        load(xlib, setInputFocus, "XSetInputFocus");
        load(xlib, stringToKeysym, "XStringToKeysym");
        load(xlib, keysymToKeycode, "XKeysymToKeycode");
        load(xtst, queryExtension, "XTestQueryExtension");
        load(xtst, fakeMotion, "XTestFakeMotionEvent");
        load(xtst, fakeButton, "XTestFakeButtonEvent");
        load(xtst, fakeKey, "XTestFakeKeyEvent");
    }

    bool loaded() const { return problem.isEmpty(); }
};

const XFunctions& xlib()
{
    // Created on the first call and never unloaded, so the pointers hold for each driver, its
    // destructor included.
    static const XFunctions functions;
    return functions;
}

// The 8 bits of one colour channel of a pixel, whatever its mask.
juce::uint8 channel(unsigned long pixel, unsigned long mask)
{
    // A mask without bits would keep the loop below from ever finding its lowest set bit.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0)
        ++shift;
    // The channel's largest value, used to stretch it to 0..255. With mask 0xf800 the shift is 11
    // and the maximum 31, so a stored 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131. An 8-bit
    // mask leaves the value as it is.
    const auto maximum = mask >> shift;
    return (juce::uint8)(((pixel & mask) >> shift) * 255UL / maximum);
}
} // namespace

// getenv gives a null pointer when DISPLAY is unset; the other constructor turns that into a
// problem text.
XScreenDriver::XScreenDriver() : XScreenDriver(std::getenv("DISPLAY")) {}

XScreenDriver::XScreenDriver(const char* name)
{
    if (name == nullptr || *name == 0)
    {
        problem = "no DISPLAY";
        return;
    }
    if (! xlib().loaded())
    {
        problem = xlib().problem;
        return;
    }
    display = xlib().openDisplay(name);
    if (display == nullptr)
    {
        problem = juce::String("cannot open display ") + name;
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    hasXTest = xlib().queryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
    // The display stays open: grabbing and finding windows check only for a connection, so they
    // still work without XTest.
    if (! hasXTest)
        problem = "the X server has no XTest extension";
}

XScreenDriver::~XScreenDriver()
{
    if (display == nullptr)
        return;
    // The server is shared by the tests that follow: the focus follows the pointer again and the pointer
    // rests in the middle of the screen, as when the server started.
    if (hasXTest)
    {
        xlib().setInputFocus(display, pointerRoot, revertToPointerRoot, currentTime);
        // Screen -1 stands for the screen the pointer is on.
        xlib().fakeMotion(display, -1, getScreenBounds().getCentreX(), getScreenBounds().getCentreY(), currentTime);
        sync();
    }
    xlib().closeDisplay(display);
}

juce::Rectangle<int> XScreenDriver::getScreenBounds() const
{
    if (display == nullptr)
        return {};
    const auto screen = xlib().defaultScreen(display);
    return { 0, 0, xlib().displayWidth(display, screen), xlib().displayHeight(display, screen) };
}

juce::Image XScreenDriver::grab(juce::Rectangle<int> area) const
{
    // XGetImage fails with an X error for an area that leaves the screen, so it is clipped first.
    // The image can then be smaller than asked and starts at the clipped corner: (-10, 5, 30, 20)
    // gives 20 x 20 pixels from (0, 5). Without a display the bounds are empty, and so is the
    // area.
    area = area.getIntersection(getScreenBounds());
    if (display == nullptr || area.isEmpty())
        return {};

    // An image of the root window includes the visible parts of the windows on it, so this is the
    // screen as it is seen.
    auto* image = xlib().getImage(display, xlib().defaultRootWindow(display), area.getX(), area.getY(),
                                  (unsigned) area.getWidth(), (unsigned) area.getHeight(), allPlanes, zPixmap);
    if (image == nullptr)
        return {};

    juce::Image result(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        // The braces end the pixel access before the image is handed out.
        const juce::Image::BitmapData pixels(result, juce::Image::BitmapData::writeOnly);
        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto p = xlib().getPixel(image, px, py);
                pixels.setPixelColour(px, py,
                                      juce::Colour(channel(p, image->red_mask), channel(p, image->green_mask),
                                                   channel(p, image->blue_mask)));
            }
    }
    // The image belongs to the caller of XGetImage, and this frees its pixel data too.
    xlib().destroyImage(image);
    return result;
}

// The direct children of the root window, from the bottom of the stack to the top, whether they
// are mapped or not. A failed query gives an empty list, the same as no windows.
std::vector<unsigned long> XScreenDriver::topLevelWindows() const
{
    std::vector<unsigned long> windows;
    if (display == nullptr)
        return windows;
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (xlib().queryTree(display, xlib().defaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return windows;
    if (children != nullptr)
    {
        // Copied because the array is Xlib's and has to go back through XFree.
        windows.assign(children, children + count);
        xlib().free(children);
    }
    return windows;
}

int XScreenDriver::countTopLevelWindows() const { return (int) topLevelWindows().size(); }

bool XScreenDriver::hasTopLevelWindowAt(juce::Point<int> topLeft) const
{
    for (const auto window : topLevelWindows())
    {
        unsigned long root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        // The position is relative to the parent, which is the root here, so it can be compared
        // with a screen position. A window closed since the list was made gives 0 and is passed
        // over, provided that the process's X error handler returns.
        if (xlib().getGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0
            && juce::Point<int>(x, y) == topLeft)
            return true;
    }
    return false;
}

// Searches the whole window tree, so a titled window is also found inside a frame that a window
// manager put round it. The title must match exactly. The result is in screen pixels, without the
// window's border, and empty when no window matches.
std::optional<juce::Rectangle<int>> XScreenDriver::windowNamed(const juce::String& name) const
{
    if (display == nullptr)
        return {};
    const auto rootWindow = xlib().defaultRootWindow(display);
    // A stack: the child added last is looked at first, and that is the topmost sibling. Of
    // several windows with the same title, the first one met in this order is returned.
    std::vector<unsigned long> pending { rootWindow };
    while (! pending.empty())
    {
        const auto window = pending.back();
        pending.pop_back();
        // Empty for each window, so that the XFree below cannot release a previous title again.
        XTextPropertyHead title {};
        // Format 8 means that the title is made of bytes, which makes nitems its length in bytes.
        // The root's own title is not considered.
        const bool named = window != rootWindow && xlib().getWMName(display, window, &title) != 0
                           && title.value != nullptr && title.format == 8
                           && name == juce::String::fromUTF8((const char*) title.value, (int) title.nitems);
        if (title.value != nullptr)
            xlib().free(title.value);
        unsigned long root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        // getGeometry gives x and y relative to the parent; translateCoordinates then overwrites
        // them with the place of the window's inner corner (0, 0) on the root. If either fails,
        // the search goes on into the children.
        if (named && xlib().getGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0
            && xlib().translateCoordinates(display, window, rootWindow, 0, 0, &x, &y, &child) != 0)
            return juce::Rectangle<int>(x, y, (int) width, (int) height);

        unsigned long parent = 0, *children = nullptr;
        unsigned count = 0;
        if (xlib().queryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            pending.insert(pending.end(), children, children + count);
            xlib().free(children);
        }
    }
    return {};
}

juce::Colour XScreenDriver::pixelAt(juce::Point<int> position) const
{
    const auto image = grab({ position.x, position.y, 1, 1 });
    // Outside the screen the answer is transparent black. A grabbed pixel is opaque, so its alpha
    // tells a black pixel from no pixel.
    return image.isValid() ? image.getPixelAt(0, 0) : juce::Colour();
}

bool XScreenDriver::movePointer(juce::Point<int> position)
{
    if (! isAvailable())
        return false;
    xlib().fakeMotion(display, -1, position.x, position.y, currentTime);
    sync();
    return true;
}

// button is X's number: 1 left, 2 middle, 3 right. It stays down until releaseButton is called
// with the same number; the destructor does not let it go.
bool XScreenDriver::pressButton(int button)
{
    if (! isAvailable())
        return false;
    xlib().fakeButton(display, (unsigned) button, 1, currentTime);
    sync();
    return true;
}

bool XScreenDriver::releaseButton(int button)
{
    if (! isAvailable())
        return false;
    xlib().fakeButton(display, (unsigned) button, 0, currentTime);
    sync();
    return true;
}

bool XScreenDriver::click(juce::Point<int> position, int button)
{
    // Stops at the first step that fails, so nothing is pressed when the pointer could not be
    // moved.
    return movePointer(position) && pressButton(button) && releaseButton(button);
}

// keySymbolName is an X keysym name such as "Return" or "Shift_L". True means that the event was
// sent, not that a program has reacted to it.
bool XScreenDriver::key(const char* keySymbolName, bool down)
{
    if (! isAvailable())
        return false;
    const auto symbol = xlib().stringToKeysym(keySymbolName);
    // Code 0 covers both an unknown name and a symbol that the keyboard map lacks. The code names
    // a physical key only, so "A" sends the same key as "a"; for the capital, hold "Shift_L" with
    // pressKey first.
    const auto code = symbol != 0 ? xlib().keysymToKeycode(display, symbol) : 0;
    if (code == 0)
        return false;
    xlib().fakeKey(display, code, down ? 1 : 0, currentTime);
    sync();
    return true;
}

bool XScreenDriver::pressKey(const char* keySymbolName) { return key(keySymbolName, true); }
bool XScreenDriver::releaseKey(const char* keySymbolName) { return key(keySymbolName, false); }
// If the press is refused, no release is sent.
bool XScreenDriver::typeKey(const char* keySymbolName) { return pressKey(keySymbolName) && releaseKey(keySymbolName); }

void XScreenDriver::sync()
{
    // Waits until the server has processed all requests so far. The program that receives an event
    // may still need time to handle it.
    if (display != nullptr)
        xlib().sync(display, 0);
}
