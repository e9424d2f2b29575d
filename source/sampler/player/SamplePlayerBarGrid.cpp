// The host's bar grid, once per block just before the renderer: a loop that is switched on enters at its
// entry point in the bar and one switched off leaves at its exit point. Audio thread; nothing allocates.
#include "sampler/player/SamplePlayer.h"

#include <cmath>

namespace
{
// The fraction of the bar at the block's start, counted in quarter notes; 0 when the host's tempo is 0.
double barPhase(const juce::AudioPlayHead::PositionInfo& info)
{
    const auto signature = info.getTimeSignature();
    const double beats = signature.hasValue() ? juce::jlimit(2, 20, signature->numerator) : 2;
    double phase = juce::jlimit(0.0, 1.0, std::fmod(info.getPpqPosition().orFallback(0.0), beats) / beats);
    if (phase == 1.0)
        phase = 0.0;
    if (const auto bpm = info.getBpm(); bpm.hasValue() && *bpm == 0.0)
        phase = 0.0;
    return phase;
}

double wrapInto(double x, double period) { return x - period * std::floor(x / period); }
} // namespace

void SamplePlayer::checkRollovers(const juce::AudioPlayHead::PositionInfo& info, int numSamples)
{
    const int bar = measureLength();
    const int inBar = (int) (barPhase(info) * (double) bar);
    const double rate = (double) getParamValue(freqParam) * std::pow(2.0, (double) getParamValue(speedParam) / 12.0);
    const double window = (double) getParamValue(freqParam) * (double) numSamples;

    checkRecordingStop(inBar, (float) window);
    checkStackingStop(numSamples);

    const auto mode = getPlayMode();
    if (entranceType.load() == 0)
    {
        if (mode == Loop && ! loopEntered.load() && loopOn.load())
        {
            resetSlipPosToMaster();
            enterLoopAt(syncTarget.load());
        }
    }
    else
    {
        const double base = (double) getParamValue(measureLengthBaseParam) * (double) loopPoints[0]->getParamValue();
        const double entry = (base - std::floor(base)) * bar;
        if (entry <= inBar && inBar <= entry + window)
        {
            if (mode == Loop && loopOn.load() && ! loopEntered.load() && holdsPlayableClip())
            {
                // The loop starts where the host is in it, so that it lies on the bar grid.
                syncTarget = (double) inBar;
                resync();
                enterLoopAt(syncTarget.load());
            }
            else if (isTrack())
            {
                if (loopOn.load() && ! loopEntered.load())
                {
                    loopEntered = true;
                    syncTarget = clipLength() * (double) loopPoints[0]->getParamValue();
                    requestStateMessage();
                }
                else if (! loopOn.load() && loopEntered.load())
                {
                    loopEntered = false;
                    envelope->stopPlaying(true);
                    requestStateMessage();
                }
            }
        }
    }

    checkLoopExit(bar, rate, numSamples);
}

void SamplePlayer::enterLoopAt(double position)
{
    loopEntered = true;
    addPlayPoint(position, 0.0, 1.0f);
    requestStateMessage();
}

void SamplePlayer::checkLoopExit(int bar, double rate, int numSamples)
{
    if (getPlayMode() != Loop || ! loopEntered.load() || loopOn.load())
        return;

    // A loop stopped by other means (the deck's "Stop") has already left.
    if (! isActive())
    {
        loopEntered = false;
        requestStateMessage();
        return;
    }

    // The exit point, in the clip or in the bar, and the distance the play position still has to it: the
    // stop lands on the sample where the position meets it within this block.
    const int length = (int) clipLength();
    const bool inBar = entranceType.load() == 1 && bar > 0;
    const double period = inBar ? (double) bar : (double) length;
    if (length <= 0 || period <= 0.0 || rate == 0.0)
        return;
    const double exit = wrapInto(
        (double) (((int) ((double) length * (double) loopPoints[1]->getParamValue())) % length), period);
    const double position = wrapInto(playPosition.load(), period);
    const double ahead = rate > 0.0 ? wrapInto(exit - position, period) : wrapInto(position - exit, period);
    const double offset = ahead / std::abs(rate);
    if (offset >= (double) numSamples)
        return;

    loopEntered = false;
    envelope->stopPlaying(true);
    addStopPoint(offset);
    requestStateMessage();
}
