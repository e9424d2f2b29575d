#include "turntable/vinyl/VinylAdaptor.h"

#include "framework/nodes/MidiLearnPass.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <limits>

namespace
{
juce::NormalisableRange<float> rangeOf(float start, float end) { return { start, end }; }

// Every tuning control keeps its value in the settings while the ranges set here stand.
void keepValueInSettings(MidiParam& p) { p.setSettingsMode(MidiParam::valueInSettings); }

// A whole number from a settings file, whatever it holds: text, a huge or non-finite number.
int storedInt(const juce::var& value, int fallback)
{
    const auto number = static_cast<double>(value);
    if (! std::isfinite(number))
        return fallback;
    return static_cast<int>(juce::jlimit(static_cast<double>(std::numeric_limits<int>::min()),
                                         static_cast<double>(std::numeric_limits<int>::max()), number));
}

// A negative stored format means nothing and reads as none. Values above the last format are kept (the
// reader idles on them).
TimecodeReader::VinylType storedType(const juce::var& value)
{
    return static_cast<TimecodeReader::VinylType>(juce::jmax(0, storedInt(value, 0)));
}

bool atDefault(const MidiParam& p)
{
    const auto& range = p.getNormalisableRange();
    const float plainDefault = range.convertFrom0to1(p.getDefaultValue());
    return std::abs(p.getParamValue() - plainDefault) <= 1.0e-5f * (range.end - range.start);
}
} // namespace

VinylAdaptor::VinylAdaptor(Turntable* owningDeck)
    : bend("Bend", rangeOf(50.0f, 200.0f)), cutoff("Cutoff", rangeOf(-80.0f, -20.0f)),
      sharpness("Sharpness", rangeOf(0.0f, 100.0f)), rmsSize("RMS Size", rangeOf(1.0f, 20.0f)),
      avgSize("Avg Size", rangeOf(1.0f, 10.0f)), threshold("Threshold", rangeOf(0.01f, 0.05f)), vinylNode("vinyl"),
      freq("Freq", rangeOf(10.0f, 200.0f)), bw("BW", rangeOf(0.0f, 100.0f)), reader(std::make_unique<TimecodeReader>()),
      deck(owningDeck)
{
    // Skews come before values: a skew change keeps the normalised position, not the plain value.
    bend.setSkewFactorFromMidPoint(100.0);
    bend.setUnits("%");
    bend.setDefaultValue(0.333333f, true);
    bend.setParamValue(100.0f);

    cutoff.setUnits("dB");
    cutoff.setDefaultValue(0.5f, true);
    cutoff.updateValue(0.5f, true, 0.0);

    sharpness.setUnits("%");
    sharpness.setDefaultValue(0.7f, true);
    // A new adaptor starts unsharpened and at the lowest threshold; the defaults are only what a reset gives.
    sharpness.setParamValue(0.0f);

    rmsSize.setSkewFactorFromMidPoint(6.0);
    rmsSize.setUnits("ms");
    rmsSize.setDefaultValue(6.0f, false);
    rmsSize.setParamValue(6.0f);

    avgSize.setSkewFactorFromMidPoint(5.0);
    avgSize.setUnits("ms");
    avgSize.setDefaultValue(2.0f, false);
    avgSize.setParamValue(2.0f);

    threshold.setUnits("");
    threshold.setDefaultValue(0.02f, false);
    threshold.setParamValue(0.01f);

    freq.setSkewFactorFromMidPoint(15.0);
    freq.setUnits("Hz");
    freq.setDefaultValue(0.5f, true);
    freq.setParamValue(50.0f);
    freq.setName("Freq");

    bw.setUnits("%");
    bw.setDefaultValue(0.5f, true);
    bw.setParamValue(50.0f);
    bw.setName("BW");

    auto& gain = vinylNode.volume;
    gain.setName("Gain");
    gain.setMaxRange(-60.0f, 20.0f);
    gain.setRange(-60.0f, 20.0f);
    gain.setSkewFactor(1.0);
    gain.setParamValue(6.0f);

    for (auto* p : { &cutoff, &sharpness, &bend, &avgSize, &rmsSize, &threshold, &gain, &freq, &bw })
        keepValueInSettings(*p);

    freqCopy.ensureStorageAllocated(reservedSpeedValues);

    // Listeners register on the message thread; an adaptor made elsewhere registers by a post that does
    // nothing once the adaptor is gone.
    if (juce::MessageManager::existsAndIsCurrentThread())
        subscribe();
    else
        juce::MessageManager::callAsync([weak = juce::WeakReference<VinylAdaptor>(this)] {
            if (auto* adaptor = weak.get())
                adaptor->subscribe();
        });
}

VinylAdaptor::~VinylAdaptor()
{
    sharedData->getDeviceManager().removeChangeListener(this);
    for (auto* p : { &sharpness, &rmsSize, &avgSize, &threshold, &freq, &bw })
        p->removeChangeListener(this);
}

void VinylAdaptor::subscribe()
{
    // The controls' construction announced itself; those messages describe no change of the user's.
    for (auto* p : { &sharpness, &rmsSize, &avgSize, &threshold, &freq, &bw })
    {
        p->dispatchPendingMessages();
        p->addChangeListener(this);
    }
    sharedData->getDeviceManager().addChangeListener(this);
}

//==== Preparing thread ===============================================================================
void VinylAdaptor::prepareToPlay(double newSampleRate, int blockSize)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const int size = juce::jmax(blockSize, 1);
    {
        const juce::ScopedLock cl(configLock);
        const juce::ScopedLock sl(lock);
        reader->prepareToPlay(rate, size);
        sampleRate = static_cast<int>(rate);
        rebuildBandFilters();
        if (usesStoredControlTuning())
            reader->rebuildControlFilter(freq.getParamValue(), bw.getParamValue());
    }

    if (vinylBuffer.getNumChannels() != 2 || vinylBuffer.getNumSamples() != size)
        vinylBuffer.setSize(2, size);
    vinylBuffer.clear();
    freqCopy.ensureStorageAllocated(juce::jmax(size, reservedSpeedValues));
    vinylNode.prepare();
    heldBlockLength = -1;
}

//==== Audio thread ===================================================================================
void VinylAdaptor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    drivingThisBlock = false;
    heldBlockLength = -1;
    if (sampleRate.load() == 0)
        return;

    // Learning and control of the node's four parameters and of the three learnable tuning controls.
    vinylNode.processMidi(midi, unusedMidi);
    for (auto* p : { &cutoff, &sharpness, &bend })
        runMidiLearnPass(*p, midi, unusedMidi, -1.0f);

    if (! enabled.load())
        return;

    const int n = buffer.getNumSamples();
    drivingThisBlock = vinylType.load() != TimecodeReader::none;

    const juce::ScopedTryLock sl(lock);
    if (! sl.isLocked())
    {
        // A format change or a settings load holds the reader: this block keeps the last speed.
        holdSpeedFor(n);
        return;
    }

    if (vinylBuffer.getNumSamples() != n)
    {
        vinylBuffer.setSize(2, n, false, true, true);
        vinylBuffer.clear();
    }

    reader->thresholdDb = cutoff.getParamValue();
    reader->inputGainDb = 0.0f;
    reader->useBandPass = useNoiseF.load();
    reader->useControlFilter = useControlFilter.load();

    copyInputPair(buffer, n);
    vinylNode.processAudio(vinylBuffer);

    // getWritePointer marks the private buffer as holding data: the reader filters it in place.
    float* const channels[2] { vinylBuffer.getWritePointer(0), vinylBuffer.getWritePointer(1) };
    reader->processBlock(channels, n);
}

void VinylAdaptor::copyInputPair(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int first = channel.load();
    // Compared without adding to the stored value, which comes from a settings file.
    const bool pairPresent = first >= 0 && first < buffer.getNumChannels() - 1;

    if (pairPresent && numSamples >= 1)
    {
        if (buffer.hasBeenCleared())
        {
            if (! vinylBuffer.hasBeenCleared())
                vinylBuffer.clear();
            return;
        }
        vinylBuffer.copyFrom(0, 0, buffer, first, 0, numSamples);
        vinylBuffer.copyFrom(1, 0, buffer, first + 1, 0, numSamples);
    }
    else if (! pairPresent && ! vinylBuffer.hasBeenCleared())
    {
        vinylBuffer.clear();
    }
}

void VinylAdaptor::holdSpeedFor(int numSamples) { heldBlockLength = juce::jmax(0, numSamples); }

const juce::Array<float>& VinylAdaptor::getFreqArray()
{
    const auto& decoded = reader->getFreqArray();
    freqCopy.clearQuick();

    if (heldBlockLength >= 0)
    {
        const float held = decoded.isEmpty() ? 0.0f : decoded.getLast();
        freqCopy.insertMultiple(0, held, heldBlockLength);
    }
    else
    {
        freqCopy.addArray(decoded);
    }
    return freqCopy;
}

//==== Message or load/save thread ====================================================================
void VinylAdaptor::setType(TimecodeReader::VinylType type)
{
    const juce::ScopedLock cl(configLock);
    applyType(type);
}

void VinylAdaptor::applyType(TimecodeReader::VinylType type)
{
    const juce::ScopedLock sl(lock);
    reader->setType(type);
    vinylType = reader->getType();
}

void VinylAdaptor::rebuildFilters()
{
    const juce::ScopedLock cl(configLock);
    if (sampleRate.load() == 0)
        return;
    // The filters are the audio thread's: it only try-locks, and holds the speed while they change.
    const juce::ScopedLock sl(lock);
    rebuildBandFilters();
}

void VinylAdaptor::setNoiseFilter(bool shouldUse)
{
    useNoiseF = shouldUse;
    const juce::ScopedLock cl(configLock);
    if (sampleRate.load() == 0)
        return;
    // The audio thread only try-locks: while the filters are rebuilt it holds the speed for a block.
    const juce::ScopedLock sl(lock);
    rebuildBandFilters();
}

void VinylAdaptor::rebuildBandFilters()
{
    reader->rebuildFilters();
    ++bandFilterRebuilds;
}

bool VinylAdaptor::usesStoredControlTuning() const
{
    return controlTuned.load() && ! (atDefault(freq) && atDefault(bw));
}

void VinylAdaptor::rebuildControlFilter()
{
    const juce::ScopedLock cl(configLock);
    if (sampleRate.load() == 0)
        return;
    // The bandwidth goes over in percent, the scale the filter's quality is computed on.
    if (usesStoredControlTuning())
        reader->rebuildControlFilter(freq.getParamValue(), bw.getParamValue());
    else
        reader->setDefaultControlFilter();
}

void VinylAdaptor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &sharedData->getDeviceManager())
    {
        const juce::ScopedLock cl(configLock);
        reader->setAvergingWindowSize(avgSize.getParamValue());
        reader->setRmsWindowSize(rmsSize.getParamValue());
    }
    else if (source == &freq || source == &bw)
    {
        controlTuned = true;
        rebuildControlFilter();
    }
    else if (source == &sharpness)
    {
        const juce::ScopedLock cl(configLock);
        reader->setFilterSharpness(sharpness.getValue());
    }
    else if (source == &rmsSize)
    {
        const juce::ScopedLock cl(configLock);
        reader->setRmsWindowSize(rmsSize.getParamValue());
    }
    else if (source == &avgSize)
    {
        const juce::ScopedLock cl(configLock);
        reader->setAvergingWindowSize(avgSize.getParamValue());
    }
    else if (source == &threshold)
    {
        reader->setThreshold(threshold.getParamValue());
    }
}

void VinylAdaptor::loadSettings(juce::ValueTree settings)
{
    if (! settings.isValid())
        return;
    auto node = settings.getOrCreateChildWithName(settingsId, nullptr);

    {
        const juce::ScopedLock cl(configLock);
        applyType(storedType(node.getProperty(typeId, 0)));
    }
    enabled = true;
    channel = storedInt(node.getProperty(channelId, 0), 0);

    for (auto* p : { &cutoff, &sharpness, &bend, &threshold })
        p->loadSettings(node);

    // The gain takes a range of its own from settings on: the stored value applies within it.
    auto& gain = vinylNode.volume;
    gain.setMaxRange(0.0f, 40.0f);
    gain.setRange(0.0f, 40.0f);
    gain.setSkewFactor(1.0);
    gain.setDefaultValue(0.0f, true);
    gain.loadSettings(node);

    useNoiseF = static_cast<bool>(node.getProperty(useNoiseFilterId, true));
    useControlFilter = static_cast<bool>(node.getProperty(useControlFilterId, true));

    freq.loadSettings(node);
    bw.loadSettings(node);
    freq.setRange(10.0f, 40.0f);
    controlTuned = true;
    rebuildControlFilter();
}

void VinylAdaptor::saveSettings(juce::ValueTree settings)
{
    if (! settings.isValid())
        return;
    auto node = settings.getOrCreateChildWithName(settingsId, nullptr);

    node.setProperty(enabledId, enabled.load(), nullptr);
    node.setProperty(typeId, static_cast<int>(vinylType.load()), nullptr);
    node.setProperty(channelId, channel.load(), nullptr);
    for (auto* p : { &cutoff, &sharpness, &bend, &avgSize, &rmsSize, &threshold, &vinylNode.volume })
        p->saveSettings(node);
    node.setProperty(useNoiseFilterId, useNoiseF.load(), nullptr);
    node.setProperty(useControlFilterId, useControlFilter.load(), nullptr);
    freq.saveSettings(node);
    bw.saveSettings(node);
}
