#pragma once

#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <memory>

class AudioNode;
class MidiParam;
class MySharedData;

// The stereo level meter of an AudioNode that doubles as the node's fader: two RMS bars, a falling
// peak-hold marker over each, a red glow as the peak nears full scale, and the node's "Volume" as a
// vertical QV_Slider laid over the whole meter. Repainted on the vertical blank. Message thread; the
// levels it reads are written by the audio thread.
class AudioLevelIndicator : public SyncRepaintComponent
{
public:
    AudioLevelIndicator(AudioNode* node, juce::String name);
    ~AudioLevelIndicator() override;

    void setAudioNode(AudioNode* node);
    AudioNode* getAudioNode() const noexcept { return node; }
    // Binds the fader to p, makes a reset bring it to 0 dB and, with adoptRange, takes p's range as the scale.
    void addSliderParam(MidiParam* p, bool adoptRange);
    void setSliderVisible(bool shouldBeVisible);
    // The levels at the bottom and top of the bars; a top below the bottom is raised to it.
    void setScale(float bottomDb, float topDb) noexcept;

    void resized() override;
    void paint(juce::Graphics& g) override;

    QV_Slider* getSlider() const noexcept { return slider.get(); }
    float getMinDb() const noexcept { return minDb; }
    float getMaxDb() const noexcept { return maxDb; }
    // The held peak of channel 0 or 1 as a fraction of the height.
    float getPeakHold(int channel) const noexcept { return channel == 0 ? peakHoldL : peakHoldR; }
    const juce::ColourGradient& getMeterGradient() const noexcept { return meterGradient; }

protected:
    void describeFrame(FrameSignature& frame) override;

    // The RMS and peak levels of a channel; the node's, or 0 without a node. Derived meters may measure
    // something else.
    virtual float readLevel(int channel);
    virtual float readPeak(int channel);

private:
    // A level as a fraction of the scale, unclamped; silence and non-finite levels are -100 dB.
    float fractionOf(float level) const;
    // What a channel's paint draws: the bar's top, the peak and the marker's hold after this frame's step.
    struct ChannelFrame
    {
        float top, peak, hold;
    };
    ChannelFrame channelFrame(int channel, float hold);
    void paintChannel(juce::Graphics& g, int channel, float x, float& hold);

    float minDb = -80.0f;
    float maxDb = 0.0f;
    AudioNode* node = nullptr;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ColourGradient meterGradient;
    std::unique_ptr<QV_Slider> slider;
    bool sliderVisible = true;
    float peakHoldL = 0.0f, peakHoldR = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioLevelIndicator)
};
