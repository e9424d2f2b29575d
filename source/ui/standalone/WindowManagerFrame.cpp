// JUCE's own X connection and functions, which it shows only to sources that ask before its first
// include (this file is compiled without the precompiled JUCE headers for that reason); elsewhere than on
// X it asks for nothing.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/standalone/WindowManagerFrame.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The place on the root window of the inside of the outermost window that holds the window (its frame, or
// the window itself when nothing reparented it), in the server's pixels, read now from the server: a move
// the window manager has made but not yet reported counts.
std::optional<juce::Point<int>> outermostPlace(::Window window)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr || window == 0)
        return {};
    auto* display = system->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    ::Window root = 0, parent = 0, outermost = window;
    for (;;)
    {
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree(display, outermost, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            x.xFree(children);
        if (parent == 0 || parent == root)
            break;
        outermost = parent;
    }

    juce::Point<int> place;
    ::Window child = 0;
    if (x.xTranslateCoordinates(display, outermost, root, 0, 0, &place.x, &place.y, &child) == 0)
        return {};
    return place;
}
} // namespace
#endif

std::optional<juce::Point<int>> WindowManagerFrame::positionKeepingPlace(const juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    if (peer == nullptr || window.getParentComponent() != nullptr)
        return {};
    // The manager puts the inside of its frame where the window asks to be, and the window below the
    // frame's title bar: asking for where the frame stands keeps both in place. Without a manager the
    // outermost window is the window itself.
    const auto place = outermostPlace(
        static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())));
    if (! place)
        return {};
    return juce::Desktop::getInstance().getDisplays().physicalToLogical(*place);
#else
    juce::ignoreUnused(window);
    return {};
#endif
}
