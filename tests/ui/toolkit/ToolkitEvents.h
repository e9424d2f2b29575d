#pragma once

#include <optional>

#include "ui/toolkit/ColorShiftingComponent.h" // JUCE's graphics classes, included without their warnings

// Made-up mouse events for the toolkit's controls, as the component would receive them.
namespace ToolkitEvents
{
inline juce::MouseEvent at(juce::Component& c, juce::Point<float> position,
                           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                           std::optional<juce::Point<float>> downAt = std::nullopt, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downAt.value_or(position);
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             down,
             now,
             clicks,
             position != down };
}

// A press at `from`, then a drag to `to` with the same buttons and modifiers.
inline void pressAndDrag(juce::Component& c, juce::Point<float> from, juce::Point<float> to,
                         juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown(at(c, from, mods));
    c.mouseDrag(at(c, to, mods, from));
}

inline juce::ModifierKeys with(int flags) { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | flags); }
} // namespace ToolkitEvents
