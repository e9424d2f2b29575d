// The stutter's construction, parameters, preparation, queries and the hand-over of its measure buffers.
#include "effects/stutter/StutterProcessor.h"

#include "effects/stutter/GrainParameters.h"
#include "effects/stutter/GrainTiming.h"
#include "framework/plugin/PluginViews.h"

#include <cmath>

using namespace GrainParameters;

//==== Construction (message thread) ==================================================================
StutterProcessor::StutterProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    // The parameters are added in the order of ParamIndex, whose values getMidiParam is called
    // with; one inserted here needs the same place in the enum.
    addEnabledToggle(*this);
    addAlias(*this, getMixParam());

    addGrainLength(*this, "Grain Length", "Size", 0.3244863, BeatQuantizations::common);
    addGrainLength(*this, "Grain Window", "Window", skewForCentre(1.0f / 256.0f, 0.5f, 1.0f / 16.0f),
                   BeatQuantizations::straight);

    auto& freq = addRanged(*this, "Grain Freq", "Freq", "%", 50.0f, 200.0f);
    freq.setQProps(QuantizePitch, juce::NormalisableRange<float>(-24.0f, 24.0f), 0, true);
    // A value of 0 means unity only in semitones, where rateOf gives exp2(0 / 12) = 1. Read as a
    // percentage it would be clamped to minRate, so the pitch mode is set before the value.
    freq.setPitchQuant(MusicalScales::semis);
    freq.setDefaultValue(0.0f, false);
    // A new instance plays at its own pitch: unity rate, the default a reset returns to.
    freq.setParamValue(0.0f);

    auto& move = addRanged(*this, "Grain Move", "Move", "%", -4.0f, 4.0f);
    move.setQProps(QuantizeBeat, juce::NormalisableRange<float>(-4.0f, 4.0f, 0.0f, 0.25f), 0, true);
    move.setBeatQuant(BeatQuantizations::common);
    move.setUnits("meas");
    move.setParamValue(0.0f);
    move.setDefaultValue(0.0f, false);

    auto& position = addRanged(*this, "Grain Position", "Position", "%", 0.0f, 100.0f);
    position.setParamValue(0.0f);
    position.setDefaultValue(0.0f, false);

    auto& fade = addRanged(*this, "Fade Length", "Fade", "%", 0.0f, 100.0f);
    fade.setParamValue(0.0f);
    fade.setDefaultValue(0.0f, false);

    // The last two parameters are the volumes of the two nodes themselves, so the dry path and the
    // loop are balanced separately.
    addParam(new MidiParam("Thru", thruNode.volume));
    addParam(new MidiParam("Stutters", stutterNode.volume));

    initParams();
    // Every 50 ms the timer frees retired sets and builds a requested one, so a changed measure
    // length can wait about that long before its buffers are even started.
    startTimer(50);
}

StutterProcessor::~StutterProcessor()
{
    // The timer goes first, so that no tick can publish or free a set during the teardown. A set
    // is either pending, in use or retired, and each of the three places is emptied once;
    // shownBuffers only mirrors the one in use and owns nothing.
    stopTimer();
    stopLoadThreads();
    delete pendingBuffers.exchange(nullptr);
    shownBuffers.store(nullptr);
    delete buffers;
    freeRetired();
}

void StutterProcessor::loadScene(juce::ValueTree)
{
    if (auto* move = getMidiParam(grainMoveIndex); move != nullptr && move->getParam() != nullptr)
        move->getParam()->resetToMaxRange();
}

//==== Preparation (audio stopped) ====================================================================
void StutterProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    // The audio thread asks for new buffers itself; here only a request is noted for the timer.
    const int length = currentMeasureLength();
    // The length comes from the shared play head, not from newPlayHead. Without a set in use,
    // whatever length it gives counts as a request.
    if (buffers == nullptr || buffers->measureLength != length)
        requestedLength.store(length);
    InternalPlugin::setPlayHead(newPlayHead);
}

void StutterProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    effectRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    preparedBlock = juce::jmax(1, maximumBlockSize);

    resampler.prepareToPlay((int) effectRate);
    // A twentieth of a second: 2205 samples at 44100 Hz.
    fader.setFadeLength((int) (effectRate / 20.0));

    // No block runs during preparation: the set in use may be replaced directly. An editor may still be
    // reading the old one, so it goes the way of every replaced set, freed by the message thread's timer.
    delete pendingBuffers.exchange(nullptr);
    const int length = currentMeasureLength();
    auto* old = buffers;
    buffers = new StutterMeasureBuffers(length);
    // The new set is shown before the old one is retired: once on the retired list the old set may
    // be freed by the next tick, so shownBuffers must no longer lead to it.
    shownBuffers.store(buffers);
    retire(old);
    buffersReady = true;
    // With the requested and the recorded length equal and nothing pending, serviceMeasureRequest
    // has nothing to build until another length is asked for.
    requestedLength.store(length);
    measureLength.store(length);
    recordLength.store(length);
    grainLength.store(buffers->grain.getNumSamples());

    // One gathered block holds at most the fastest rate's worth of samples, plus its fraction and the
    // interpolation's look-ahead.
    gatherRoom = (int) std::ceil(GrainTiming::maxRate * (float) preparedBlock) + 4;
    // For blocks of 512 samples the room is 16 * 512 + 4 = 8196 samples per channel.
    loopInput.setSize(2, gatherRoom);
    loopInput.clear();
    stutterBuffer.setSize(2, preparedBlock);
    stutterBuffer.clear();

    // Room for one second of rates, or for a whole block if that is longer. The array only grows:
    // preparing at 44100 Hz after 48000 Hz keeps 48000 entries and their old values, so
    // ratesInBlock, not the array's size, is what gets reset.
    const int rates = juce::jmax((int) effectRate, preparedBlock);
    rateArray.ensureStorageAllocated(rates);
    while (rateArray.size() < rates)
        rateArray.add(1.0f);
    ratesInBlock = 0;

    // Ramps of 10 ms for rate and gate and 50 ms for dynamics, 441 and 2205 steps at 44100 Hz. The
    // reset also ends a ramp in progress by jumping to its target.
    rate.reset((int) std::floor(effectRate * 0.01));
    gateGain.reset((int) std::floor(effectRate * 0.01));
    dynamicsGain.reset((int) std::floor(effectRate * 0.05));

    thruNode.prepare();
    stutterNode.prepare();
    thruNode.setPluginName(getNodeName().toString());
    stutterNode.setPluginName(getNodeName().toString());
}

//==== Measure buffers ================================================================================
int StutterProcessor::clampMeasure(int length) const noexcept
{
    // At 44100 Hz the limit is 64 s, or 2822400 samples; the 2^26 cap keeps the conversion to int
    // in range at extreme rates. The lower bound of 2 leaves a new set's grain, length / 2, with
    // at least one sample.
    const double longest = juce::jlimit(2.0, (double) (1 << 26), effectRate * longestMeasureSeconds);
    return juce::jlimit(2, (int) longest, length);
}

int StutterProcessor::currentMeasureLength()
{
    return clampMeasure(MySharedData::measureLengthSamples(effectRate, getSharedPlayHead().getPosition()));
}

void StutterProcessor::publishBuffers(int length)
{
    // The set is allocated and cleared before the exchange, whose release half makes its contents
    // visible to a thread that acquires the pointer. The audio thread therefore never waits for
    // the allocation.
    auto next = std::make_unique<StutterMeasureBuffers>(length);
    // A set published earlier and not yet taken is replaced; the audio thread never held it.
    delete pendingBuffers.exchange(next.release(), std::memory_order_acq_rel);
}

void StutterProcessor::serviceMeasureRequest()
{
    // Retired sets are freed on every call, even when no new length is wanted.
    freeRetired();
    const int wanted = requestedLength.load();
    if (wanted <= 0)
        return;
    // The audio thread may take this set at any moment, but reading its length stays valid: a set
    // it lets go of is only put on the retired list, and that list is emptied on this same thread.
    const auto* pending = pendingBuffers.load(std::memory_order_acquire);
    if (pending != nullptr && pending->measureLength == wanted)
        return;
    // The length in use counts only while nothing is pending. With 88200 in use, 96000 pending and
    // 88200 wanted again, a fresh set of 88200 replaces the outdated one, which would otherwise
    // stay in line to be taken.
    if (pending == nullptr && recordLength.load() == wanted)
        return;
    publishBuffers(wanted);
}

float StutterProcessor::getRecordLevel(int start, int count) const
{
    const auto* set = shownBuffers.load(std::memory_order_acquire);
    if (set == nullptr)
        return 0.0f;
    return GrainTiming::recordLevel(set->record, start, count);
}

// Pushes the set onto a linked list threaded through nextRetired, without a lock, an allocation or
// a delete, so the audio thread can let go of a set in the middle of its work. The set must
// already be out of use, since the next freeRetired deletes it.
void StutterProcessor::retire(StutterMeasureBuffers* set) noexcept
{
    if (set == nullptr)
        return;
    set->nextRetired = retiredBuffers.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into set->nextRetired, so the loop needs no body.
    // The release order pairs with the acquire in freeRetired.
    while (! retiredBuffers.compare_exchange_weak(set->nextRetired, set, std::memory_order_release,
                                                  std::memory_order_relaxed))
    {}
}

void StutterProcessor::freeRetired()
{
    // Taking the whole list in one exchange leaves later pushes to start a new one, so no node is
    // removed while another thread links to it.
    auto* set = retiredBuffers.exchange(nullptr, std::memory_order_acquire);
    while (set != nullptr)
        delete std::exchange(set, set->nextRetired);
}

//==== Parameter changes (any thread) =================================================================
void StutterProcessor::parameterValueChanged(int index, float value)
{
    switch (index)
    {
        case enabledIndex:
            // Only in live mode does the switch act here: on posts a start at the write position,
            // off lets the gate open again, and both reset the read position.
            if (getLiveParam().getParamValue() == 1.0f)
            {
                if (value >= 0.5f)
                    pendingStart.store(writePositionStart);
                else
                    pendingGateRelease.store(true);
                pendingReadReset.store(true);
            }
            break;
        case grainPositionIndex:
        {
            // The measure length is 0 until the first preparation; 1 keeps wrap's divisor positive
            // and the start at 0.
            const int measure = juce::jmax(1, measureLength.load());
            const double v = std::isfinite(value) ? juce::jlimit(0.0, 1.0, (double) value) : 0.0;
            // The value is the normalised 0 .. 1: with a measure of 88200, 0.5 gives 44100, and 1
            // gives 88200, which wraps to 0. There is one slot, so of several changes between two
            // blocks the last one wins.
            pendingStart.store(GrainTiming::wrap((std::int64_t)(v * measure), measure));
            break;
        }
        case fadeLengthIndex: rebuildPending.store(true); break;
        default: break; // the rate is read from "Grain Freq" at every block
    }
}

//==== Queries ========================================================================================
double StutterProcessor::getRelGrainLength() const
{
    return GrainTiming::lengthInSamples(*getMidiParam(grainLengthIndex), juce::jmax(1, measureLength.load()),
                                        effectRate);
}

// A grain of 22050 samples at rate 2 uses up 44100 samples of recording per pass.
double StutterProcessor::getAbsGrainLength() const { return getRelGrainLength() * (double) rateTarget.load(); }

double StutterProcessor::getWinLength() const
{
    return juce::jmax(1.0, GrainTiming::lengthInSamples(*getMidiParam(grainWindowIndex),
                                                        juce::jmax(1, measureLength.load()), effectRate));
}

bool StutterProcessor::isTriggered() const { return getMidiParam(enabledIndex)->getParamValue() != 0.0f; }

int StutterProcessor::wantedGrainLength(float r) const
{
    // A quarter of an 88200 measure at rate 1 wants 22051 samples. A full measure wants 88201,
    // exactly the capacity; at rate 2 it would want 176401 and is cut to 88201, so the grain never
    // outgrows the room its set was built with.
    const double wanted = std::ceil(getRelGrainLength() * (double) r) + 1.0;
    const int capacity = buffers != nullptr ? buffers->getGrainCapacity() : 1;
    return (int) juce::jlimit(1.0, (double) capacity, wanted);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* StutterProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* StutterProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
