// What the deck does with the sample players linked to it: it runs them on its input every block, jumps
// them with its slice window, stops them, presses their cues and draws their overview.
#include "turntable/deck/Turntable.h"

#include "sampler/player/SamplePlayer.h"
#include "turntable/ScratchableStream.h"

#include <cmath>

bool Turntable::drives(const SamplePlayer* player) const
{
    return player != nullptr && player->getLinkedTurntable() == static_cast<const DeckLink*>(this);
}

SamplePlayer* Turntable::getActiveSampler() const noexcept { return connectedSamplers[activeSamplerIndex.load()]; }

//==== Audio thread ===================================================================================
void Turntable::runSamplers(const juce::AudioBuffer<float>& input, const juce::MidiBuffer& midi)
{
    // Each player runs its whole pipeline on a copy of the deck's input; the deck hears what comes out,
    // with the player's velocity, volume, pan, mute and effects applied.
    const int n = input.getNumSamples();
    const int inputChannels = input.getNumChannels();
    for (auto* player : connectedSamplers)
    {
        // An unprepared player would leave the deck's input in the copy.
        if (! drives(player) || player->getSampleRate() <= 0.0)
            continue;
        // A player with nothing to play, record or let ring out adds nothing: its pipeline is not run.
        if (player->restsWithoutClip(midi))
            continue;
        workBuffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
        {
            if (inputChannels > 0)
                workBuffer.copyFrom(c, 0, input, juce::jmin(c, inputChannels - 1), 0, n);
            else
                workBuffer.clear(c, 0, n);
        }
        samplerMidi.clear();
        samplerMidi.addEvents(midi, 0, -1, 0);
        player->processBlock(workBuffer, samplerMidi);
        player->noteProcessedBlock(workBuffer);
        SamplePlayer::mixBlockInto(workBuffer, deckMix);
    }
}

void Turntable::jumpSamplers(double window, int offset, double movedInBlock)
{
    // The play position is the block's start: the jump lands where the player will be at the offset, less
    // one window, so every pass of the loop is one window long wherever in a block its edge falls.
    // A playing player is a loaded one; the loaded test itself looks at the file system, never done here.
    for (auto* player : connectedSamplers)
    {
        if (! drives(player) || ! player->isPlaying())
            continue;
        double p = player->getPlayPosition()
                   + (movedInBlock + window) * static_cast<double>(player->getParamValue(SamplePlayer::tempoParam));
        const double length = player->clipLength();
        if (length > 0.0 && p < 0.0)
            p += length;
        if (length > 0.0 && p >= length)
            p -= length;
        player->addPlayPoint(p, static_cast<double>(offset), SamplePlayer::jumpGain);
    }
}

//==== Any thread =====================================================================================
void Turntable::stop()
{
    for (int i = connectedSamplers.size(); --i >= 0;)
        if (auto* player = connectedSamplers.getUnchecked(i); drives(player) && player->isPlaying())
            player->stop(-1);
}

void Turntable::resyncLoopSamplers()
{
    // The loops follow the host's tempo and bar with the deck.
    for (auto* player : connectedSamplers)
        if (drives(player) && player->getPlayMode() == SamplePlayer::Loop)
            player->resync();
}

void Turntable::skipBackTo(float f)
{
    for (auto* player : connectedSamplers)
        if (drives(player) && player->isPlaying())
            player->skipToMeasurePos(f);
    measurePhase.store(f);
}

void Turntable::skipBackBy(float f)
{
    for (auto* player : connectedSamplers)
        if (drives(player) && player->isPlaying())
            player->skipBy(f);
    measurePhase.store(measurePhase.load() - f);
}

void Turntable::pressCue(int index, float value)
{
    auto* player = getActiveSampler();
    if (value != 1.0f || player == nullptr)
        return;

    if (index < firstClearCueParam)
    {
        // A pad on a player without samples has no place in a clip to store or to play from.
        const double length = player->clipLength();
        if (length > 0.0)
            player->getCues().selectCue(index - firstCueParam, player->getPlayPosition() / length, 1.0f);
        return;
    }
    player->getCues().clearCue(index - firstClearCueParam);
    player->requestStateMessage();
}

//==== Message thread =================================================================================
void Turntable::timerCallback()
{
    auto* focused = SamplePlayer::getFocusedSampler();
    if (focused == nullptr || focused == getActiveSampler() || ! drives(focused))
        return;
    const int index = connectedSamplers.indexOf(focused);
    if (index < 0)
        return;
    activeSamplerIndex.store(index);
    sendChangeMessage();
}

void Turntable::linkStream(ScratchableStream* stream)
{
    if (auto* previous = linkedStream.exchange(stream); previous != nullptr && previous != stream)
        previous->linkToTurntable(nullptr);
    if (stream != nullptr)
        stream->linkToTurntable(this);
}

void Turntable::updateArray(int numPoints, float measures)
{
    overviewMeasures = measures;
    overview.clearQuick();
    overview.insertMultiple(0, 0.0f, juce::jmax(0, numPoints));

    const float rate = sharedData->getInternalSampleRate();
    if (getPlayHead() == nullptr || rate == 0.0f)
        return;

    double w = static_cast<double>(measures) * static_cast<double>(static_cast<int>(getMeasureLength()));
    if (w == 0.0)
        w = static_cast<double>(rate) * 16.0;
    if (numPoints <= 0 || w == 0.0)
        return;
    const auto window = static_cast<int>(w);
    const int step = window / numPoints;

    for (auto* player : connectedSamplers)
    {
        if (! drives(player) || ! player->isPlaying() || player->isRecording())
            continue;
        const auto length = static_cast<int>(player->clipLength());
        if (length <= 0)
            continue;
        const int start = static_cast<int>(player->getPlayPosition()) - window / 2;
        const bool loops = player->getPlayMode() == SamplePlayer::Loop;
        for (int k = 0; k < numPoints; ++k)
        {
            const int p = k * step + start;
            if (! loops && (p < 0 || p >= length))
                continue;
            const int j = ((p % length) + length) % length;
            overview.getReference(k) += player->getCachedRMS(j, step, -1);
        }
    }

    if (auto* stream = linkedStream.load())
        stream->addToRMSArray(&overview, window);

    for (auto& v : overview)
    {
        const float db = v > 0.0f ? juce::jmax(20.0f * std::log10(v), -100.0f) : -100.0f;
        v = juce::jlimit(0.0f, 1.0f, (db + 48.0f) / 51.0f);
    }
}
