#pragma once

#include <functional>

#include "ui/editor/MetronomeDisplay.h"

// The toolbar's tempo strip: a "Tap" button for tap tempo, an editable tempo label and the beat display.
// It sets the tempo of the shared play head (the one that applies while the host gives none) and shows the
// play head's tempo. Message thread.
class MetronomeWidget : public juce::Component,
                        private juce::Timer,
                        private juce::Button::Listener,
                        private juce::Label::Listener
{
public:
    static constexpr double minBpm = 20.0, maxBpm = 300.0;
    static constexpr double tapTimeoutMs = 2000.0;
    static constexpr int refreshPeriodMs = 50;

    MetronomeWidget();
    ~MetronomeWidget() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The millisecond clock that taps and the tap time-out read; tests replace it.
    void setClock(std::function<double()> millisecondClock);

    void buttonClicked(juce::Button* button) override;
    void labelTextChanged(juce::Label* label) override;
    // Label refresh from the play head, and the pending tap's time-out.
    void timerCallback() override;

    juce::Label& getBpmLabel() noexcept { return bpmLabel; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }
    MetronomeDisplay& getDisplay() noexcept { return display; }
    bool isTapPending() const noexcept { return firstTapTime != 0.0; }

private:
    void setTapColours(bool armed);

    juce::Label bpmLabel;
    juce::TextButton tapButton { "Tap" };
    MetronomeDisplay display;
    juce::SharedResourcePointer<MySharedData> sharedData;
    double shownBpm = 120.0;
    double firstTapTime = 0.0; // 0: no tap pending
    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MetronomeWidget)
};
