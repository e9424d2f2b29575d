/*
 * Draws two level bars with falling peak markers and lays a fader over them. Binding a parameter
 * builds a new slider, may take its range as the dB scale and lays out again; each layout also
 * rebuilds the gradient the bars are drawn with. channelFrame turns a channel's levels and its
 * stored hold into geometry. describeFrame uses that to sum up the coming frame without storing
 * the hold, while paintChannel draws it and stores the hold, so the marker falls per paint, not
 * per unit of time.
 */
#include "ui/meters/AudioLevelIndicator.h"

#include "framework/nodes/AudioNode.h"
#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -100.0f;
constexpr float glowThreshold = 0.85f;

float decibelsOf(float level)
{
    if (! (level > 0.0f))
        return silenceDb; // silence, negative and NaN levels
    return std::max(20.0f * std::log10(level), silenceDb);
}
} // namespace

AudioLevelIndicator::AudioLevelIndicator(AudioNode* n, juce::String name)
{
    setName(name);
    setWantsKeyboardFocus(false);
    setAudioNode(n);
}

AudioLevelIndicator::~AudioLevelIndicator() = default;

void AudioLevelIndicator::setAudioNode(AudioNode* n)
{
    node = n;
    if (node != nullptr)
        addSliderParam(&node->volume, true);
}

void AudioLevelIndicator::addSliderParam(MidiParam* p, bool adoptRange)
{
    if (p == nullptr)
        return;

    if (slider != nullptr)
        removeChildComponent(slider.get());
    slider = std::make_unique<QV_Slider>(p);
    addAndMakeVisible(*slider);

    if (getName().isEmpty())
        setName(p->getName(10).substring(0, 10));
    if (slider->getName() != getName())
    {
        slider->setName(getName());
        slider->refreshLabel();
    }
    slider->style = QV_Slider::linearVerticalStyle;

    // Without a value object the parameter has no range to read.
    if (p->getParam() != nullptr)
    {
        const auto& range = p->getMaxRange();
        // The start may lie above the end, while jlimit needs its lower bound first; a range of
        // -60 to -6 gives a default of -6.
        const auto s = range.start, e = range.end;
        // Given as the plain 0 dB (held inside the range) so that a skewed fader still resets to 0 dB.
        p->setDefaultValue(juce::jlimit(std::min(s, e), std::max(s, e), 0.0f), false);
        if (adoptRange)
            setScale(s, e);
    }

    // A new binding shows the fader again even after setSliderVisible(false), and the layout gives
    // the new slider its bounds.
    sliderVisible = true;
    resized();
}

void AudioLevelIndicator::setScale(float bottomDb, float topDb) noexcept
{
    minDb = bottomDb;
    maxDb = std::max(topDb, minDb);
    minDb = std::min(minDb, maxDb);
}

void AudioLevelIndicator::setSliderVisible(bool shouldBeVisible)
{
    sliderVisible = shouldBeVisible;
    resized();
}

void AudioLevelIndicator::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (slider != nullptr)
    {
        slider->setBounds(getLocalBounds());
        // A meter too small for a fader hides it but keeps the wish in sliderVisible, so growing
        // brings it back.
        slider->setVisible(sliderVisible && w >= 11 && h > 30);
    }

    const auto stop = [](juce::uint32 argb) { return juce::Colour(argb).withBrightness(0.9f).withSaturation(0.9f); };
    // Position 0 is the bottom edge and 1 the top, so a stop's position is a fraction of the scale
    // and paintChannel can look up a colour by peak.
    meterGradient = juce::ColourGradient(juce::Colour(0xff006400).withAlpha(0.0f).withSaturation(0.9f), 0.0f, (float) h,
                                         juce::Colour(0xffff0000), 0.0f, 0.0f, false);
    meterGradient.addColour(0.45, stop(0xff008000));
    meterGradient.addColour(0.6, stop(0xffffff00));
    meterGradient.addColour(0.8, stop(0xffffa500));
}

float AudioLevelIndicator::readLevel(int channel) { return node != nullptr ? node->getOutputLevel(channel) : 0.0f; }

float AudioLevelIndicator::readPeak(int channel) { return node != nullptr ? node->getPeakLevel(channel) : 0.0f; }

float AudioLevelIndicator::fractionOf(float level) const
{
    const auto db = decibelsOf(level);
    const auto range = maxDb - minDb;
    if (! (range > 0.0f)) // a collapsed scale is full from its one level up
        return db >= maxDb ? 1.0f : 0.0f;
    // Level 0.1 on a -80 to 0 dB scale gives 60 / 80 = 0.75; silence gives -0.25, which
    // channelFrame clamps.
    return (db - minDb) / range;
}

AudioLevelIndicator::ChannelFrame AudioLevelIndicator::channelFrame(int channel, float hold)
{
    const auto h = (float) getHeight();
    const auto top = (1.0f - juce::jlimit(0.0f, 1.0f, fractionOf(readLevel(channel)))) * h;
    const auto peak = juce::jlimit(0.0f, 1.0f, fractionOf(readPeak(channel)));
    // The hold jumps up to a higher peak at once and otherwise closes a twentieth of the gap: 0.8
    // over a peak of 0.4 becomes 0.78.
    return { top, peak, hold < peak ? peak : 0.95f * hold + 0.05f * peak };
}

void AudioLevelIndicator::describeFrame(FrameSignature& frame)
{
    // The marker falls towards the peak by a twentieth of the distance each frame: once that step is below a
    // thirty-second of a pixel the marker counts as standing where it is drawn, and the meter is still.
    constexpr double markerSteps = 32.0;
    const auto h = (double) getHeight();
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto hold = channel == 0 ? peakHoldL : peakHoldR;
        const auto f = channelFrame(channel, hold);
        // At a height of 200 the falling marker counts as moving while it is at least 1/320 of the
        // height above the peak.
        const bool markerMoves = std::abs((double) f.hold - (double) hold) * h * markerSteps >= 1.0;
        // The peak is included because it sets the marker's colour and the glow.
        frame.addQuantised((double) f.top)
            .addQuantised((double) (markerMoves ? f.hold : hold) * h, markerSteps)
            .addQuantised((double) f.peak, 256.0);
    }
}

void AudioLevelIndicator::paint(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto w = (float) getWidth();
    paintChannel(g, 0, w / 4.0f, peakHoldL);
    paintChannel(g, 1, 3.0f * w / 4.0f, peakHoldR);
}

void AudioLevelIndicator::paintChannel(juce::Graphics& g, int channel, float x, float& hold)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto barThickness = w / 2.0f - 1.0f;

    const auto f = channelFrame(channel, hold);
    const auto top = f.top, peak = f.peak;
    g.setGradientFill(meterGradient);
    g.drawLine(x, h, x, top, barThickness);

    hold = f.hold;
    const auto markerTop = (1.0f - hold) * h;
    g.setColour(meterGradient.getColourAtPosition((double) peak).withMultipliedBrightness(1.25f));
    g.drawLine(x, markerTop, x, markerTop + 2.0f, w / 2.0f);

    if (peak > glowThreshold)
    {
        // The glow's alpha grows from 0 at the threshold to 0.33 at a full-height peak.
        g.setColour(juce::Colours::red.withAlpha(juce::jlimit(0.0f, 1.0f, (peak - glowThreshold) * 0.33f / 0.15f)));
        g.drawLine(x, h, x, top, barThickness);
    }
}
