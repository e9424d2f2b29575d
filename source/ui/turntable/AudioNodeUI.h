#pragma once

#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

class AudioNode;

// The mixing controls of an audio node under a titled strip: the node's level meter, whose fader is its
// "Volume", a "Mute" button and a "Pan" knob. Always 100 pixels wide. A short timer fades its text colour
// to the look-and-feel's. The node outlives the panel. Message thread.
class AudioNodeUI : public juce::Component, public juce::Timer, public juce::TooltipClient
{
public:
    static constexpr int panelWidth = 100;

    AudioNodeUI(AudioNode* node, juce::String name);
    ~AudioNodeUI() override;

    AudioNode* getNode() const noexcept { return node; }
    AudioLevelIndicator& getMeter() noexcept { return *meter; }
    QV_Slider& getPanKnob() noexcept { return pan; }
    QV_Button& getMuteButton() noexcept { return mute; }
    QV_Button& getSoloButton() noexcept { return solo; }

    juce::String getTooltip() override
    {
        return "Mixing Control\nThe typical mixing controls for an audio node, see the mixer for more";
    }
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    AudioNode* node;
    std::unique_ptr<AudioLevelIndicator> meter;
    QV_Slider pan;
    QV_Button mute, solo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioNodeUI)
};
