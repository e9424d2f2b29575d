/*
 * Splits a stereo signal into low, mid, mid-high and high with a tree of nine filter sections, and
 * either sums the bands again under four gains or hands them out as three bands. For a block the
 * parameters become smoother targets; while a corner frequency ramps, the coefficients are rebuilt
 * per sample, otherwise they stay. processBlock_internal and processBands share the sections,
 * their states and the frequency smoothers, and preparation must come first, since it gives the
 * sections their sample rate and first coefficients. The response curve is published through a
 * version counter, by which readers on other threads check their copy.
 */
#include "effects/dynamics/MultiBandEQ.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
constexpr double smoothingSeconds = 0.02;
constexpr float lowestFrequency = 20.0f, highestLowCrossover = 18000.0f, highestFrequency = 20000.0f;

// The fraction of a fourth-order low-pass's power that passes at f for a corner fc.
inline float lowPassPower(float f, float fc) noexcept
{
    const float r = f / fc;
    const float r2 = r * r;
    return 1.0f / (r2 * r2 + 1.0f);
}
} // namespace

//==== Helpers ========================================================================================
MultiBandEQProcessor::Crossovers MultiBandEQProcessor::crossoverFrequencies(float lowHz, float highHz) noexcept
{
    // A value that is no number takes the lowest corner rather than poisoning every section.
    const float lo = ! (lowHz >= lowestFrequency) ? lowestFrequency : juce::jmin(lowHz, highestLowCrossover);
    // The gap of at least 10 Hz keeps the corners in order: 500 and 300 become 500 and 510. The
    // low corner's cap of 18000 leaves room for it below 20000.
    const float hi = ! (highHz >= lo + 10.0f) ? lo + 10.0f : juce::jmin(highHz, highestFrequency);
    // The middle split is the geometric mean, halfway between the two on a logarithmic scale: 200
    // and 8000 Hz put it at about 1265 Hz.
    return { lo, std::sqrt(lo * hi), hi };
}

float MultiBandEQProcessor::bandGain(float db) noexcept
{
    // A gain at its lowest setting of -80 dB still lets 0.0001 through; silence comes at -100 dB
    // and below and for values that are not finite.
    return db > -100.0f && std::isfinite(db) ? std::pow(10.0f, db * 0.05f) : 0.0f;
}

//==== Construction (message thread) ==================================================================
MultiBandEQProcessor::MultiBandEQProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    // The embedded analyser takes its settings from this effect, never from a preset of its own.
    analyser.setLoadDefaultPreset(false);
    uniqueId = typeNumber;

    // Both copies get their full size here, so that the resize in refreshReponseCurve finds the
    // storage ready on the audio thread.
    for (auto& curve : responseCurves)
    {
        curve.ensureStorageAllocated(numCurvePoints);
        curve.resize(numCurvePoints);
    }
    // The curve's frequencies never change: they are mapped once here rather than on the audio thread.
    for (int i = 0; i < numCurvePoints; ++i)
        curveFrequencies[(size_t) i] = AudioSpectrumMel.convertFrom0to1((float) (i + 1) * 0.00390625f);

    ModulationAliases::addAlias(*this, getMixParam());

    // The order matters: the code reads the gains as lowIndex + k, and smoother k serves the band
    // added k-th, counted from 0.
    for (const char* name : { "Low", "Mid", "Mid Hi", "Hi" })
    {
        auto& gain = *addParam(new MidiParam(name, juce::NormalisableRange<float>(0.0f, 1.0f)));
        gain.setMaxRange(-80.0f, 6.0f);
        gain.setRange(-80.0f, 6.0f);
        gain.setUnits("dB");
        gain.setSkewFactorFromMidPoint(0.0);
        gain.setDefaultValue(0.0f, false);
    }
    for (const auto& [name, hz] : { std::pair { "Freq Lo", 200.0f }, std::pair { "Freq Hi", 8000.0f } })
    {
        auto& freq = *addParam(new MidiParam(name, AudioSpectrumMel));
        freq.setRange(lowestFrequency, highestFrequency);
        freq.setUnits("Hz");
        freq.setSkewFactor(0.3);
        freq.setParamValue(hz);
    }

    initParams();
}

MultiBandEQProcessor::~MultiBandEQProcessor() { stopLoadThreads(); }

void MultiBandEQProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    analyser.setPlayHead(newPlayHead);
}

float MultiBandEQProcessor::paramValue(int index) const noexcept { return getMidiParam(index)->getParamValue(); }

//==== Preparation (audio thread, or the message thread under the callback lock) ======================
void MultiBandEQProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    // The rate is set first because rebuildFilters asks getSampleRate; the smoothers follow, since
    // the coefficients and the response curve are made from their values.
    setPlayConfigDetails(2, 2, sampleRate, block);

    const int steps = (int) std::floor(smoothingSeconds * sampleRate);
    for (int k = 0; k < (int) gainSmoothers.size(); ++k)
    {
        gainSmoothers[(size_t) k].reset(steps);
        gainSmoothers[(size_t) k].setCurrentAndTargetValue(bandGain(paramValue(lowIndex + k)));
    }
    freqLoSmoother.reset(steps);
    freqHiSmoother.reset(steps);
    // The multiplicative smoothers need a positive value; a damaged one starts from the lowest corner.
    const auto positive = [](float hz) { return hz > 0.0f && std::isfinite(hz) ? hz : lowestFrequency; };
    freqLoSmoother.setCurrentAndTargetValue(positive(paramValue(freqLoIndex)));
    freqHiSmoother.setCurrentAndTargetValue(positive(paramValue(freqHiIndex)));

    for (auto& s : sections)
    {
        s.setSampleRate(sampleRate);
        s.reset();
    }
    rebuildFilters();
    refreshReponseCurve();

    analyser.prepareToPlay(sampleRate, block);
    analyserFeed.prepare(2, block);
}

void MultiBandEQProcessor::reset()
{
    for (auto& s : sections)
        s.reset();
}

//==== Coefficients and response ======================================================================
void MultiBandEQProcessor::rebuildFilters() noexcept
{
    if (getSampleRate() <= 0.0)
        return;
    // The smoothers' own values are remembered, not the corners clamped from them, because
    // stepFrequencies compares against the smoothers.
    builtLo = freqLoSmoother.getCurrentValue();
    builtHi = freqHiSmoother.getCurrentValue();
    const auto c = crossoverFrequencies(builtLo, builtHi);
    // The three sections of a point share its tangent; each holds its corner below 0.45 of the rate.
    const float gMid = sections[midSplit].coefficientFor(c.mid);
    const float gLow = sections[lowSplit].coefficientFor(c.lo);
    const float gHigh = sections[highSplit].coefficientFor(c.hi);
    // A split and the two sections after it hold one corner, so the three indices of each point
    // must stay adjacent.
    for (int i = 0; i < 3; ++i)
    {
        sections[(size_t) (midSplit + i)].setCoefficient(gMid);
        sections[(size_t) (lowSplit + i)].setCoefficient(gLow);
        sections[(size_t) (highSplit + i)].setCoefficient(gHigh);
    }
}

void MultiBandEQProcessor::refreshReponseCurve() noexcept
{
    // Written into the copy no reader was handed, then published.
    const unsigned version = responseVersion.load(std::memory_order_relaxed);
    // The low bit of the version picks the copy: at version 4 readers take copy 0, copy 1 is
    // written and version 5 publishes it.
    auto& curve = responseCurves[(size_t) ((version + 1) & 1)];
    curve.resize(numCurvePoints);
    float* out = curve.getRawDataPointer();

    // Targets rather than current values: the curve shows where a running ramp will end.
    const auto c = crossoverFrequencies(freqLoSmoother.getTargetValue(), freqHiSmoother.getTargetValue());
    const float tLow = gainSmoothers[0].getTargetValue(), tMid = gainSmoothers[1].getTargetValue();
    const float tMidHi = gainSmoothers[2].getTargetValue(), tHi = gainSmoothers[3].getTargetValue();
    for (int i = 0; i < numCurvePoints; ++i)
    {
        const float f = curveFrequencies[(size_t) i];
        const float lMid = lowPassPower(f, c.mid), lLo = lowPassPower(f, c.lo), lHi = lowPassPower(f, c.hi);
        // Each band multiplies the power shares along its way through the tree, takes the root for
        // an amplitude and applies its gain. The low band, for one, passes below the middle split
        // and below the low one.
        out[i] = tLow * std::sqrt(lMid * lLo) + tMid * std::sqrt(lMid * (1.0f - lLo))
                 + tMidHi * std::sqrt(lHi * (1.0f - lMid)) + tHi * std::sqrt((1.0f - lMid) * (1.0f - lHi));
    }
    // Release pairs with the acquire in getResponseCurve: whoever reads the new version also sees
    // the points written before it.
    responseVersion.store(version + 1, std::memory_order_release);
}

// After 16 attempts the last copy stays in destination, even if the version moved during it.
void MultiBandEQProcessor::getResponseCurve(juce::Array<float>& destination) const
{
    // A copy taken while the audio thread published twice may mix two curves: it is taken again.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const unsigned before = responseVersion.load(std::memory_order_acquire);
        destination = responseCurves[(size_t) (before & 1)];
        // The fence keeps the reads of the copy ahead of the second look at the version; without
        // it a torn copy could pass the test.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (responseVersion.load(std::memory_order_relaxed) == before)
            return;
    }
}

//==== The block (audio thread) =======================================================================
void MultiBandEQProcessor::takeFrequencyTargets() noexcept
{
    const auto positive = [](float hz, float fallback) { return hz > 0.0f && std::isfinite(hz) ? hz : fallback; };
    // A damaged parameter leaves the last target in force, since a multiplicative ramp cannot
    // reach zero or a negative value.
    freqLoSmoother.setTargetValue(positive(paramValue(freqLoIndex), freqLoSmoother.getTargetValue()));
    freqHiSmoother.setTargetValue(positive(paramValue(freqHiIndex), freqHiSmoother.getTargetValue()));
}

void MultiBandEQProcessor::stepFrequencies() noexcept
{
    // While both smoothers rest the coefficients already match their values: the tangents are skipped.
    if (frequenciesMoving())
    {
        freqLoSmoother.getNextValue();
        freqHiSmoother.getNextValue();
        rebuildFilters();
    }
    else if (builtLo != freqLoSmoother.getCurrentValue() || builtHi != freqHiSmoother.getCurrentValue())
    {
        // Reached when a frequency changed without a ramp, so that no step above took it into the
        // coefficients.
        rebuildFilters();
    }
}

void MultiBandEQProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // With fewer than two channels the block passes unchanged and the analyser gets nothing.
    if (buffer.getNumChannels() < 2)
        return;

    bool gainChanged = false;
    for (int k = 0; k < (int) gainSmoothers.size(); ++k)
    {
        const float gain = bandGain(paramValue(lowIndex + k));
        // Compared with the target, not the current value: a ramp already on its way is not
        // restarted by each block.
        if (gain != gainSmoothers[(size_t) k].getTargetValue())
        {
            gainSmoothers[(size_t) k].setTargetValue(gain);
            gainChanged = true;
        }
    }
    takeFrequencyTargets();
    if (frequenciesMoving() || gainChanged)
        refreshReponseCurve();

    buffer.setNotClear();
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);

    bool gainsMoving = false;
    for (const auto& g : gainSmoothers)
        gainsMoving = gainsMoving || g.isSmoothing();

    if (! frequenciesMoving() && ! gainsMoving)
    {
        // Nothing moves: each channel runs through the tree on its own, with its states kept in registers.
        stepFrequencies();
        const float gLow = gainSmoothers[0].getCurrentValue(), gMid = gainSmoothers[1].getCurrentValue();
        const float gMidHi = gainSmoothers[2].getCurrentValue(), gHi = gainSmoothers[3].getCurrentValue();
        for (int c = 0; c < 2; ++c)
        {
            float* d = c == 0 ? left : right;
            for (int i = 0; i < n; ++i)
            {
                const auto b = split(d[i], c);
                d[i] = gLow * b.low + gMid * b.mid + gMidHi * b.midHi + gHi * b.hi;
            }
        }
    }
    else
    {
        // Samples form the outer loop because the smoothers advance once per sample for both
        // channels; with channels outside, the right one would get later points of the ramp.
        for (int i = 0; i < n; ++i)
        {
            stepFrequencies();
            const float gLow = gainSmoothers[0].getNextValue(), gMid = gainSmoothers[1].getNextValue();
            const float gMidHi = gainSmoothers[2].getNextValue(), gHi = gainSmoothers[3].getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                float& x = c == 0 ? left[i] : right[i];
                const auto b = split(x, c);
                x = gLow * b.low + gMid * b.mid + gMidHi * b.midHi + gHi * b.hi;
            }
        }
    }

    // The analyser is fed after the gains, with the sound as it leaves.
    analyserFeed.feed(analyser, buffer);
}

#if VANTOREL_CROSSOVER_PAIRS
void MultiBandEQProcessor::splitPairs(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& lo,
                                      juce::AudioBuffer<float>& mid, juce::AudioBuffer<float>& hi, int n) noexcept
{
    using Stage = CrossoverStage;
    // Coefficients are loaded once, so this path needs frequencies at rest. The states live in
    // locals during the loop and must be written back after it, or the next block would go on from
    // old ones.
    std::array<Stage::PairCoefficients, numSections> k;
    std::array<Stage::PairStates, numSections> s;
    for (size_t j = 0; j < numSections; ++j)
    {
        k[j] = sections[j].pairCoefficients();
        s[j] = sections[j].loadStates();
    }
    const float* x0 = input.getReadPointer(0);
    const float* x1 = input.getReadPointer(1);
    float *l0 = lo.getWritePointer(0), *l1 = lo.getWritePointer(1);
    float *m0 = mid.getWritePointer(0), *m1 = mid.getWritePointer(1);
    float *h0 = hi.getWritePointer(0), *h1 = hi.getWritePointer(1);
    const auto store = [](__m128 v, float* left, float* right, int i) {
        // Lane 0 is the left channel, lane 1 the right; the shuffle brings lane 1 to the bottom
        // for the second store.
        _mm_store_ss(left + i, v);
        _mm_store_ss(right + i, _mm_shuffle_ps(v, v, 1));
    };
    for (int i = 0; i < n; ++i)
    {
        // split's tree, both channels at once.
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(x0 + i), _mm_load_ss(x1 + i));
        // The middle split comes first; each half passes one more section on its own side and is
        // then split again, the lower at the low corner, the upper at the high one. Nine sections
        // run per sample.
        const auto top = Stage::processPair(x, k[midSplit], s[midSplit]);
        const __m128 below = Stage::processPair(top.lp, k[midLowPass], s[midLowPass]).lp;
        const __m128 above = Stage::processPair(top.hp, k[midHighPass], s[midHighPass]).hp;
        const auto lower = Stage::processPair(below, k[lowSplit], s[lowSplit]);
        const auto upper = Stage::processPair(above, k[highSplit], s[highSplit]);
        const __m128 low = Stage::processPair(lower.lp, k[lowLowPass], s[lowLowPass]).lp;
        const __m128 middle = Stage::processPair(lower.hp, k[lowHighPass], s[lowHighPass]).hp;
        const __m128 midHigh = Stage::processPair(upper.lp, k[highLowPass], s[highLowPass]).lp;
        const __m128 high = Stage::processPair(upper.hp, k[highHighPass], s[highHighPass]).hp;
        store(low, l0, l1, i);
        // The two inner bands are added, so the middle split does not show as a border between
        // outputs.
        store(_mm_add_ps(middle, midHigh), m0, m1, i);
        store(high, h0, h1, i);
    }
    for (size_t j = 0; j < numSections; ++j)
        sections[j].storeStates(s[j]);
}
#endif

// Gives out the bare bands: no gains, no response curve, no analyser. It moves the same filter
// states as processBlock_internal, so a stream should stay with one of the two.
void MultiBandEQProcessor::processBands(const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& lo,
                                        juce::AudioBuffer<float>& mid, juce::AudioBuffer<float>& hi, int n) noexcept
{
    // juce::jmin takes at most four values, hence the nesting. The smallest count wins, so no
    // buffer is read or written past its end.
    const int channels = juce::jmin(2, input.getNumChannels(), lo.getNumChannels(),
                                    juce::jmin(mid.getNumChannels(), hi.getNumChannels()));
    n = juce::jmin(n, input.getNumSamples(), lo.getNumSamples(), juce::jmin(mid.getNumSamples(), hi.getNumSamples()));
    if (channels <= 0 || n <= 0)
        return;
    takeFrequencyTargets();
    for (auto* b : { &lo, &mid, &hi })
        b->setNotClear();

    const auto splitInto = [&](int c, int i) {
        const auto b = split(input.getSample(c, i), c);
        lo.getWritePointer(c)[i] = b.low;
        mid.getWritePointer(c)[i] = b.mid + b.midHi;
        hi.getWritePointer(c)[i] = b.hi;
    };
    if (! frequenciesMoving())
    {
        stepFrequencies();
        if (channels == 2)
        {
            // Both channels in one pass: each sample's nine sections wait on one another, the two channels'
            // do not, so their chains overlap. Each channel's arithmetic is the one it has alone.
#if VANTOREL_CROSSOVER_PAIRS
            splitPairs(input, lo, mid, hi, n);
#else
            const float* x0 = input.getReadPointer(0);
            const float* x1 = input.getReadPointer(1);
            float *l0 = lo.getWritePointer(0), *l1 = lo.getWritePointer(1);
            float *m0 = mid.getWritePointer(0), *m1 = mid.getWritePointer(1);
            float *h0 = hi.getWritePointer(0), *h1 = hi.getWritePointer(1);
            for (int i = 0; i < n; ++i)
            {
                const auto a = split(x0[i], 0);
                const auto b = split(x1[i], 1);
                l0[i] = a.low;
                m0[i] = a.mid + a.midHi;
                h0[i] = a.hi;
                l1[i] = b.low;
                m1[i] = b.mid + b.midHi;
                h1[i] = b.hi;
            }
#endif
            return;
        }
        const float* x = input.getReadPointer(0);
        float* l = lo.getWritePointer(0);
        float* m = mid.getWritePointer(0);
        float* h = hi.getWritePointer(0);
        for (int i = 0; i < n; ++i)
        {
            const auto b = split(x[i], 0);
            l[i] = b.low;
            m[i] = b.mid + b.midHi;
            h[i] = b.hi;
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        stepFrequencies();
        // Both channels of a sample are split with the same coefficients before the next step
        // changes them.
        for (int c = 0; c < channels; ++c)
            splitInto(c, i);
    }
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* MultiBandEQProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
