#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Mouse events sent through the window peer that shows a component, as the windowing system sends them:
// JUCE finds the component under the pointer, tracks the press and converts positions itself.
namespace PeerMouse
{
inline juce::int64 nextTime()
{
    // Presses far apart in time, so that no two make a double click.
    static juce::int64 time = juce::Time::currentTimeMillis();
    return time += 1000;
}

// Sends one event at a point of c (its local coordinates) through the peer of c's top-level window, at the
// given time (0: the next of the far-apart times).
inline bool send(juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods, juce::int64 time = 0)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return false;
    const auto inPeer = peer->getComponent().getLocalPoint(&c, local.toFloat());
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           time != 0 ? time : nextTime());
    return true;
}

inline bool press(juce::Component& c, juce::Point<int> local)
{
    send(c, local, {});
    return send(c, local, juce::ModifierKeys::leftButtonModifier);
}

inline bool dragTo(juce::Component& c, juce::Point<int> local)
{
    return send(c, local, juce::ModifierKeys::leftButtonModifier);
}

inline bool release(juce::Component& c, juce::Point<int> local) { return send(c, local, {}); }

inline bool click(juce::Component& c, juce::Point<int> local) { return press(c, local) && release(c, local); }

// Two clicks 40 ms apart, well inside the double-click time, and far from any other press.
inline bool doubleClick(juce::Component& c, juce::Point<int> local)
{
    const auto start = nextTime();
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys sequence[] = { {}, left, {}, left, {} };
    bool sent = true;
    for (int i = 0; i < 5; ++i)
        sent = send(c, local, sequence[i], start + i * 20) && sent;
    return sent;
}

inline void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

inline bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }
} // namespace PeerMouse
