/*
 * Turns an audio signal into one modulation value per sample and adds it to the audio-rate buffers
 * of the linked parameters. Each sample passes in turn through log mapping, folding to positive
 * values, skew, step hold and smoothing, and each stage drops out when its setting is neutral. The
 * result lands in a signal array, which addToLinks then scales into the targets. The follower and
 * hold values carry over from block to block, in the voice's state when one is passed and
 * otherwise in the object itself. Meter values are published through atomics at the end of the
 * block.
 */
#include "modulation/sources/AudioMod.h"

#include "modulation/sources/ModSourceViews.h"

#include "modulation/sources/ModBlock.h"

#include <cmath>

namespace
{
std::unique_ptr<MidiParam> makeParam(const juce::String& id, const juce::String& display, const juce::String& units,
                                     float min, float max, float defaultValue, float value)
{
    auto p = ModBlock::newParam(id);
    if (display != id)
        p->setName(display);
    p->setUnits(units);
    p->setRange(min, max);
    p->setDefaultValue(defaultValue, false);
    p->setParamValue(value);
    return p;
}

// Zero, and NaN too, gives 0, so logMap and the skew both return exactly 0 for silence.
float signOf(float x) noexcept { return x < 0.0f ? -1.0f : (x > 0.0f ? 1.0f : 0.0f); }

// One-pole coefficient for a time constant in ms: 1 ms at 44100 Hz spans 44.1 samples and gives
// about 0.022 per sample. The floor of 0.001 ms avoids a division by zero and yields a coefficient
// of practically 1, an immediate jump.
float smoothing(float ms, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp(-1.0 / ((double) juce::jmax(ms, 0.001f) * 0.001 * sampleRate)));
}
} // namespace

AudioMod::AudioMod()
{
    depth = makeParam("Depth", "Depth", "%", 0.0f, 100.0f, 50.0f, 50.0f);
    skew = makeParam("Skew", "Skew", "", -100.0f, 100.0f, 0.0f, 0.0f);
    shape = makeParam("Shape", "Shape", "", -100.0f, 100.0f, 0.0f, 0.0f);
    time = makeParam("Speed", "Time", "ms", 0.0f, 10.0f, 0.0f, 0.0f);
    step = makeParam("Step", "Step", "", 0.0f, 0.25f, 0.0f, 0.0f);
    step->setBeatQuant(BeatQuantizations::straight);
    step->setMaxRange(0.0f, 0.25f);
    step->setUnits("");
    // The beat ranges moved the value onto their shortest note; "Off" is 0.
    step->getParam()->setValue(0.0f, false);
    step->setValueLabels({ "Off", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4" }, true);
    logMode = makeParam("none", "Log Mode", "", 0.0f, 1.0f, 1.0f, 0.0f);
    logMode->setValueLabels({ "Lin", "Log" }, false);

    setType(AUDIO);
    adoptOwnState(new ModState());
}

AudioMod::~AudioMod() = default;

float AudioMod::logMap(float x) noexcept
{
    // The tiny offset keeps log10 away from 0. An x of -0.1 is -20 dB, so the result is -(60 / 80)
    // = -0.75; inputs beyond full scale map above 1.
    const float db = juce::jmax(20.0f * std::log10(std::abs(x) + 1.0e-10f), -80.0f);
    return signOf(x) * (db + 80.0f) / 80.0f;
}

void AudioMod::chooseAmong(const juce::Array<ModSource>& signals)
{
    sources = signals;
    // An empty list gives the range 0 to 0, so the index falls back to 0.
    sourceIndex = juce::jlimit(0, juce::jmax(0, sources.size() - 1), sourceIndex.load());
}

//==== Audio thread ===================================================================================

bool AudioMod::isSelectedSourceSkipped() const noexcept
{
    return ! sources.isEmpty()
           && sources.getReference(juce::jlimit(0, sources.size() - 1, sourceIndex.load())).isSkipped;
}

void AudioMod::processAudioModulation(const juce::AudioBuffer<float>& block, double sampleRate, double tempo,
                                      const float* input, AudioModVoiceState* voice)
{
    // Cleared ahead of the early returns, so the meters read 0 for a block that is not processed.
    inputPeak = 0.0f;
    outputMin = 0.0f;
    outputMax = 0.0f;
    const int numSamples = block.getNumSamples();
    if (! enabled || getType() == NONE || numSamples <= 0)
        return;

    // The followed signal: the chosen entry's own buffer, or the block itself (clamped to -1..1).
    const juce::AudioBuffer<float>* from = &block;
    int channel = 0;
    bool clampSamples = true;
    if (! sources.isEmpty())
    {
        const auto& entry = sources.getReference(juce::jlimit(0, sources.size() - 1, sourceIndex.load()));
        if (entry.buffer != nullptr)
        {
            from = entry.buffer;
            clampSamples = false;
        }
        // Taken even when the entry has no buffer of its own: the entry then names a channel of
        // the block.
        channel = entry.channel;
    }
    const int numChannels = from->getNumChannels();
    const float* channelData = numChannels > 0 ? from->getReadPointer(juce::jlimit(0, numChannels - 1, channel))
                                               : nullptr;
    // A source buffer shorter than the block is followed by zeros for the remaining samples.
    const int readable = channelData != nullptr ? juce::jmin(numSamples, from->getNumSamples()) : 0;
    if (input == nullptr && readable == 0)
        return;

    const float d = depth->getParamValue() / 100.0f;
    const bool signedRange = getRangeParam().getValue() >= 0.5f;
    const float skewAmount = skew->getParamValue();
    const float timeMs = time->getParamValue();
    const float h = shape->getParamValue() / 100.0f;
    const float stepBeats = step->getParamValue();
    const bool logScale = logMode->getParamValue() > 0.5f;

    float rise = 1.0f, fall = 1.0f;
    if (timeMs > 0.0f && sampleRate > 0.0)
    {
        // Shape moves time between the two directions while their sum stays the same: 4 ms with a
        // shape of 50 rises over 6 ms and falls over 2 ms.
        rise = smoothing((1.0f + h) * timeMs, sampleRate);
        fall = smoothing((1.0f - h) * timeMs, sampleRate);
    }

    const bool stepping = sampleRate > 0.0 && tempo > 0.0 && stepBeats > 0.0f;
    float stepLength = 0.0f;
    if (stepping)
    {
        stepLength = (float) juce::jmax(sampleRate / (tempo / 60.0) * (double) stepBeats, 1.0);
        // Half a millisecond of smoothing keeps the steps' edges from clicking.
        const float edge = (float) (1.0 - std::exp(-1.0 / (sampleRate * 0.0005)));
        rise = juce::jmax(rise, edge);
        fall = juce::jmax(fall, edge);
    }
    // A skew of 50 gives an exponent of 0.5 and lifts 0.25 to 0.5; a skew of -100 gives 2 and
    // lowers it to 0.0625. The lower limit stops the exponent reaching 0, which would turn every
    // nonzero sample into 1 or -1.
    const float exponent = juce::jlimit(0.15f, 2.0f, 1.0f - skewAmount / 100.0f);
    const bool following = timeMs > 0.0f || stepping;

    // References, so that the loop writes its running values straight back for the next block to
    // continue from.
    float& follow = voice != nullptr ? voice->followValue : followValue;
    float& hold = voice != nullptr ? voice->holdCounter : holdCounter;
    float& held = voice != nullptr ? voice->heldValue : heldValue;
    float* out = voice != nullptr ? voice->signal.getRawDataPointer() : signal.data();
    const int capacity = voice != nullptr ? voice->signal.size() : signalSize;
    // Samples past the array's capacity still drive the follower and the meters, but are neither
    // stored nor passed to the links.
    const int stored = juce::jmin(numSamples, capacity);

    float peak = 0.0f, lowest = 0.0f, highest = 0.0f;
    for (int k = 0; k < numSamples; ++k)
    {
        float x = input != nullptr ? input[k] : (k < readable ? channelData[k] : 0.0f);
        if (clampSamples && input == nullptr)
            x = juce::jlimit(-1.0f, 1.0f, x);
        // Must come before the follower: a single NaN in follow would feed back into every later
        // sample.
        if (! std::isfinite(x))
            x = 0.0f;
        if (logScale)
            x = logMap(x);
        // The peak is taken after log mapping but before folding, skew and smoothing, so it shows
        // the input and not the resulting modulation.
        peak = juce::jmax(peak, std::abs(x));
        if (! signedRange)
            x = std::abs(x);
        if (skewAmount != 0.0f)
            x = signOf(x) * std::pow(std::abs(x), exponent);
        if (stepping)
        {
            // A new value is taken once the count has run out and is then repeated: a stepLength
            // of 3 counts 2, 1, 0 and holds for three samples.
            if (hold > 0.0f)
                x = held;
            else
            {
                held = x;
                hold = stepLength;
            }
            hold -= 1.0f;
        }
        if (following)
        {
            // Magnitudes decide the direction, so a signed signal going from 0.2 to -0.8 uses the
            // rise coefficient although its value drops.
            const float c = std::abs(x) >= std::abs(follow) ? rise : fall;
            follow += c * (x - follow);
            x = follow;
        }
        if (k < stored)
            out[k] = x;
        // The first sample seeds both extremes; starting from 0 would stretch the range of a
        // signal that stays on one side of it.
        lowest = k == 0 ? d * x : juce::jmin(lowest, d * x);
        highest = k == 0 ? d * x : juce::jmax(highest, d * x);
    }

    addToLinks(out, stored, d);

    if (signedRange)
    {
        // Centres the displayed range on 0: extremes of -0.2 and 0.6 have their middle at 0.2 and
        // become -0.4 and 0.4. The links have already received the uncentred values.
        const float m = (lowest + highest) * 0.5f;
        lowest -= m;
        highest -= m;
    }
    inputPeak = peak;
    outputMin = lowest;
    outputMax = highest;
    // Set last, so a reader that sees the flag finds this block's meter values, or newer ones, in
    // place.
    displayUpdated = true;
}

void AudioMod::addToLinks(const float* values, int numSamples, float scale)
{
    // Links are edited on the message thread: skip the block rather than wait for an edit.
    const juce::ScopedTryLock tl(getLinkLock());
    if (! tl.isLocked())
        return;

    for (int i = 0; i < getNumLinks(); ++i)
    {
        const auto link = getLink(i);
        auto* object = link.getValueObject();
        if (link.depth == 0.0f || object == nullptr || ! object->audioRateFlag
            || object->getAudioModBuffer() == nullptr)
            continue;
        const int n = juce::jmin(numSamples, object->getAudioModCapacity());
        // Adds rather than overwrites, so several sources can share a target. A Depth of 50 % and
        // a link depth of 0.5 contribute a quarter of the signal.
        juce::FloatVectorOperations::addWithMultiply(object->getAudioModBuffer(), values, scale * link.depth, n);
        object->writtenMark = true;
    }
}

//==== Scenes =========================================================================================

void AudioMod::loadScene(juce::ValueTree tree)
{
    // The base class clears the links first, so the scene starts without the previous ones.
    AutoMod::loadScene(tree);
    for (auto* p : { depth.get(), &getRangeParam(), &getSyncParam() })
        p->loadScene(tree);
    // Stored without a range check, since the list may still change; the audio-thread readers
    // limit it to the current list. A tree without the property keeps the present choice.
    sourceIndex = (int) tree.getProperty(sourceIndexId, sourceIndex.load());
}

void AudioMod::saveScene(juce::ValueTree tree)
{
    for (auto* p : { depth.get(), &getRangeParam(), &getSyncParam() })
        p->saveScene(tree);
    tree.setProperty(sourceIndexId, sourceIndex.load(), nullptr);
}

juce::Component* AudioMod::getEditor() { return ViewMakers<ModSourceViews::Editor>::make(*this); }
