// Modulation hosting: the audio thread's side. It works on snapshots of the source lists, refreshes them
// only when it can take both locks of a list at once, and never waits for the message thread.
#include "framework/plugin/InternalPlugin.h"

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
    snapshot.sources.clearQuick();
    snapshot.sources.ensureStorageAllocated(live.sources.size());
    for (int i = 0; i < live.sources.size(); ++i)
        snapshot.sources.add(live.sources.getObjectPointerUnchecked(i));
    copyInto(snapshot.states, live.states);
    AutoMod::syncStatesArray(snapshot.states, snapshot.sources);
    mask.fetch_and(~bit);
    return true;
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

void InternalPlugin::advanceSnapshot(ModSystemSnapshot& snapshot, int numSamples, float inputLevel, bool setInputLevel) noexcept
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
            if (auto* param = link.param.get(); param != nullptr && param->isProcessorParameter() && param->getParam() != nullptr)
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
    AutoMod::accumulateModValues(modSnapshot.sources, modSnapshot.states, noExtraStates, lastPiece, true, true, nullptr);
    AutoMod::accumulateModValues(metaSnapshot.sources, metaSnapshot.states, noExtraStates, lastPiece, true, true, nullptr);
    if (! midiSnapshot.sources.isEmpty())
        AutoMod::accumulateModValues(midiSnapshot.sources, midiSnapshot.states, noExtraStates, lastPiece, true, true, nullptr);
}

void InternalPlugin::processAudioMods(const juce::AudioBuffer<float>&)
{
    // Audio sources (kind 8) tint their audio-rate parameters and run at audio rate. Until the audio kind
    // exists, sources of that kind produce nothing, so the tint is all there is to do.
    // This pass runs for every object, so it reads the live list, and skips a block while it is edited.
    const juce::ScopedTryLock sl(modSources.getLock());
    if (! sl.isLocked())
        return;

    for (int i = 0; i < modSources.size(); ++i)
    {
        auto* source = modSources.getObjectPointerUnchecked(i);
        if (source->getType() != AutoMod::AUDIO)
            continue;
        const juce::ScopedTryLock tl(source->getLinkLock());
        if (! tl.isLocked())
            continue;
        for (int l = 0; l < source->getNumLinks(); ++l)
            if (auto* pvo = source->getLink(l).getValueObject(); pvo != nullptr && pvo->audioRateFlag)
                pvo->audioModColour = source->getColour();
    }
}

void InternalPlugin::renderSnapshot(ModSystemSnapshot& snapshot) noexcept
{
    renderedValueObjects.clearQuick();

    for (int i = 0; i < snapshot.sources.size(); ++i)
    {
        auto* source = snapshot.sources.getObjectPointerUnchecked(i);
        if (source == nullptr || ! source->enabled || source->getType() == AutoMod::NONE || source->getType() == AutoMod::AUDIO)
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
