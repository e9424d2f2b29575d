#pragma once

#include "ui/toolkit/QV_Slider.h"

class Turntable;

// The deck's "Play Speed" slider with the deck's actual speed drawn over it: a bar from the middle that grows
// downwards when the deck runs faster than normal and upwards when slower or backwards, half of (height - 20)
// per unit of speed difference, turning hue and brightness with the speed. The owner starts its timer (100 ms),
// on which it repaints when the bar moved. Message thread; the speed is written by the audio thread.
class PlaySpeedControl : public QV_Slider
{
public:
    static constexpr int repaintIntervalMs = 100;

    explicit PlaySpeedControl(Turntable* deck);

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // The bar's colour at a speed.
    static juce::Colour barColour(float speed);

protected:
    // The deck's speed at its last sample; 1 without a deck.
    virtual float readSpeed() const;

private:
    // The bar's end in pixels and its colour, for a speed: what a repaint would change.
    juce::uint64 barFrame(float speed) const;

    Turntable* deck = nullptr;
    juce::uint64 paintedBar = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlaySpeedControl)
};
