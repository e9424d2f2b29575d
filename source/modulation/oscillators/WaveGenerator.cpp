/*
 * Answers reads of a periodic wave at a given phase, draws pictures of it and passes audio blocks
 * to the unison oscillator. A read takes the table row picked by the skew, at a level picked by
 * the overtone depth, and falls back to a formula while no ready grid is at hand. Value reads and
 * snapshots look a grid up for themselves or are given one, while the audio path caches one in
 * grid and gridType and hands it to the oscillator. prepareVoices has to come before getNextBlock,
 * since it sizes the oscillator and reserves the voice states. Rendering a block also writes its
 * morph and sync ratio back into the skew and tone offset, so later reads and pictures follow what
 * is played.
 */
#include "modulation/oscillators/WaveGenerator.h"

#include "modulation/oscillators/BlepTable.h"

// These strings are the property keys of saved scenes: a renamed key makes loadScene miss the
// stored value and use its fallback.
const juce::Identifier WaveGenerator::waveTypeId { "waveType" };
const juce::Identifier WaveGenerator::volumeId { "volume" };
const juce::Identifier WaveGenerator::panId { "pan" };
const juce::Identifier WaveGenerator::skewId { "skew" };
const juce::Identifier WaveGenerator::blepOvertoneDepthId { "blepOvertoneDepth" };
const juce::Identifier WaveGenerator::phaseAngleTargetId { "phaseAngleTarget" };
const juce::Identifier WaveGenerator::stereoId { "stereo" };
const juce::Identifier WaveGenerator::hardSyncId { "hardSync" };
const juce::Identifier WaveGenerator::toneOffsetId { "toneOffset" };

namespace
{
// Capacity held from construction on, so that changing the voice count in getNextBlock stays
// within memory already reserved.
constexpr int reservedVoices = 16;

// Equal within float epsilon relative to the larger magnitude, or within the smallest normal float.
bool nearlyEqual(float a, float b) noexcept
{
    // Infinity minus infinity is NaN, which would fail the tests below, so equal infinities are
    // matched here; NaN equals nothing.
    if (! std::isfinite(a) || ! std::isfinite(b))
        return a == b;
    const float difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

int rowForSkew(float skew, int rows)
{
    return juce::jlimit(0, rows - 1, (int) ((skew + 1.0f) * 0.5f * (float) (rows - 1)));
}
} // namespace

//==============================================================================
void WaveGenerator::LinearSmoother::setTarget(float newTarget) noexcept
{
    target = newTarget;
    if (rampLength > 0)
    {
        // A new target restarts the full ramp from the present value, even in the middle of an
        // earlier ramp. From 0 to 1 with a length of 4 the step is 0.25.
        countdown = rampLength;
        step = (target - current) / (float) rampLength;
    }
    else
    {
        snapToTarget();
    }
}

float WaveGenerator::LinearSmoother::getNext() noexcept
{
    // At rest the target is returned and current is left as it is, so a target written directly
    // into the field takes effect at once, without a ramp.
    if (countdown <= 0)
        return target;
    --countdown;
    // The last step lands on the target itself, so rounding errors summed over the ramp don't
    // remain.
    current = countdown == 0 ? target : current + step;
    return current;
}

//==============================================================================
// Message thread

WaveGenerator::WaveGenerator()
    : manager(WavetableManager::getInstance()), oscillator(std::make_unique<UnifiedOscillator>())
{
    voiceStates.reserve(reservedVoices);
}

WaveGenerator::~WaveGenerator()
{
    // Weak references to this object turn null before any member is torn down. The grid and the
    // oscillator, which shares it, are then released ahead of the manager.
    masterReference.clear();
    grid.reset();
    voiceStates.clear();
    oscillator.reset();
    manager.reset();
}

void WaveGenerator::prepareToPlay(float newSampleRate)
{
    prepared = true;
    sampleRate = newSampleRate;
    // Ramps last 50 ms for the phase and 100 ms for the frequency multiplier: 2400 and 4800
    // samples at 48 kHz. Both are then snapped, as a running ramp's step and countdown belong to
    // the old length.
    phaseSmoother.rampLength = (int) std::floor(newSampleRate * 0.05f);
    frequencyMultiplier.rampLength = (int) std::floor(newSampleRate * 0.1f);
    phaseSmoother.snapToTarget();
    frequencyMultiplier.snapToTarget();
}

void WaveGenerator::prepareVoices(int maxBlockSize, int maxVoices)
{
    oscillator->prepare(maxBlockSize, maxVoices);
    voiceStates.reserve((size_t) std::max(maxVoices, reservedVoices));
}

void WaveGenerator::setCurrentFreq(float newAngleDelta)
{
    angleDelta.store(newAngleDelta, std::memory_order_relaxed);
    // Uses the multiplier's value at the time of the call; a ramp that moves on later doesn't
    // update the effective delta by itself.
    effectiveDelta.store(frequencyMultiplier.current * newAngleDelta, std::memory_order_relaxed);
}

void WaveGenerator::setToneOffset(float semitones) noexcept
{
    toneOffset = semitones;
    // The ratio is kept beside the semitones so that readers need no exponential: 12 semitones
    // give 2, -12 give 0.5. saveScene derives the stored offset from this ratio.
    toneRatio = std::exp2(semitones / 12.0f);
}

void WaveGenerator::setBlepOvertoneDepth(float depth)
{
    blepOvertoneDepth = depth;
    triggerRefresh();
}

void WaveGenerator::triggerRefresh()
{
    if (manager != nullptr)
        manager->loadAlgorithmicWave(waveType);
    sendChangeMessage();
}

void WaveGenerator::clear()
{
    // Ends a running phase ramp at its target, so the displayed phase and the smoother agree.
    phaseSmoother.snapToTarget();
    displayPhase = phaseSmoother.target;
}

void WaveGenerator::loadScene(juce::ValueTree scene)
{
    // A missing volume, pan or phase target keeps its present value, while the other properties
    // fall back to fixed defaults.
    waveType = scene.getProperty(waveTypeId, 0);
    volume = scene.getProperty(volumeId, volume);
    pan = scene.getProperty(panId, pan);
    skew = juce::jlimit(-1.0f, 1.0f, (float) scene.getProperty(skewId, 0.0f));
    blepOvertoneDepth = scene.getProperty(blepOvertoneDepthId, 50.0f);

    const float phaseTarget = scene.getProperty(phaseAngleTargetId, phaseSmoother.target);
    // setTarget would restart the ramp, so a scene holding the same target leaves a running one
    // alone. A target that isn't finite is ignored, since it would spoil every later step.
    if (std::isfinite(phaseTarget) && ! nearlyEqual(phaseTarget, phaseSmoother.target))
        phaseSmoother.setTarget(phaseTarget);

    stereo = scene.getProperty(stereoId, false);
    hardSync = true; // the stored flag is written for the record only

    const float offset = scene.getProperty(toneOffsetId, 0.0f);
    setToneOffset(std::isfinite(offset) ? offset : 0.0f);

    if (manager != nullptr)
        manager->loadAlgorithmicWave(waveType);
    sendChangeMessage();
}

void WaveGenerator::saveScene(juce::ValueTree scene) const
{
    scene.setProperty(waveTypeId, waveType, nullptr);
    scene.setProperty(volumeId, volume, nullptr);
    scene.setProperty(panId, pan, nullptr);
    scene.setProperty(skewId, skew, nullptr);
    scene.setProperty(blepOvertoneDepthId, getBlepOvertoneDepth(), nullptr);
    scene.setProperty(phaseAngleTargetId, phaseSmoother.target, nullptr);
    scene.setProperty(stereoId, stereo, nullptr);
    scene.setProperty(hardSyncId, hardSync, nullptr);
    scene.setProperty(toneOffsetId, 12.0f * std::log2(toneRatio), nullptr);
}

//==============================================================================
// Table reads: any thread

std::shared_ptr<WavetableGrid> WaveGenerator::getGridForCurrentWaveType()
{
    fetchGridIfTypeChanged();
    return grid;
}

void WaveGenerator::fetchGridIfTypeChanged()
{
    // A placeholder is asked for again until the rendered grid replaces it in the manager.
    const bool haveFinalGrid = grid != nullptr && grid->ready;
    // Returns early only when the cached grid is both final and of the current type; a null or
    // placeholder grid is looked up again on the next call.
    if ((gridType == waveType && haveFinalGrid) || manager == nullptr)
        return;
    // Audio thread too: the lookup takes no lock.
    const int type = waveType;
    // The lookup and gridType use the same copy of the type. If the wave type changes in between,
    // gridType no longer matches and the next call fetches again.
    grid = manager->getAlgorithmicGrid(type);
    gridType = type;
    oscillator->setGrid(grid);
}

std::shared_ptr<WavetableGrid> WaveGenerator::findGrid() const
{
    // Leaves the cached grid and the oscillator untouched, unlike fetchGridIfTypeChanged. The
    // result may still be a placeholder, so readers test its ready flag.
    return manager != nullptr ? manager->getGrid(WavetableManager::getAlgorithmicName(waveType)) : nullptr;
}

float WaveGenerator::getValueAt(float phase, float pitchRatio)
{
    // The local shared pointer keeps the grid alive for the whole read, even if the manager
    // replaces it meanwhile.
    const auto current = findGrid();
    return getValueAt(current.get(), phase, pitchRatio);
}

float WaveGenerator::skewAngle(float x) const noexcept
{
    // With no skew the angle comes back as given, not wrapped; otherwise the result lies within
    // one turn.
    return skew != 0.0f ? WaveMath::wrapAngle(x + skew * std::cos(x)) : x;
}

float WaveGenerator::getValueAt(const WavetableGrid* table, float phase, float pitchRatio) const
{
    if (table != nullptr && table->ready && table->samples > 0 && table->rows > 0)
    {
        // The grid's rows already hold the skew's warp: the phase is read as it is.
        const float x = phase >= 0.0f && phase < WaveMath::twoPi ? phase : WaveMath::modAngle(phase);
        const int n = table->samples;
        const int row = rowForSkew(skew, table->rows);
        const float octaves = pitchRatio > 1.0f ? std::log2(pitchRatio) : 0.0f;
        // Every octave above the base pitch lowers the level by two. Depth 50 gives level 5 at
        // ratio 1 and 5 - 4 = 1 at ratio 4; at ratio 8 the result is -1, which is clamped to 0.
        // Ratios of 1 or less don't shift it.
        const int level = juce::jlimit(0, WavetableGrid::numLevels - 1,
                                       (int) (blepOvertoneDepth * 10.0f / 100.0f - 2.0f * octaves));
        const float* samples = table->getRow(level, row);
        const float position = x / WaveMath::twoPi * (float) n;
        const auto i = (uint32_t) position;
        const float f = position - (float) i;
        const float mean = table->getRowMean(row);
        // True for powers of two, where a bit mask wraps the index. It also covers an angle that
        // rounds up to a full turn, giving index n, which wraps to 0.
        if ((n & (n - 1)) == 0)
            return WaveMath::readRow(samples, i, (uint32_t) n - 1, f) + mean;
        // Other lengths wrap by remainder. The second addition is for negative indices: k = -1
        // gives n - 1, the left neighbour of sample 0.
        auto at = [samples, n](int k) { return samples[(k % n + n) % n]; };
        return WaveMath::cubic(at((int) i - 1), at((int) i), at((int) i + 1), at((int) i + 2), f) + mean;
    }

    // The formulas know nothing of skew, so the phase is warped first, and only at a pitch ratio
    // of exactly 1.
    const bool warp = pitchRatio == 1.0f && skew != 0.0f;
    return analyticValue(WaveMath::modAngle(warp ? phase + skew * std::cos(phase) : phase));
}

void WaveGenerator::getValuesAt(const WavetableGrid* table, float* v, int n) const noexcept
{
    // NaN fails both comparisons and so reaches modAngle, which turns it into 0 before it can
    // become a table index.
    const auto inTurn = [](float x) { return x >= 0.0f && x < WaveMath::twoPi ? x : WaveMath::modAngle(x); };

    if (table != nullptr && table->ready && table->samples > 0 && table->rows > 0)
    {
        const int size = table->samples;
        const int row = rowForSkew(skew, table->rows);
        // The level rule of getValueAt without its octave term, which is zero at ratio 1. The two
        // must stay in step, or a curve drawn from a run would differ from single reads.
        const int level = juce::jlimit(0, WavetableGrid::numLevels - 1, (int) (blepOvertoneDepth * 10.0f / 100.0f));
        const float* samples = table->getRow(level, row);
        const float mean = table->getRowMean(row);
        const auto scale = (float) size;
        if ((size & (size - 1)) != 0)
        {
            for (int i = 0; i < n; ++i)
                v[i] = getValueAt(table, v[i], 1.0f);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            const float position = inTurn(v[i]) / WaveMath::twoPi * scale;
            const auto k = (uint32_t) position;
            v[i] = WaveMath::readRow(samples, k, (uint32_t) size - 1, position - (float) k) + mean;
        }
        return;
    }

    // The analytic shapes: an angle already within the turn is its own fmod.
    if (skew != 0.0f)
    {
        for (int i = 0; i < n; ++i)
            v[i] = analyticValue(WaveMath::modAngle(v[i] + skew * std::cos(v[i])));
        return;
    }
    // The shape is tested once so that the sine loop runs without a switch per value. Noise and
    // unknown types count as sine here, as in analyticValue's default case.
    const bool otherShape = waveType == fallingSaw || waveType == risingSaw || waveType == triangle
                            || waveType == square;
    if (! otherShape)
    {
        for (int i = 0; i < n; ++i)
            v[i] = std::sin(inTurn(v[i]));
        return;
    }
    for (int i = 0; i < n; ++i)
        v[i] = analyticValue(inTurn(v[i]));
}

float WaveGenerator::analyticValue(float x) const noexcept
{
    // Expects an angle already within 0..2pi; the saws and the triangle would leave -1..1 outside
    // it.
    switch (waveType)
    {
        case fallingSaw: return 1.0f - x / WaveMath::pi;
        case risingSaw: return x / WaveMath::pi - 1.0f;
        case triangle:
        {
            const float t = x / WaveMath::twoPi;
            // Starts at the bottom, not at zero: t = 0 gives -1, 0.25 gives 0, 0.5 gives 1 and
            // 0.75 gives 0 again.
            const float v = (t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f)) - 0.5f;
            return 2.0f * v;
        }
        case square: return x >= WaveMath::pi ? -1.0f : 1.0f;
        default: return std::sin(x);
    }
}

void WaveGenerator::renderSnapshot(juce::AudioBuffer<float>& buffer, int numSamples, int type)
{
    numSamples = std::max(numSamples, 0);
    if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != numSamples)
        buffer.setSize(1, numSamples);
    buffer.clear();
    if (numSamples == 0)
        return;

    const int snapshotType = type == currentType ? waveType : type;
    std::shared_ptr<WavetableGrid> table;
    if (manager != nullptr)
        table = manager->getGrid(WavetableManager::getAlgorithmicName(snapshotType));

    float* out = buffer.getWritePointer(0);
    if (table == nullptr || ! table->ready || table->samples <= 0)
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = getValueAt((float) i / (float) numSamples * WaveMath::twoPi, 1.0f);
        return;
    }

    // Note: here a higher depth means more harmonics, the opposite of the table read.
    const int n = table->samples;
    // Depth 0 gives level 6, 50 gives level 3 and 100 gives level 0.
    const int level = juce::jlimit(0, WavetableGrid::numLevels - 1,
                                   (int) std::round(6.0f - 6.0f * blepOvertoneDepth / 100.0f));
    const float* row = table->getRow(level, rowForSkew(skew, table->rows));
    const float ratio = std::log(toneRatio) == 0.0f ? 1.0f : toneRatio;

    // A slave running `ratio` times faster than the master, hard-synced, its jumps smoothed by a step kernel.
    const auto& kernel = BlepTable::get().getLevel(std::min(level, 9));
    const int kernelLength = kernel.length;
    // Kernel entries passed per picture sample. At ratio 2 this is 200, so a kernel needs at least
    // 600 entries to span the three samples demanded below; a shorter one is left out.
    const float kernelStep = std::max(ratio, 0.1f) * 100.0f;
    const bool useKernel = kernelLength > 0 && ratio > 1.0f && (float) kernelLength / kernelStep >= 3.0f;

    // A negative q means that no correction is running. There is one height and one q, so a new
    // wrap replaces a correction still in progress.
    float previousMaster = 2.0f, height = 0.0f, q = -1.0f;
    int lastSlave = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // Runs from -0.25 to just below 1.25, which puts the master's wraps inside the picture:
        // with 600 samples they fall at 100 and 500.
        const float cycles = 1.5f * (float) i / (float) numSamples - 0.25f;
        const float master = cycles - std::floor(cycles);
        if (useKernel && i > 0 && master < previousMaster)
        {
            // The size of the jump: the slave's value just before the wrap minus the row's start,
            // where the wrap sends it.
            height = row[lastSlave] - row[0];
            q = 0.0f;
        }
        previousMaster = master;

        // The slave wraps within a master cycle too: ratio 1.5 at master 0.75 with 2048 samples
        // gives 2304, so index 256.
        const int slave = ((int) (ratio * master * (float) n) % n + n) % n;
        float correction = 0.0f;
        if (q >= 0.0f && q < (float) kernelLength)
        {
            // Stops one entry short of the last, because the interpolation also reads j + 1.
            const int j = juce::jlimit(0, kernelLength - 2, (int) q);
            correction = height * (kernel.step[j] + (q - (float) j) * (kernel.step[j + 1] - kernel.step[j]));
            q += kernelStep;
        }
        else if (q >= (float) kernelLength)
        {
            q = -1.0f;
        }
        out[i] = row[slave] + correction;
        lastSlave = slave;
    }
}

//==============================================================================
// Audio thread

void WaveGenerator::getNextBlock(juce::AudioBuffer<float>& buffer, const UnisonRenderContext& context)
{
    if (manager == nullptr)
        return;

    const auto voiceCount = (size_t) std::max(context.voiceCount, 1);
    if (voiceStates.size() != voiceCount)
    {
        // A changed count resets all voices, not just the added ones, to the cold-start phase
        // marker. A count above the reserved capacity would allocate on the audio thread.
        voiceStates.assign(voiceCount, UnisonOscillatorState {});
    }

    // The caller's context is const, so a copy carries this object's own voice states; its buffer
    // and voice pointers still refer to the caller's data.
    auto copy = context;
    copy.states = voiceStates.data();
    copy.voiceCount = (int) voiceCount;

    // Morph 0..1 becomes skew -1..1, with 0.5 as no skew. The oscillator takes its morph from the
    // context; this setting serves the table reads and pictures.
    setSkew(2.0f * context.morph - 1.0f);
    // A zero, negative or non-finite ratio has no usable logarithm, so the previous tone offset
    // stays. A ratio of 2 gives 12 semitones.
    if (context.syncRatio > 0.0f && std::isfinite(context.syncRatio))
        setToneOffset(12.0f * std::log2(context.syncRatio));

    // Must precede the render, so that a changed wave type or a newly finished grid is heard in
    // this block.
    fetchGridIfTypeChanged();
    oscillator->getNextBlock(buffer, copy);
}
