#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/QV_Button.h"

// The transport panel's big round button on "Launch": its face takes the player's state colour, blinks in
// the waiting states (on the host's quarter notes when there is a host, else every 300 ms) and shows the
// icon of what a press would do. Message thread.
class LaunchButton : public QV_Button, private juce::Timer
{
public:
    static constexpr int blinkTimerMs = 50;
    static constexpr juce::uint32 blinkPeriodMs = 300;

    explicit LaunchButton(SamplePlayer* player);

    // The icon the face shows now, and whether its outline is drawn dark red (stacking outside loop mode).
    const juce::DrawablePath* chooseIcon(bool& darkRedOutline) const;
    // The gradient's first colour now, before the hover brightening; starts the blink timer when it blinks.
    juce::Colour firstColour();
    bool isBlinking() const { return isTimerRunning(); }

    // The millisecond clock of the blink without a host; tests replace it. Returns the previous one.
    using Clock = juce::uint32 (*)();
    static Clock setClock(Clock clock) noexcept;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

private:
    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    static bool blinksIn(int state) noexcept { return state == 7 || state == SamplePlayer::StopAtBar; }
    // The blink's phase, or -1 while the host gives no position.
    int blinkPhase(SamplePlayer& player);

    juce::WeakReference<InternalPlugin> sampler;
    juce::uint32 blinkStart = 0;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE(LaunchButton)
};
