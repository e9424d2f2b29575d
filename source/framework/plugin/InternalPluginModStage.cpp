// Modulation hosting: the audio thread's side. It works on snapshots of the source lists, refreshes them
// only when it can take both locks of a list at once, and never waits for the message thread.
#include "framework/plugin/InternalPlugin.h"

#include "modulation/sources/AudioMod.h"
#include "modulation/sources/ModTransport.h"

#include <cmath>

namespace
{
constexpr int maxSubBlock = AutoMod::maxBlockSamples;

// Copies a live list into a snapshot; storage grows only when the list did.
template <typename Array>
void copyInto(Array& destination, const Array& source)
{
    destination.clearQuick();
    destination.ensureStorageAllocated(source.size());
    for (int i = 0; i < source.size(); ++i)
        destination.add(source.getUnchecked(i));
}

template <typename Lists>
bool tryRefresh(std::atomic<int>& mask, int bit, Lists& live, InternalPlugin::ModSystemSnapshot& snapshot)
{
    if ((mask.load() & bit) == 0)
        return true;

    const juce::ScopedTryLock sl(live.sources.getLock());
    if (! sl.isLocked())
        return false;
    const juce::ScopedTryLock stl(live.states.getLock());
    if (! stl.isLocked())
        return false;

    // Sources and states that leave here are still held by the owner's retired list, so nothing is
    // destroyed on this thread.
    copyInto(snapshot.sources, live.sources);
    copyInto(snapshot.states, live.states);
    AutoMod::syncStatesArray(snapshot.states, snapshot.sources);
    mask.fetch_and(~bit);
    return true;
}

// Calls f(source, state) for every audio source of the live ordinary list. Each is fetched under a try-lock
// of the list, one at a time, and used with a reference: a list under edit ends the pass for the block.
// The reference is never the last one, since the owner parks every source that leaves its list until only
// the parking list holds it, so nothing is destroyed on this thread.
template <typename Fn>
void forEachLiveAudioSource(const AutoMod::SourceList& sources, const AutoMod::StateList& states, Fn&& f)
{
    for (int i = 0;; ++i)
    {
        AutoMod::Ptr source;
        AutoMod::ModState::Ptr modState;
        {
            const juce::ScopedTryLock sl(sources.getLock());
            if (! sl.isLocked() || i >= sources.size())
                return;
            source = sources.getObjectPointerUnchecked(i);
            if (source == nullptr || source->getType() != AutoMod::AUDIO)
                continue;
            const juce::ScopedTryLock stl(states.getLock());
            if (stl.isLocked())
                modState = states[i];
        }
        if (auto* audio = dynamic_cast<AudioMod*>(source.get()))
            f(*audio, modState.get());
    }
}

// Calls f for every value object taking audio-rate modulation that the source links to; a source whose
// links are under edit is skipped for the block.
template <typename Fn>
void forEachAudioRateTarget(AutoMod& source, Fn&& f)
{
    const juce::ScopedTryLock tl(source.getLinkLock());
    if (! tl.isLocked())
        return;
    for (int l = 0; l < source.getNumLinks(); ++l)
        if (auto* pvo = source.getLink(l).getValueObject(); pvo != nullptr && pvo->audioRateFlag)
            f(*pvo);
}

void tintTargets(AutoMod& source)
{
    forEachAudioRateTarget(source, [&source](ParameterValueObject& pvo) { pvo.audioModColour = source.getColour(); });
}

struct LiveLists
{
    AutoMod::SourceList& sources;
    AutoMod::StateList& states;
};
} // namespace

bool InternalPlugin::refreshModSnapshots()
{
    LiveLists ordinary { modSources, modStates }, metas { metaSources, metaStates }, midis { midiSources, midiStates };
    tryRefresh(modDirtyMask, ordinaryModsBit, ordinary, modSnapshot);
    tryRefresh(modDirtyMask, metaModsBit, metas, metaSnapshot);
    tryRefresh(modDirtyMask, midiModsBit, midis, midiSnapshot);
    return true;
}

float InternalPlugin::modInputLevel(const juce::AudioBuffer<float>& work, int numSamples) const noexcept
{
    if (reportsAsInstrument())
        return heldNotes.load() > 0 ? 1.0f : 0.0f;
    if (work.getNumChannels() == 0 || work.hasBeenCleared() || numSamples <= 0)
        return 0.0f;

    const float* data = work.getReadPointer(0);
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double>(data[i]) * static_cast<double>(data[i]);
    const auto rms = static_cast<float>(std::sqrt(sum / numSamples));
    return std::isfinite(rms) ? rms : 0.0f;
}

void InternalPlugin::advanceSnapshot(ModSystemSnapshot& snapshot, int numSamples, float inputLevel,
                                     bool setInputLevel) noexcept
{
    // The running buffers hold one sub-block: a longer block advances the sources piece by piece, and the
    // outputs then hold its last piece.
    const int n = snapshot.sources.size();
    for (int i = 0; i < n && i < snapshot.states.size(); ++i)
    {
        auto* source = snapshot.sources.getObjectPointerUnchecked(i);
        const auto& modState = snapshot.states.getReference(i);
        if (source == nullptr || modState == nullptr)
            continue;
        if (setInputLevel)
            modState->inputLevel = inputLevel;
        for (int done = 0; done < numSamples; done += maxSubBlock)
        {
            modState->numSamples = juce::jmin(maxSubBlock, numSamples - done);
            source->processAutomation(modState);
        }
    }
}

void InternalPlugin::clearPerSampleModulation(ModSystemSnapshot& snapshot, int numSamples) noexcept
{
    // The per-sample buffers hold this block's sum only: they start from zero before the sources add in.
    for (int i = 0; i < snapshot.sources.size(); ++i)
    {
        auto* source = snapshot.sources.getObjectPointerUnchecked(i);
        const juce::ScopedTryLock tl(source->getLinkLock());
        if (! tl.isLocked())
            continue;
        for (int l = 0; l < source->getNumLinks(); ++l)
        {
            const auto link = source->getLink(l);
            if (auto* param = link.param.get();
                param != nullptr && param->isProcessorParameter() && param->getParam() != nullptr)
                juce::FloatVectorOperations::clear(param->getParam()->getModBuffer(), numSamples);
        }
    }
}

void InternalPlugin::buildMods(juce::AudioBuffer<float>& work, juce::MidiBuffer&)
{
    if (! runsModulation() || ! modsInUse.load())
        return;

    refreshModSnapshots();

    const int numSamples = work.getNumSamples();
    advanceSnapshot(metaSnapshot, numSamples, 0.0f, false);
    advanceSnapshot(modSnapshot, numSamples, modInputLevel(work, numSamples), true);
    // MIDI sources are accumulated but not advanced.

    const int lastPiece = numSamples > 0 ? numSamples - (numSamples - 1) / maxSubBlock * maxSubBlock : 0;
    clearPerSampleModulation(modSnapshot, lastPiece);
    clearPerSampleModulation(metaSnapshot, lastPiece);
    clearPerSampleModulation(midiSnapshot, lastPiece);
    AutoMod::accumulateModValues(modSnapshot.sources, modSnapshot.states, noExtraStates, lastPiece, true, true,
                                 nullptr);
    AutoMod::accumulateModValues(metaSnapshot.sources, metaSnapshot.states, noExtraStates, lastPiece, true, true,
                                 nullptr);
    if (! midiSnapshot.sources.isEmpty())
        AutoMod::accumulateModValues(midiSnapshot.sources, midiSnapshot.states, noExtraStates, lastPiece, true, true,
                                     nullptr);
}

void InternalPlugin::processAudioMods(const juce::AudioBuffer<float>& work)
{
    // Audio sources (kind 8) tint their audio-rate parameters on every object.
    forEachLiveAudioSource(modSources, modStates, [](AudioMod& source, AutoMod::ModState*) { tintTargets(source); });
    if (! runsModulation() || work.getNumChannels() == 0)
        return;

    // The value objects' audio-rate buffers hold one piece: a longer block runs piece by piece, and the
    // buffers then hold its last piece.
    const int numSamples = work.getNumSamples();
    const double tempo = ModTransport::current(*sharedData).tempoOr120();
    const double rate = getInternalSampleRate();
    int lastPiece = 0;
    for (int start = 0; start < numSamples; start += maxSubBlock)
    {
        lastPiece = juce::jmin(maxSubBlock, numSamples - start);
        const juce::AudioBuffer<float> piece(const_cast<float* const*>(work.getArrayOfReadPointers()),
                                             work.getNumChannels(), start, lastPiece);
        forEachLiveAudioSource(modSources, modStates, [lastPiece](AudioMod& source, AutoMod::ModState*) {
            source.displayUpdated = false;
            const bool skipped = source.isSelectedSourceSkipped();
            forEachAudioRateTarget(source, [lastPiece, skipped](ParameterValueObject& pvo) {
                pvo.writtenMark = false;
                if (! skipped)
                    pvo.clearAudioModBuffer(lastPiece);
            });
        });
        forEachLiveAudioSource(modSources, modStates, [&](AudioMod& source, AutoMod::ModState* modState) {
            if (! source.enabled)
                return;
            if (modState != nullptr)
                modState->numSamples = lastPiece;
            if (source.isSelectedSourceSkipped())
                return;
            source.processAudioModulation(piece, rate, tempo, nullptr, nullptr);
            tintTargets(source);
        });
    }

    forEachLiveAudioSource(modSources, modStates, [lastPiece](AudioMod& source, AutoMod::ModState*) {
        if (! source.isSelectedSourceSkipped())
            forEachAudioRateTarget(source,
                                   [lastPiece](ParameterValueObject& pvo) { pvo.rescaleAudioModArray(lastPiece); });
    });
}

void InternalPlugin::renderSnapshot(ModSystemSnapshot& snapshot) noexcept
{
    renderedValueObjects.clearQuick();

    for (int i = 0; i < snapshot.sources.size(); ++i)
    {
        auto* source = snapshot.sources.getObjectPointerUnchecked(i);
        if (source == nullptr || ! source->enabled || source->getType() == AutoMod::NONE
            || source->getType() == AutoMod::AUDIO)
            continue;

        const juce::ScopedTryLock tl(source->getLinkLock());
        if (! tl.isLocked())
            continue; // its accumulators wait for the next block

        for (int l = 0; l < source->getNumLinks(); ++l)
        {
            const auto link = source->getLink(l);
            auto* param = link.param.get();
            auto* pvo = param != nullptr ? param->getParam() : nullptr;
            if (link.depth == 0.0f || pvo == nullptr || renderedValueObjects.contains(pvo))
                continue;
            renderedValueObjects.add(pvo);

            auto m = pvo->modulationAccumulator;
            pvo->modulationAccumulator = 0.0f;
            if (! std::isfinite(m))
                m = 0.0f;
            if (param->isProcessorParameter())
                param->setModValue(m);
            if (m != 0.0f)
                pvo->setValue(param->convertFrom0to1(juce::jlimit(0.0f, 1.0f, pvo->getNormalisedValue() + m)), false);
        }
    }
}

void InternalPlugin::renderMods()
{
    if (! runsModulation() || ! modsInUse.load())
        return;

    renderSnapshot(modSnapshot);
    renderSnapshot(metaSnapshot);
    renderSnapshot(midiSnapshot);
}

//==== The stage's places in the block ================================================================
void InternalPlugin::runModulationStage(juce::AudioBuffer<float>& work, juce::MidiBuffer& midi)
{
    buildMods(work, midi);
    processAudioMods(work);
}

void InternalPlugin::resetIdleAudioModulation(int numSamples)
{
    // Audio sources that did not run this block leave their meters and their parameters' audio-rate
    // buffers at rest.
    forEachLiveAudioSource(modSources, modStates, [numSamples](AudioMod& source, AutoMod::ModState*) {
        if (source.displayUpdated)
            return;
        source.inputPeak = 0.0f;
        source.outputMin = 0.0f;
        source.outputMax = 0.0f;
        forEachAudioRateTarget(source,
                               [numSamples](ParameterValueObject& pvo) { pvo.resetAudioModulation(numSamples); });
    });
}

void InternalPlugin::renderModulationStage(int numSamples)
{
    renderMods();

    if (! isMaster)
        return;
    for (auto* p : params)
        if (auto* pvo = p->getParam())
            pvo->commitVisualModulation(numSamples);
}
