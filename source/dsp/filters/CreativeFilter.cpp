/*
 * Runs a left and right pair of interchangeable filter instances, smooths their four parameters
 * and crossfades when the filter model changes. New instances are built on the message thread,
 * published through pendingSet and announced by swapPending; the audio thread takes them in
 * beginBlock and hands the emptied set back through retiredSets, which the message thread frees. A
 * block passes through beginBlock, runChannels and endBlock in that order, and processSeries
 * spreads the same three steps over several filters. Response queries use a separate display
 * instance behind displayMutex, a lock the audio path does not take.
 */
#include "dsp/filters/CreativeFilter.h"

#include "dsp/filters/AnalogModelFilters.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/FormantFilter.h"
#include "dsp/filters/LadderFilters.h"
#include "dsp/filters/MirrorFilters.h"
#include "dsp/filters/MorphingFilters.h"
#include "dsp/filters/ResonatorFilters.h"
#include "dsp/filters/SaturatedStateVariableFilters.h"
#include "dsp/filters/StateVariableFilters.h"

#include <cmath>
#include <utility>

namespace
{
// The absolute bound covers values at or near zero, where the relative one shrinks to nothing. At
// 1000 the relative tolerance is about 0.00012, so a neighbouring float counts as equal but a step
// of 0.001 does not.
bool sameValue(float a, float b) noexcept
{
    const float diff = std::abs(a - b);
    return diff <= 1.1754944e-38f || diff <= 1.1920929e-7f * std::max(std::abs(a), std::abs(b));
}

// Below these steps a moving ramp does not recompute coefficients; the block end lands on the exact values.
constexpr float cutoffThresholdHz = 1.0f, otherThreshold = 0.01f;
} // namespace

//==============================================================================
// Message thread
//==============================================================================
CreativeFilter::CreativeFilter()
{
    left = createTopology(LinearSVFType);
    right = createTopology(LinearSVFType);
    left->channelSide = 0.0f;
    right->channelSide = 1.0f;
    left->setFilterType(Peak);
    right->setFilterType(Peak);

    // Setting current and target together leaves the ramps at rest, so nothing glides before the
    // first real change.
    cutoffSmoother.setCurrentAndTargetValue(1000.0f);
    resonanceSmoother.setCurrentAndTargetValue(0.707f);
    driveSmoother.setCurrentAndTargetValue(1.0f);
    orderSmoother.setCurrentAndTargetValue(1.0f);

    // Responses can be asked for before the first prepare; the display starts at a default rate.
    installDisplay(LinearSVFType, { -1.0f, -1.0f, -1.0f, -1.0f }, -1);
}

CreativeFilter::~CreativeFilter()
{
    // Sets travel between threads as raw pointers, so one that was never taken, or taken and
    // retired, has no other owner left to free it.
    delete pendingSet.exchange(nullptr);
    freeRetiredSets();
}

// Allocates a bare instance with no rate, side or parameters set; buildPrepared adds those when
// the instance is meant to run. The metadata queries use it bare.
std::unique_ptr<FilterTopology> CreativeFilter::createTopology(int type)
{
    switch (type)
    {
        case SaturatedSVFType: return std::make_unique<SaturatedSVF>();
        case SaturatedStageSVFType: return std::make_unique<SaturatedStageSVF>();
        case UnifiedSVFType: return std::make_unique<UnifiedSVF>();
        case OberheimFilterType: return std::make_unique<OberheimFilter>();
        case Korg35FilterType: return std::make_unique<Korg35Filter>();
        case BiquadFilterType: return std::make_unique<BiquadFilter>();
        case SallenKeyFilterType: return std::make_unique<SallenKeyFilter>();
        case MultiPeakFilterType: return std::make_unique<MultiPeakFilter>();
        case CombResonatorType: return std::make_unique<CombResonator>();
        case AdvancedCombType: return std::make_unique<AdvancedComb>();
        case LadderFilterType: return std::make_unique<LadderFilter>();
        case ModernLadderFilterType: return std::make_unique<ModernLadderFilter>();
        case LinearSVFType: return std::make_unique<LinearSVF>();
        case MetamorphFilterType: return std::make_unique<MetamorphFilter>();
        case FormantFilterType: return std::make_unique<FormantFilter>();
        case MirrorSVFType: return std::make_unique<MirrorSVF>();
        case SkewedMirrorType: return std::make_unique<SkewedMirror>();
        case MorphFilterType: return std::make_unique<MorphFilter>();
        // Numbers outside 0 .. 18 (a damaged scene) run as the clean cascade.
        default: return std::make_unique<CleanSVF>();
    }
}

// Builds an instance that can process at once, with the current targets already in it, so the
// audio thread has nothing to allocate at the swap.
std::unique_ptr<FilterTopology> CreativeFilter::buildPrepared(int type, float side) const
{
    auto t = createTopology(type);
    // The largest block is read back from the work buffer, so prepare must size that buffer before
    // it builds anything through here.
    t->prepare({ sampleRate, (juce::uint32) crossfadeBuffer.getNumSamples(), 2 });
    t->reset();
    t->channelSide = side;
    t->setFilterType((FilterType) filterTypeTarget.load());
    // The full update is requested before the parameters are handed over, the same order as
    // wherever this class uses both calls.
    t->forceFullUpdate();
    const auto p = targets();
    t->setFilterParams(p.cutoff, p.resonance, p.drive, p.order);
    return t;
}

// The rate and the work buffer are set first because installDisplay and the ramp lengths below
// depend on them. Waiting instances are brought to the new rate, a running fade is dropped and the
// ramps start at their targets.
void CreativeFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    freeRetiredSets();

    const auto blockSize = (int) std::max(spec.maximumBlockSize, (juce::uint32) 1);
    // Two channels at the least, since a stereo fade takes write pointers to channels 0 and 1
    // whatever the spec announced.
    const auto channels = (int) std::max(spec.numChannels, (juce::uint32) 2);
    if (crossfadeBuffer.getNumChannels() != channels || crossfadeBuffer.getNumSamples() != blockSize)
        crossfadeBuffer.setSize(channels, blockSize);
    crossfadeBuffer.clear();

    appliedFilterType = filterTypeTarget.load();
    for (auto* t : { left.get(), right.get() })
    {
        t->setFilterType((FilterType) appliedFilterType);
        t->prepare(spec);
    }

    // Instances still waiting for the audio thread must run at the new rate too.
    int displayType = currentType.load();
    // Taking the pointer out makes this thread the sole owner while it prepares the set; it goes
    // back in only when both sides are ready.
    if (auto* pending = pendingSet.exchange(nullptr))
    {
        pending->left->prepare(spec);
        pending->right->prepare(spec);
        displayType = pending->type;
        pendingSet.store(pending);
    }

    // Rebuilding the display costs an allocation, so it happens only when the rate really moved.
    if (std::abs(displaySampleRate.load() - sampleRate) > 0.5)
        installDisplay(displayType, { -1.0f, -1.0f, -1.0f, -1.0f }, -1);

    // The outgoing pair is not prepared here, so the fade is ended to keep it from running on at
    // the old rate.
    fadeFrame = fadeFrames = 0;
    previousType = currentType.load();

    const auto rampSteps = [this](double seconds) { return (int) std::floor(sampleRate * seconds); };
    // Lengths are whole samples, rounded down: 5 ms at 44100 Hz is 220.5, so 220 steps. Drive and
    // order glide ten times as long as cutoff and resonance.
    cutoffSmoother.reset(rampSteps(0.005));
    resonanceSmoother.reset(rampSteps(0.005));
    driveSmoother.reset(rampSteps(0.05));
    orderSmoother.reset(rampSteps(0.05));
    // pullTargets consumes this request at once and puts the ramps on their targets instead of
    // gliding there from older values.
    jumpRequested.store(true);
    pullTargets();
    applyToInstances(currentValues(), true);
    for (auto& steps : remainingSteps)
        steps.store(0);
}

// Clears the signal memory of the active pair only; ramps, a running fade and the outgoing pair
// carry on.
void CreativeFilter::reset()
{
    left->reset();
    right->reset();
}

// Only records the number. The instances change when switchTopology also builds a set and raises
// swapPending.
void CreativeFilter::setTopology(int type)
{
    if (type > 18)
        return;
    pendingType.store(type);
}

// Does the allocating half of a switch. The set belongs to whichever thread takes its pointer out
// of the atomic, so it must not be touched here after the exchange.
void CreativeFilter::prepareSwap(int type)
{
    auto* incoming = new TopologySet();
    incoming->type = type;
    incoming->left = buildPrepared(type, 0.0f);
    incoming->right = buildPrepared(type, 1.0f);

    // A request the audio thread has not taken yet is replaced by this newer one.
    delete pendingSet.exchange(incoming);
    freeRetiredSets();

    installDisplay(type, targets(), filterTypeTarget.load());
}

// The last two arguments say what the new instance is recorded as holding. Passing -1 for the
// cutoff forces the next refreshDisplay to hand over the targets again, because setCutoff never
// stores a value below 20.
void CreativeFilter::installDisplay(int type, Params appliedParams, int filterTypeApplied)
{
    // Built before the lock and freed after it, so a response query waits only for the exchange. The old
    // instance outlives the guard because it is declared first.
    auto fresh = buildPrepared(type, 0.0f);
    std::unique_ptr<FilterTopology> replaced;
    const std::lock_guard<std::mutex> lock(displayMutex);
    replaced = std::exchange(display, std::move(fresh));
    displaySampleRate.store(sampleRate);
    displayParams = appliedParams;
    displayFilterType = filterTypeApplied;
}

void CreativeFilter::switchTopology(int type)
{
    if (type > 18)
        return;
    setTopology(type);
    prepareSwap(type);
    // Raised last and with release order, so a block that sees this flag also finds the recorded
    // type and the finished set.
    swapPending.store(true, std::memory_order_release);
    responseDirty.store(true);
}

void CreativeFilter::freeRetiredSets()
{
    // Detaching the whole list in one step makes it private to this thread; acquire pairs with the
    // release in retire, so the links are complete before they are followed. The loop then moves
    // on to the next node before deleting the current one.
    auto* retired = retiredSets.exchange(nullptr, std::memory_order_acquire);
    while (retired != nullptr)
        delete std::exchange(retired, retired->next);
}

// While a switch waits for the audio thread this already answers with the requested type, so names
// and metadata follow the choice even when no audio is running.
int CreativeFilter::getTopologyInForce() const noexcept
{
    return swapPending.load(std::memory_order_acquire) ? pendingType.load() : currentType.load();
}

// Each query builds a throwaway instance just to ask it, which allocates, so this must stay off
// the audio thread.
CreativeFilter::ParamMeta CreativeFilter::getParamMetaForType(int index, int topologyType, int filterType)
{
    return createTopology(topologyType)->getParamMeta(index, filterType);
}

CreativeFilter::ParamMeta CreativeFilter::getParamMeta(int index) const
{
    return getParamMetaForType(index, getTopologyInForce(), filterTypeTarget.load());
}

juce::String CreativeFilter::getParamName(int index) const { return getParamMeta(index).name; }

bool CreativeFilter::activeSupportsMorphTypes() const
{
    return createTopology(getTopologyInForce())->supportsMorphTypes();
}

// The four loads are separate, so a setter running in between can give a mix of old and new
// values; a later call picks up the rest.
CreativeFilter::Params CreativeFilter::targets() const noexcept
{
    return { cutoffTarget.load(), resonanceTarget.load(), driveTarget.load(), orderTarget.load() };
}

// The caller must hold displayMutex. Bringing the display up to date only when someone asks lets
// the setters store an atomic and leave this instance alone.
void CreativeFilter::refreshDisplay() const
{
    const auto p = targets();
    const auto type = filterTypeTarget.load();
    // Exact comparison is enough here: the recorded values are copies of earlier targets, and any
    // difference only costs one more update.
    if (type == displayFilterType && p.cutoff == displayParams.cutoff && p.resonance == displayParams.resonance
        && p.drive == displayParams.drive && p.order == displayParams.order)
        return;

    if (type != displayFilterType)
        display->setFilterType((FilterType) type);
    display->forceFullUpdate();
    display->setFilterParams(p.cutoff, p.resonance, p.drive, p.order);
    displayParams = p;
    displayFilterType = type;
}

float CreativeFilter::getMagnitudeForFrequency(float frequency, float rate) const
{
    const std::lock_guard<std::mutex> lock(displayMutex);
    refreshDisplay();
    return display->getMagnitudeForFrequency(frequency, rate);
}

// Shows the given values without recording them in displayParams, so they stay until a target or
// the filter type changes or the display is replaced. The refresh comes first because a pending
// target change would otherwise overwrite them at the next query.
void CreativeFilter::updateDisplayFilters(float cutoff, float resonance, float drive, float order)
{
    const std::lock_guard<std::mutex> lock(displayMutex);
    refreshDisplay();
    display->forceFullUpdate();
    display->setFilterParams(cutoff, resonance, drive, order);
}

//==============================================================================
// Any thread
//==============================================================================
void CreativeFilter::setCutoff(float hz)
{
    // A value that is no number is dropped and the former target stands; finite ones are clamped,
    // so 5 Hz becomes 20 Hz.
    if (std::isfinite(hz))
        cutoffTarget.store(juce::jlimit(20.0f, 20000.0f, hz));
}

// Unlike the cutoff this is not clamped, as the useful range differs between topologies;
// BiquadFilter, for one, limits its own q to 0.01 .. 10.
void CreativeFilter::setResonance(float value)
{
    if (std::isfinite(value))
        resonanceTarget.store(value);
}

void CreativeFilter::setDrive(float value)
{
    if (std::isfinite(value))
        driveTarget.store(value);
}

void CreativeFilter::setOrder(float value)
{
    if (std::isfinite(value))
        orderTarget.store(value);
    responseDirty.store(true);
}

void CreativeFilter::setFilterType(FilterType type) { filterTypeTarget.store(type); }

// Read only when a swap begins, so a fade already running keeps its length. The floor of 1 ms is
// 44 frames at 44100 Hz.
void CreativeFilter::setFadeTime(float seconds)
{
    if (std::isfinite(seconds))
        fadeTime.store(std::max(seconds, 0.001f));
}

void CreativeFilter::jumpRampsToTargets() { jumpRequested.store(true); }

// Parameters count 0 cutoff, 1 resonance, 2 drive, 3 order, and other indices are clamped to the
// nearest. The figure is the one published at the end of the last block, not a live reading of the
// ramp.
int CreativeFilter::getRemainingRampSteps(int parameter) const noexcept
{
    return remainingSteps[juce::jlimit(0, 3, parameter)].load(std::memory_order_relaxed);
}

bool CreativeFilter::isSmoothing() const noexcept
{
    for (auto& steps : remainingSteps)
        if (steps.load(std::memory_order_relaxed) > 0)
            return true;
    return false;
}

float CreativeFilter::getTarget(int parameter) const noexcept
{
    const std::atomic<float>* t[] = { &cutoffTarget, &resonanceTarget, &driveTarget, &orderTarget };
    return t[juce::jlimit(0, 3, parameter)]->load();
}

// With no fade both counters can be 0, so the comparison also keeps the division from 0 / 0. At
// frame 100 of 400 the position is 0.25.
float CreativeFilter::getFadePosition() const noexcept
{
    return fadeFrame >= fadeFrames ? 1.0f : (float) fadeFrame / (float) fadeFrames;
}

//==============================================================================
// Audio thread
//==============================================================================
void CreativeFilter::setAudioModBuffers(const float* cutoff, const float* resonance, const float* drive,
                                        const float* order, int numSamples)
{
    // The buffers are borrowed, not copied, so they must stay valid until the block is done. They
    // serve one block, as endBlock drops them; a null entry leaves that parameter to its ramp.
    modBuffers[0] = cutoff;
    modBuffers[1] = resonance;
    modBuffers[2] = drive;
    modBuffers[3] = order;
    modBufferLength = std::max(numSamples, 0);
}

// Pushes the set onto a lock-free list, so the audio thread never frees memory.
void CreativeFilter::retire(TopologySet* emptied)
{
    emptied->next = retiredSets.load(std::memory_order_relaxed);
    // A failed exchange writes the present head into emptied->next, which is why the loop needs no
    // body. As freeRetiredSets takes the whole list rather than single nodes, the head cannot be
    // popped and reused under this push.
    while (! retiredSets.compare_exchange_weak(emptied->next, emptied, std::memory_order_release,
                                               std::memory_order_relaxed))
    {}
}

void CreativeFilter::performTopologySwap(TopologySet& incoming)
{
    previousType = currentType.load();
    currentType.store(incoming.type);

    // The active instances fade out; whatever was still fading out leaves with the emptied set.
    std::swap(left, incoming.left);
    // With A active, B still fading and C incoming, the first swap gives left = C and incoming =
    // A; this one gives outgoing = A and incoming = B. In the opposite order C would end up as the
    // outgoing instance.
    std::swap(outgoingLeft, incoming.left);
    std::swap(right, incoming.right);
    std::swap(outgoingRight, incoming.right);

    // The filter type and the ramps may have moved since the set was built. The new pair takes the
    // ramps' present positions, not the targets, so it starts where the old pair stands.
    appliedFilterType = filterTypeTarget.load();
    left->setFilterType((FilterType) appliedFilterType);
    right->setFilterType((FilterType) appliedFilterType);
    applyToInstances(currentValues(), true);

    const auto frames = (int) std::lround(sampleRate * (double) fadeTime.load());
    // At least one frame, because fadeChunk divides by this count. A 10 ms fade at 48000 Hz takes
    // 480 frames.
    fadeFrames = std::max(frames, 1);
    fadeFrame = 0;
    responseDirty.store(true);
}

// The swap comes before the targets are pulled, so a new filter type or a jump reaches the pair
// that will run this block.
void CreativeFilter::beginBlock()
{
    // The flag can be up with no set behind it: if a second request replaces the set while the
    // first flag still stands, a block may take the newer set, and the second flag then finds
    // null. Nothing is left to do in that case.
    if (swapPending.exchange(false))
        if (auto* incoming = pendingSet.exchange(nullptr, std::memory_order_acq_rel))
        {
            performTopologySwap(*incoming);
            retire(incoming);
        }

    pullTargets();
}

void CreativeFilter::pullTargets()
{
    const bool jump = jumpRequested.exchange(false);
    const auto p = targets();
    Ramp* ramps[] = { &cutoffSmoother, &resonanceSmoother, &driveSmoother, &orderSmoother };
    const float values[] = { p.cutoff, p.resonance, p.drive, p.order };

    for (size_t i = 0; i < 4; ++i)
    {
        // A jump moves the current value too. Otherwise a ramp gets a target only when it differs
        // from the one it already has, so a glide under way is not disturbed by each block.
        if (jump)
            ramps[i]->setCurrentAndTargetValue(values[i]);
        else if (! sameValue(values[i], ramps[i]->getTargetValue()))
            ramps[i]->setTargetValue(values[i]);
    }

    const auto type = filterTypeTarget.load();
    if (type != appliedFilterType)
    {
        appliedFilterType = type;
        left->setFilterType((FilterType) type);
        right->setFilterType((FilterType) type);
        applyToInstances(currentValues(), true);
    }
    else if (jump)
    {
        // Jumped ramps do not move, so no sample would hand the new values to the instances: they would
        // run on with whatever they held before (a loaded state heard with the settings it replaced).
        applyToInstances(currentValues(), true);
    }
    // Noted after the new targets are in, so endBlock can also recognise a ramp that both starts
    // and finishes within this block.
    rampsMovingAtBlockStart = cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing()
                              || driveSmoother.isSmoothing() || orderSmoother.isSmoothing();
}

CreativeFilter::Params CreativeFilter::currentValues() const noexcept
{
    return { cutoffSmoother.getCurrentValue(), resonanceSmoother.getCurrentValue(), driveSmoother.getCurrentValue(),
             orderSmoother.getCurrentValue() };
}

// Only the active pair is updated; the outgoing pair fades out with the parameters it last held.
void CreativeFilter::applyToInstances(const Params& p, bool full)
{
    for (auto* t : { left.get(), right.get() })
    {
        if (full)
            t->forceFullUpdate();
        t->setFilterParams(p.cutoff, p.resonance, p.drive, p.order);
    }
    // runFilter measures its thresholds from these values, so they must match what the instances
    // were really given.
    lastApplied = p;
}

void CreativeFilter::updateAllParameters() { applyToInstances(currentValues(), false); }

void CreativeFilter::process(const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto& block = context.getOutputBlock();
    const auto n = (int) block.getNumSamples();
    // endBlock does not run for an empty block, so the modulation pointers are dropped here;
    // otherwise the next block would read buffers meant for this one. A waiting swap stays queued.
    if (block.getNumChannels() == 0 || n == 0)
    {
        setAudioModBuffers(nullptr, nullptr, nullptr, nullptr, 0);
        return;
    }
    processChannels(block.getChannelPointer(0), block.getNumChannels() > 1 ? block.getChannelPointer(1) : nullptr, n);
}

void CreativeFilter::processMono(float* samples, int numSamples)
{
    if (samples == nullptr || numSamples <= 0)
    {
        setAudioModBuffers(nullptr, nullptr, nullptr, nullptr, 0);
        return;
    }
    processChannels(samples, nullptr, numSamples);
}

// Gives each filter the same begin, run and end steps as processing it alone, but lets
// neighbouring steady clean filters share one loop. Begin runs for all of them first, since
// seriesTwins must see the swaps and targets of this block.
void CreativeFilter::processSeries(CreativeFilter* const* filters, int count, float* l, float* r, int numSamples)
{
    if (l == nullptr || numSamples <= 0)
    {
        for (int k = 0; k < count; ++k)
            filters[k]->setAudioModBuffers(nullptr, nullptr, nullptr, nullptr, 0);
        return;
    }
    if (r == nullptr)
    {
        for (int k = 0; k < count; ++k)
            filters[k]->processChannels(l, nullptr, numSamples);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    for (int k = 0; k < count; ++k)
        filters[k]->beginBlock();
    // Say filters 0 and 1 qualify, 2 is fading and 3 qualifies: 0 and 1 run together, 2 runs
    // alone, and 3 also runs alone because its run is only one long. The order in the chain is
    // kept throughout.
    for (int k = 0; k < count;)
    {
        CleanSVF* lefts[CleanSVF::maxSeries];
        CleanSVF* rights[CleanSVF::maxSeries];
        int run = 0;
        while (k + run < count && run < CleanSVF::maxSeries && filters[k + run]->seriesTwins(lefts[run], rights[run]))
            ++run;
        // A run of zero still has to be processed, and a single filter gains nothing from the
        // shared loop.
        if (run < 2)
        {
            filters[k++]->runChannels(l, r, numSamples);
            continue;
        }
        CleanSVF::processSeriesPair(lefts, rights, run, l, r, numSamples);
        // These filters skipped runChannels, which would have cleared the count that endBlock
        // reads.
        for (int j = 0; j < run; ++j)
            filters[k + j]->modSamplesUsed = 0;
        k += run;
    }
    for (int k = 0; k < count; ++k)
        filters[k]->endBlock();
}

// The shared loop reads the coefficients once per block, so a filter qualifies only when no fade,
// modulation or ramp can change them midway. Both sides must be series members. On false the two
// pointers mean nothing.
bool CreativeFilter::seriesTwins(CleanSVF*& l, CleanSVF*& r) const noexcept
{
    if (isFading() || modBuffers[0] != nullptr || modBuffers[1] != nullptr || modBuffers[2] != nullptr
        || modBuffers[3] != nullptr || cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing()
        || driveSmoother.isSmoothing() || orderSmoother.isSmoothing())
        return false;
    l = CleanSVF::seriesMember(left.get());
    r = CleanSVF::seriesMember(right.get());
    return l != nullptr && r != nullptr;
}

void CreativeFilter::processChannels(float* l, float* r, int numSamples)
{
    const juce::ScopedNoDenormals noDenormals;
    beginBlock();
    runChannels(l, r, numSamples);
    endBlock();
}

// Splits the block into a fading part, in chunks, and a remainder that runs the active pair alone.
void CreativeFilter::runChannels(float* l, float* r, int numSamples)
{
    modSamplesUsed = 0;

    int done = 0;
    while (done < numSamples && isFading())
    {
        // The outgoing pair runs on a copy of the input; the work memory bounds the chunk, not the block.
        const int workLength = r != nullptr ? crossfadeBuffer.getNumSamples() : monoWorkLength;
        // With a block of 512, work memory for 512 and 100 fade frames left, the first chunk is
        // 100 and the other 412 samples run without the outgoing pair. A block longer than the
        // work memory just takes more chunks.
        const int count = std::min({ numSamples - done, workLength, fadeFrames - fadeFrame });
        float* oldL = r != nullptr ? crossfadeBuffer.getWritePointer(0) : monoWork.data();
        float* oldR = r != nullptr ? crossfadeBuffer.getWritePointer(1) : nullptr;

        // The copy has to come first, since runFilter overwrites the input in place.
        juce::FloatVectorOperations::copy(oldL, l + done, count);
        if (r != nullptr)
            juce::FloatVectorOperations::copy(oldR, r + done, count);

        if (r != nullptr)
            runFilter<true>(l, r, done, count);
        else
            runFilter<false>(l, nullptr, done, count);
        fadeChunk(l + done, r != nullptr ? r + done : nullptr, count, oldL, oldR);
        done += count;
    }

    if (done < numSamples)
    {
        if (r != nullptr)
            runFilter<true>(l, r, done, numSamples - done);
        else
            runFilter<false>(l, nullptr, done, numSamples - done);
    }
}

namespace
{
// The per-sample form of FilterTopology::processBlock, for samples whose parameters move.
inline float guarded(FilterTopology& t, float x) noexcept
{
    t.processBlock(&x, 1);
    return x;
}
} // namespace

// start is a position in the whole block, not in the chunk, so the modulation buffers line up
// across fade chunks.
template <bool stereo>
void CreativeFilter::runFilter(float* l, float* r, int start, int count)
{
    // Modulation counts only while its buffer reaches past start. With 64 modulation values in a
    // block of 256, a chunk starting at 64 or later is unmodulated.
    const bool modulated = modBufferLength > start
                           && (modBuffers[0] != nullptr || modBuffers[1] != nullptr || modBuffers[2] != nullptr
                               || modBuffers[3] != nullptr);
    if (! modulated
        && ! (cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing() || driveSmoother.isSmoothing()
              || orderSmoother.isSmoothing()))
    {
        // Nothing moves: whole runs through each instance.
        if constexpr (stereo)
            left->processBlockPair(*right, l + start, r + start, count);
        else
            left->processBlock(l + start, count);
        return;
    }

    Ramp* ramps[] = { &cutoffSmoother, &resonanceSmoother, &driveSmoother, &orderSmoother };
    auto& leftTopology = *left;
    auto& rightTopology = *right;

    for (int i = start; i < start + count; ++i)
    {
        float v[4];
        for (size_t p = 0; p < 4; ++p)
        {
            const float* mod = modBuffers[p];
            // A modulated parameter does not advance its ramp, which endBlock makes up for. A
            // modulation value that is no number falls back to the ramp's present value, and past
            // the buffer's end the ramp takes over.
            if (mod != nullptr && i < modBufferLength)
                v[p] = std::isfinite(mod[i]) ? mod[i] : ramps[p]->getCurrentValue();
            else
                v[p] = ramps[p]->getNextValue();
        }

        // Differences are taken from the last applied values, not the previous sample, so slow
        // movement adds up: a cutoff rising 0.3 Hz per sample is applied on the fourth, at 1.2 Hz.
        if (std::abs(v[0] - lastApplied.cutoff) > cutoffThresholdHz
            || std::abs(v[1] - lastApplied.resonance) > otherThreshold
            || std::abs(v[2] - lastApplied.drive) > otherThreshold
            || std::abs(v[3] - lastApplied.order) > otherThreshold)
        {
            lastApplied = { v[0], v[1], v[2], v[3] };
            leftTopology.setFilterParams(v[0], v[1], v[2], v[3]);
            if constexpr (stereo)
                rightTopology.setFilterParams(v[0], v[1], v[2], v[3]);
        }

        l[i] = guarded(leftTopology, l[i]);
        if constexpr (stereo)
            r[i] = guarded(rightTopology, r[i]);
    }
    // Counts the samples covered by modulation from the block's start, over all chunks: 64 values
    // in a block of 256 give 64.
    modSamplesUsed = std::max(modSamplesUsed, std::min(start + count, modBufferLength));
}

// Expects the new pair's output in l and r and the untouched input in oldL and oldR, which it
// overwrites with the outgoing pair's output before blending.
void CreativeFilter::fadeChunk(float* l, float* r, int count, float* oldL, float* oldR)
{
    if (r != nullptr)
        outgoingLeft->processBlockPair(*outgoingRight, oldL, oldR, count);
    else
        outgoingLeft->processBlock(oldL, count);

    // One gain per frame for both channels, so the stereo image does not wobble through the fade.
    const float step = 1.0f / (float) fadeFrames;
    for (int i = 0; i < count; ++i)
    {
        // Over four frames the new pair's share is 0, 0.25, 0.5 and 0.75; full weight arrives with
        // the first sample after the fade, so there is no doubled step at the end.
        const float a = (float) (fadeFrame + i) * step;
        l[i] = oldL[i] + (l[i] - oldL[i]) * a;
        if (r != nullptr)
            r[i] = oldR[i] + (r[i] - oldR[i]) * a;
    }
    fadeFrame += count;
    if (! isFading())
        previousType = currentType.load();
}

void CreativeFilter::endBlock()
{
    bool modulated = false;
    Ramp* ramps[] = { &cutoffSmoother, &resonanceSmoother, &driveSmoother, &orderSmoother };
    for (size_t p = 0; p < 4; ++p)
        if (modBuffers[p] != nullptr)
        {
            // Moves the ramp on by the samples it stood still for. In a block of 256 with 64
            // modulated samples, 192 steps were taken in the loop and 64 are skipped here, so the
            // ramp keeps time with the audio.
            ramps[p]->skip(modSamplesUsed);
            modulated = true;
        }

    // A ramp that ended, or modulation, leaves the instances away from the exact values; land on them, with the
    // slope and spread work, so a slope change never waits for the next slow update.
    const bool rampEnded = rampsMovingAtBlockStart
                           && ! (cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing()
                                 || driveSmoother.isSmoothing() || orderSmoother.isSmoothing());
    // Steps within the thresholds were never applied, so a finished cutoff ramp could otherwise
    // rest up to 1 Hz from its target.
    if (modulated || rampEnded)
        applyToInstances(currentValues(), true);

    // Each counter is a reading of its own with no other data depending on it, so relaxed order is
    // enough for the threads that poll them.
    for (size_t p = 0; p < 4; ++p)
        remainingSteps[p].store(ramps[p]->getRemainingSteps(), std::memory_order_relaxed);
    responseDirty.store(true);
    setAudioModBuffers(nullptr, nullptr, nullptr, nullptr, 0);
}
