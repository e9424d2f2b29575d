#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class MySharedData;
class SimpleLimiter;

// A narrow panel on one output limiter: an on/off button, a vertical threshold bar (-12 .. -3 dB) that is
// also filled from the top with the limiter's present gain reduction (full at 24 dB), and two small knobs
// for attack and release in milliseconds, which the limiter keeps in samples at the internal rate. The
// limiter is not owned and must outlive the panel. Message thread; the limiter's fields are single atomic
// values that the audio thread reads.
class LimiterControl : public SyncRepaintComponent, public juce::ChangeListener
{
public:
    static constexpr int knobsFromWidth = 51;
    // The gain reduction that fills the whole bar.
    static constexpr float fullScaleReductionDb = 24.0f;

    explicit LimiterControl(SimpleLimiter* limiterToEdit);
    ~LimiterControl() override;

    // Copies the limiter's values into the controls, without writing anything back.
    void refreshUI();
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refreshUI(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The part of the bar the gain reduction fills, 0 .. 1, for a linear gain.
    static float reductionFraction(float gain) noexcept;
    // The filled rectangle for the limiter's present gain; empty while the limiter is off.
    juce::Rectangle<float> reductionBarBounds() const;

    juce::DrawableButton& getEnableButton() noexcept { return enableButton; }
    juce::Slider& getThresholdSlider() noexcept { return thresholdSlider; }
    juce::Slider& getAttackSlider() noexcept { return attackSlider; }
    juce::Slider& getReleaseSlider() noexcept { return releaseSlider; }

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    void buildButtonImages();
    // Samples per millisecond at the internal rate; 0 while no rate is known.
    float samplesPerMs() const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    SimpleLimiter* limiter;
    juce::DrawableButton enableButton { "enable", juce::DrawableButton::ImageFitted };
    juce::Slider thresholdSlider { juce::Slider::LinearBarVertical, juce::Slider::NoTextBox };
    juce::Slider attackSlider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Slider releaseSlider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LimiterControl)
};
