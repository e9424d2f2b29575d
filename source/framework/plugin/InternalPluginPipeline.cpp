// The processing pipeline every plug-in object runs: preparation (message thread, under the callback lock)
// and the block (audio thread), stage by stage.
#include "framework/plugin/InternalPlugin.h"

#include "dsp/NonFiniteSamples.h"

#include "framework/nodes/MidiLearnPass.h"
#include "framework/state/PlugLoadSave.h"
#include "framework/util/FloatComparison.h"
#include "sampler/AudioPlayer.h"

#include <cmath>

namespace
{
constexpr float closedFadeDb = -100.0f;
constexpr float openFadeDb = 0.0f;
constexpr double loadingFadeSeconds = 0.05;
constexpr double wetRampSeconds = 0.005;
constexpr int midiReserveBytes = 8192;
constexpr int displayQueueCapacity = 1024;
constexpr int settingsCheckMs = 20;
constexpr int settingsWaitMs = 20000;

float dbToGain(float db) { return db > closedFadeDb ? std::pow(10.0f, db / 20.0f) : 0.0f; }

// MIDI is read from its raw bytes so that no message object (which allocates for long system exclusives)
// is built on the audio thread.
bool isNoteOnBytes(const juce::MidiMessageMetadata& m)
{
    return m.numBytes >= 3 && (m.data[0] & 0xf0) == 0x90 && m.data[2] != 0;
}
bool isNoteOffBytes(const juce::MidiMessageMetadata& m)
{
    return m.numBytes >= 3 && ((m.data[0] & 0xf0) == 0x80 || ((m.data[0] & 0xf0) == 0x90 && m.data[2] == 0));
}

// The activity a message shows on the MIDI level indicator; v when it shows none.
float activityOf(const juce::MidiMessageMetadata& m, float v)
{
    if (m.numBytes < 2)
        return v;
    const int status = m.data[0] & 0xf0;
    if (m.numBytes >= 3 && status == 0x90 && m.data[2] != 0)
        return m.data[2] / 127.0f;
    if (m.numBytes >= 3 && (status == 0xb0 || status == 0xa0))
        return m.data[2] / 127.0f;
    if (m.numBytes >= 3 && status == 0xe0)
        return static_cast<float>(m.data[1] | (m.data[2] << 7)) / 16129.0f;
    return v;
}

// A block's MIDI moves an activity level: up at once to a louder block's value, down slowly otherwise, and
// decaying by a tenth per block without MIDI.
float followActivity(float level, const juce::MidiBuffer& midi)
{
    if (midi.isEmpty())
    {
        if (level > 0.0f)
        {
            level *= 0.9f;
            if (level < 0.1f)
                level = 0.0f;
        }
        return level;
    }

    float v = 0.0f;
    for (const auto m : midi)
        v = activityOf(m, v);
    level = v > level ? v : 0.1f * v + 0.9f * level;
    return level < 0.05f ? 0.0f : level;
}

// A host that hands over NaN or infinity would leave it in every filter, ramp and meter state downstream
// for good; such samples enter as silence.
void silenceNonFinite(juce::AudioBuffer<float>& buffer)
{
    if (! buffer.hasBeenCleared())
        zeroNonFinite(buffer, buffer.getNumChannels(), 0, buffer.getNumSamples());
}

void copyMidi(juce::MidiBuffer& destination, const juce::MidiBuffer& source)
{
    destination.clear();
    destination.addEvents(source, 0, -1, 0);
}

// Host positions to the positions of a block that has factor samples for each host sample.
void copyMidiToWorkRate(juce::MidiBuffer& destination, const juce::MidiBuffer& source, int factor)
{
    destination.clear();
    for (const auto m : source)
        destination.addEvent(m.data, m.numBytes, m.samplePosition * factor);
}
} // namespace

//==== Display queues =================================================================================
LockFreeQueue::Ptr InternalPlugin::getLockFreeQueue(int index)
{
    return displayQueues.get(index, displayQueueCapacity);
}

//==== Preparation (message thread, callback lock held) ==============================================
void InternalPlugin::prepareParameterBuffers(int maxBlockSize)
{
    for (auto* p : params)
        if (auto* pvo = p->getParam())
        {
            pvo->prepareAutomationCurve(maxBlockSize);
            pvo->prepareAudioModBuffer();
        }
}

void InternalPlugin::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl(getCallbackLock());

    const int hostBlock = juce::jmax(1, maximumBlockSize);
    currentInternalRate = sampleRate;
    currentInternalBlock = hostBlock;
    if (isMaster)
    {
        // A factor raised once stays raised, so a later rise of the host rate keeps the oversampler.
        if (static_cast<double>(oversamplingThreshold) > sampleRate)
            oversamplingFactor = juce::jmax(oversamplingFactor, 2);
        currentInternalRate = static_cast<float>(oversamplingFactor * sampleRate);
        currentInternalBlock = oversamplingFactor * hostBlock;
    }

    hostSampleRate = static_cast<float>(sampleRate);
    preparedBlockSize = hostBlock;

    // Hosts pass as many channels as the larger side has.
    const int channels = juce::jmax(1, getTotalNumInputChannels(), getTotalNumOutputChannels());
    workBuffer.setSize(channels, 4 * hostBlock, false, false, true);
    setRateAndBufferSizeDetails(sampleRate, hostBlock);

    loadingFade.length = static_cast<int>(std::floor(currentInternalRate * loadingFadeSeconds));
    loadingFade.currentDb = loadingFade.targetDb = closedFadeDb;
    loadingFade.samplesRemaining = 0;
    loadingFadeClosed = true;

    dryBuffer.setSize(channels, 2 * currentInternalBlock, false, false, true);
    wetDryRamp.reset(static_cast<int>(std::floor(sampleRate * wetRampSeconds)));

    for (auto* m : { &chunkMidi, &chunkMidiOut, &blockMidi, &learnMidi, &learnSink, &workMidi })
        m->ensureSize(midiReserveBytes);
    prepareParameterBuffers(currentInternalBlock);

    if (isMaster)
    {
        if (oversamplingFactor >= 2)
            buildOversampler(channels, hostBlock);
        if (juce::PluginHostType().isBitwigStudio())
            DawSupportsSyncAutomation = false;
        sharedData->setInternalSampleRate(static_cast<float>(currentInternalRate));
        sharedData->setInternalBlockSize(currentInternalBlock);
        sharedData->getPreviewPlayer()->prepareToPlay(currentInternalBlock, currentInternalRate);
    }

    if (effectsHost != nullptr)
    {
        effectsHost->prepareToPlay(currentInternalRate, currentInternalBlock);
        effectsHost->addChangeListener(this);
    }

    prepareToPlay_internal(currentInternalRate, currentInternalBlock);
    // After the subclass: a main processor publishes the shared rates there on its first preparation.
    inNode.prepare();
    outNode.prepare();
    keyboardState.reset();

    // The first preparation loads the default sound unless the host (a state) or the user (a preset)
    // chose one first. A missing default preset is fetched from the service that the settings name, so
    // a master waits for its settings: a host that prepares at once would otherwise have it asked for
    // before they are read, from the built-in address. A settings load that never ends keeps the default
    // sound away; one that never started is waited for only a while.
    struct DefaultPresetLoad
    {
        juce::WeakReference<InternalPlugin> plugin;
        int settingsChecksLeft;

        void operator()() const
        {
            auto* self = plugin.get();
            if (self == nullptr)
                return;
            if (self->isMaster && ! self->sharedData->isSettingsLoaded())
            {
                // However slow a settings load on its way is, loading without it would ask the built-in
                // address: only a load that never started (or gave up) is waited for a bounded time.
                const bool underway = self->loadSaveThread->isSettingsRequested();
                if (underway || settingsChecksLeft > 0)
                {
                    juce::Timer::callAfterDelay(
                        settingsCheckMs,
                        DefaultPresetLoad { plugin, underway ? settingsChecksLeft : settingsChecksLeft - 1 });
                    return;
                }
            }
            // Any state asked for counts, applied or not: a restored state that names no preset is still
            // the user's sound, and this post may run long after it was applied (a master waits for its
            // settings first).
            if (! self->presetLoadRequested && self->stateLoadsRequested.load() == 0 && ! self->isLoading()
                && self->getCurrentPresetName().isEmpty())
                self->loadPreset(self->defaultPresetName, false);
        }
    };

    if (loadDefaultPresetOnFirstPrepare)
    {
        loadDefaultPresetOnFirstPrepare = false;
        juce::MessageManager::callAsync(DefaultPresetLoad { this, settingsWaitMs / settingsCheckMs });
    }
}

void InternalPlugin::recreateOversampler(int numChannels, int maxHostBlock)
{
    const juce::ScopedLock sl(getCallbackLock());
    if (oversamplingFactor <= 1)
        oversamplingFactor = 2;
    buildOversampler(numChannels, maxHostBlock);
}

void InternalPlugin::buildOversampler(int numChannels, int maxHostBlock)
{
    oversamplerChannels = juce::jlimit(1, static_cast<int>(upsampledChannels.size()), numChannels);
    const auto stages = static_cast<size_t>(std::floor(std::log2(static_cast<double>(oversamplingFactor))));
    oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        static_cast<size_t>(oversamplerChannels), stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
        true, false);
    oversampler->initProcessing(static_cast<size_t>(juce::jmax(1, maxHostBlock)));
}

//==== The block (audio thread) =======================================================================
void InternalPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (sharedData->noAudioProcessing)
    {
        midi.clear();
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    if (getSampleRate() <= 0.0 || preparedBlockSize <= 0)
        return;

    if (isBypassedByOwnParameter())
    {
        processBlockBypassed(buffer, midi);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    silenceNonFinite(buffer);
    if (buffer.getNumSamples() <= preparedBlockSize)
        processPipeline(buffer, midi);
    else
        processChunked(buffer, midi);
}

void InternalPlugin::processChunked(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A block longer than prepared runs in pieces of at most the prepared size, over the caller's channel
    // memory, so that nothing is allocated and the oversampler never sees more than it was built for.
    chunkMidiOut.clear();
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int length = juce::jmin(preparedBlockSize, total - start);
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        chunkMidi.clear();
        chunkMidi.addEvents(midi, start, length, -start);
        processPipeline(piece, chunkMidi);
        chunkMidiOut.addEvents(chunkMidi, 0, length, start);
    }
    copyMidi(midi, chunkMidiOut);
}

void InternalPlugin::processPipeline(juce::AudioBuffer<float>& host, juce::MidiBuffer& midi)
{
    const int hostSamples = host.getNumSamples();
    keyboardState.processNextMidiBuffer(midi, 0, hostSamples, true);
    for (const auto m : midi)
    {
        if (isNoteOnBytes(m))
            heldNotes.fetch_add(1);
        else if (isNoteOffBytes(m))
            heldNotes.fetch_sub(1);
    }

    inNode.processAudio(host);

    auto& work = enterWorkBuffer(host);
    const int n = work.getNumSamples();
    if (n == 0)
        return;

    if (isMaster)
        updatePlayHead(hostSamples);

    // From here on, everything runs at the work rate: its MIDI has work positions. While a load holds the
    // subclass, the block's MIDI passes to the host as it came.
    auto& midiAtWorkRate = processMidi(work, midi);
    copyMidi(blockMidi, midiAtWorkRate);

    const bool loading = isLoading();
    if (mixEnabled || isMaster || forceDryCopy.load() || loading || loadingFade.samplesRemaining > 0
        || loadingFade.currentDb < openFadeDb)
        dryBuffer.makeCopyOf(work, true);

    // While a load waits for the fade to close, the object keeps processing, so that its output fades to the
    // dry signal rather than jumping to it; once closed, nothing runs until the load is done.
    const bool fadeWasOpen = loadingFade.currentDb > closedFadeDb;
    startLoadingFade(loading ? closedFadeDb : openFadeDb);
    if (! loading || fadeWasOpen)
    {
        runModulationStage(work, midiAtWorkRate);
        copyMidi(blockMidi, midiAtWorkRate);
        processBlock_internal(work, blockMidi);
        resetIdleAudioModulation(n);

        if (mixEnabled || isMaster)
        {
            mixToBuffer(work);
            if (auto* preview = isMaster ? sharedData->getExistingPreviewPlayer() : nullptr)
                preview->getNextAudioBlock(juce::AudioSourceChannelInfo(work));
        }
    }

    applyLoadingFade(work);

    if (effectsHost != nullptr)
    {
        learnSink.clear();
        effectsHost->processMidi(midiAtWorkRate, learnSink);
        effectsHost->applyEffects(work, midiAtWorkRate);
    }

    renderModulationStage(n);

    if (isMaster)
    {
        limiter.process(work);
        processMidiOut(midi, blockMidi, hostSamples, workSamplesPerHostSample());
    }

    outNode.processAudio(work);
    leaveWorkBuffer(work, host);
}

int InternalPlugin::workSamplesPerHostSample() const noexcept
{
    return isMaster && oversamplingFactor >= 2 && oversampler != nullptr ? oversamplingFactor : 1;
}

juce::AudioBuffer<float>& InternalPlugin::enterWorkBuffer(juce::AudioBuffer<float>& host)
{
    if (workSamplesPerHostSample() == 1)
    {
        workBuffer.makeCopyOf(host, true);
        return workBuffer;
    }

    // Only the channels the oversampler was built for are oversampled; leaveWorkBuffer fills the rest.
    const int channels = juce::jmin(host.getNumChannels(), oversamplerChannels);
    const juce::dsp::AudioBlock<float> hostBlock(host.getArrayOfWritePointers(), static_cast<size_t>(channels),
                                                 static_cast<size_t>(host.getNumSamples()));
    auto up = oversampler->processSamplesUp(hostBlock);
    for (int c = 0; c < channels; ++c)
        upsampledChannels[static_cast<size_t>(c)] = up.getChannelPointer(static_cast<size_t>(c));
    upsampledView.setDataToReferTo(upsampledChannels.data(), channels, host.getNumSamples() * oversamplingFactor);
    return upsampledView;
}

void InternalPlugin::leaveWorkBuffer(juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host)
{
    const int hostChannels = host.getNumChannels();
    const int hostSamples = host.getNumSamples();

    if (&work == &workBuffer)
    {
        // Host channels beyond the stereo pair repeat it.
        for (int c = 0; c < hostChannels; ++c)
            host.copyFrom(c, 0, work, juce::jmin(c & 1, work.getNumChannels() - 1), 0, hostSamples);
        return;
    }

    const int filled = work.getNumChannels();
    juce::dsp::AudioBlock<float> hostBlock(host.getArrayOfWritePointers(), static_cast<size_t>(filled),
                                           static_cast<size_t>(hostSamples));
    oversampler->processSamplesDown(hostBlock);
    for (int c = filled; c < hostChannels; ++c)
        host.copyFrom(c, 0, host, juce::jmin(c & 1, filled - 1), 0, hostSamples);
}

void InternalPlugin::updatePlayHead(int hostSamples)
{
    // Without a host transport to follow the clock advances by the host block at the host rate.
    if (wrapperType == wrapperType_Standalone || ! followHostPlayHead)
        getSharedPlayHead().moveMarkers(hostSamples, hostSampleRate);
    else if (auto* host = getPlayHead(); host != nullptr && host != &getSharedPlayHead())
        getSharedPlayHead().updateFromDAW(host);
}

//==== MIDI stages (audio thread) =====================================================================
juce::MidiBuffer& InternalPlugin::processMidi(juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    const int factor = workSamplesPerHostSample();
    if (factor > 1)
        copyMidiToWorkRate(workMidi, midi, factor);
    auto& atWorkRate = factor > 1 ? workMidi : midi;

    copyMidi(learnMidi, midi);
    learnSink.clear();
    outNode.processMidi(learnMidi, learnSink);

    if (isMaster)
        for (const auto m : midi)
        {
            stepPresetsFor(m);
            sharedData->getRecentMidi().add(m.data, m.numBytes);
        }

    midiInLevel = followActivity(midiInLevel.load(), midi);

    if (midi.isEmpty())
        return atWorkRate;
    // The learn pass matches at host positions; a value read inside the oversampled block records its times in
    // the block's own samples.
    for (auto* p : params)
        runMidiLearnPass(*p, p->isReadAtInternalRate() ? atWorkRate : learnMidi, learnSink, p->getValue());
    return atWorkRate;
}

void InternalPlugin::stepPresetsFor(const juce::MidiMessageMetadata& m)
{
    if (m.numBytes < 2 || (m.data[0] & 0xf0) != 0xc0)
        return;

    const int p = m.data[1];
    const int last = lastProgramChange;
    lastProgramChange = p;
    if (last == -1)
        return;

    int step = 0;
    if (last < p && p <= last + 10)
        step = 1;
    else if (last - 10 <= p && p < last)
        step = -1;
    if (step != 0)
    {
        presetStepper.pendingSteps.fetch_add(step);
        presetStepper.triggerAsyncUpdate();
    }
}

void InternalPlugin::PresetStepper::handleAsyncUpdate()
{
    for (int steps = pendingSteps.exchange(0); steps != 0; steps += steps > 0 ? -1 : 1)
    {
        if (steps > 0)
            owner.nextPreset();
        else
            owner.prevPreset();
    }
}

void InternalPlugin::processMidiOut(juce::MidiBuffer& hostMidi, juce::MidiBuffer& fromBlock, int hostSamples,
                                    int workSamplesPerHost)
{
    hostMidi.clear();
    if (workSamplesPerHost <= 1)
        hostMidi.addEvents(fromBlock, 0, hostSamples, 0);
    else
        for (const auto m : fromBlock)
            if (const int position = m.samplePosition / workSamplesPerHost;
                m.samplePosition >= 0 && position < hostSamples)
                hostMidi.addEvent(m.data, m.numBytes, position);
    midiOutLevel = followActivity(midiOutLevel.load(), fromBlock);
}

//==== Mix and loading fade (audio thread) ============================================================
void InternalPlugin::mixToBuffer(juce::AudioBuffer<float>& work)
{
    if (isLoadingOrSaving() || dryBuffer.getNumChannels() == 0)
        return;

    const float wet = enabledParam->getParamValue() == 0.0f ? 0.0f : mixParam->getParamValue() / 100.0f;
    if (wet == 1.0f && ! wetDryRamp.isSmoothing())
        return; // fully wet: the processed signal passes bit for bit

    if (! approximatelyEqual(wet, wetDryRamp.getTargetValue()))
        wetDryRamp.setTargetValue(wet);

    const int n = work.getNumSamples();
    const float w0 = wetDryRamp.getCurrentValue();
    wetDryRamp.skip(n);
    const float w1 = wetDryRamp.getCurrentValue();
    crossfadeWithDry(work, w0, w1);
}

void InternalPlugin::startLoadingFade(float targetDb)
{
    auto& f = loadingFade;
    if (approximatelyEqual(f.targetDb, targetDb))
        return;
    if (f.length <= 0)
    {
        f.currentDb = f.targetDb = targetDb;
        f.samplesRemaining = 0;
        return;
    }
    f.targetDb = targetDb;
    f.samplesRemaining = f.length;
    f.step = (targetDb - f.currentDb) / static_cast<float>(f.length);
}

void InternalPlugin::applyLoadingFade(juce::AudioBuffer<float>& work)
{
    auto& f = loadingFade;
    const int n = work.getNumSamples();
    const float g0 = dbToGain(f.currentDb);
    if (f.samplesRemaining > n)
    {
        f.currentDb += f.step * static_cast<float>(n);
        f.samplesRemaining -= n;
    }
    else
    {
        f.currentDb = f.targetDb;
        f.samplesRemaining = 0;
    }
    const float g1 = dbToGain(f.currentDb);
    loadingFadeClosed = f.samplesRemaining == 0 && f.currentDb <= closedFadeDb;

    if (g0 == 1.0f && g1 == 1.0f)
        return;
    crossfadeWithDry(work, g0, g1);
}

void InternalPlugin::crossfadeWithDry(juce::AudioBuffer<float>& work, float wet0, float wet1)
{
    // The processed signal ramps from wet0 to wet1 over the block and the dry copy by the complement.
    const int n = work.getNumSamples();
    const int channels = juce::jmin(work.getNumChannels(), dryBuffer.getNumChannels());
    const bool dryIsSilent = fadesToSilence.load() || dryBuffer.hasBeenCleared() || dryBuffer.getNumSamples() < n;
    for (int c = 0; c < work.getNumChannels(); ++c)
    {
        if (! work.hasBeenCleared())
            work.applyGainRamp(c, 0, n, wet0, wet1);
        if (! dryIsSilent && c < channels)
            work.addFromWithRamp(c, 0, dryBuffer.getReadPointer(c), n, 1.0f - wet0, 1.0f - wet1);
    }
    work.setNotClear();
}
