/*
 * Checks a ten-band equaliser effect from its starting parameters through its audio to its drawn
 * curves and saved scenes. A test builds an instance, switches bands with onlyBand, writes
 * parameters through bandParam and then runs blocks, either through EffectHarness or straight
 * through processBlock_internal. Order matters in the audio tests: type and topology come before
 * parameter values, because changing either puts defaults back. Expected values come from closed
 * formulas, from the effect's own magnitude function or from the parameter descriptions of
 * CreativeFilter.
 */
#include "effects/eq/BalvaneEQAP.h"
#include "framework/util/ValueRanges.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
void fillDc(juce::AudioBuffer<float>& b, float value)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, b.getNumSamples());
}

// Writes both flags of every band, so flags set earlier do not survive the call. A band number
// that matches no index, such as -1, turns the whole equaliser off and leaves only gain stages in
// the signal path.
void onlyBand(BalvaneEQAP& eq, int band)
{
    for (int b = 0; b < eq.getNumBands(); ++b)
        eq.getBand(b).set = eq.getBand(b).enabled = (b == band);
}

// k counts from the band's first parameter: 0 is the frequency in Hz, 1 the resonance or gain, 3
// the slope in dB/Oct. The result is dereferenced unchecked, so band and k must name an existing
// parameter.
MidiParam& bandParam(BalvaneEQAP& eq, int band, int k)
{
    return *eq.getMidiParam(BalvaneEQAP::firstBandParam(band) + k);
}

// The steady gain of a sine at frequency through the effect: amplitude by projection over whole periods.
double steadyGainDb(BalvaneEQAP& eq, double rate, double frequency)
{
    EffectHarness harness(eq);
    harness.prepare(rate, 512);
    const float amplitude = 0.05f;
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * frequency / rate;
    std::vector<float> in, out;
    // The first 0.3 s, 14400 samples at 48 kHz, is left out of the measurement so that fades and
    // filter transients have died down.
    const int settle = (int) (0.3 * rate);
    // At least four periods, and about 50 ms of signal at higher frequencies. At 48 kHz, 40 Hz
    // gives 4 periods or 4800 samples, and 16 kHz gives 800 periods or 2400 samples. Whole periods
    // make the sine and cosine sums orthogonal; the window is rounded to the nearest sample.
    const int periods = juce::jmax(4, (int) std::ceil(0.05 * frequency));
    const int window = (int) std::lround(periods * rate / frequency);
    while ((int) out.size() < settle + window)
    {
        auto& b = harness.getBuffer();
        b.setSize(2, 512, false, false, true);
        for (int i = 0; i < 512; ++i)
        {
            const auto v = (float) ((double) amplitude * std::sin(phase));
            phase += step;
            b.setSample(0, i, v);
            b.setSample(1, i, v);
            in.push_back(v);
        }
        harness.processBlock(512);
        for (int i = 0; i < 512; ++i)
            out.push_back(b.getSample(0, i));
    }
    // Correlates with a sine and a cosine and joins the two sums as a magnitude, so a phase shift
    // in the effect does not alter the result. A sine of amplitude A sums to A * window / 2, which
    // the factor 2 / window turns back into A.
    const auto amplitudeOf = [&](const std::vector<float>& y) {
        double s = 0.0, c = 0.0;
        for (int i = settle; i < settle + window; ++i)
        {
            const double p = step * (double) i;
            s += (double) y[(size_t) i] * std::sin(p);
            c += (double) y[(size_t) i] * std::cos(p);
        }
        return 2.0 / window * std::sqrt(s * s + c * c);
    };
    // The input goes through the same projection as the output, so the test amplitude and the
    // small error of a rounded window largely cancel in the ratio.
    return 20.0 * std::log10(amplitudeOf(out) / amplitudeOf(in));
}
} // namespace

// The 42 parameters are Mix, PostGain and four for each of ten bands, which puts the last band's
// slope at index 41. Bands 0 to 3 start switched on at proportions 0.2, 0.4, 0.6 and 0.8 of the
// frequency range; the other six start off at 0.5.
TEST(BalvaneEQAP, ItsParametersAndBandsStartAsDescribed)
{
    BalvaneEQAP eq;
    EXPECT_EQ(eq.getUniqueId(), 6);
    EXPECT_EQ(eq.getName(), "Balvane EQ");
    ASSERT_EQ(eq.getNumParams(), 42);
    EXPECT_EQ(eq.getMidiParam(0)->getIdentifier().toString(), "Mix");
    EXPECT_EQ(eq.getMidiParam(0)->getParam(), eq.getMixParam().getParam());
    EXPECT_EQ(eq.getMidiParam(1)->getIdentifier().toString(), "PostGain");
    EXPECT_EQ(eq.getMidiParam(41)->getIdentifier().toString(), "Slope10");
    EXPECT_FLOAT_EQ(eq.getMidiParam(1)->getParamValue(), 0.0f);

    for (int b = 0; b < 10; ++b)
    {
        SCOPED_TRACE(b);
        const auto& band = eq.getBand(b);
        EXPECT_EQ(band.set, b < 4);
        EXPECT_EQ(band.enabled, b < 4);
        EXPECT_EQ(band.getFilterType(), Peak);
        EXPECT_EQ(band.getTopologyInForce(), LinearSVFType);
        EXPECT_EQ(eq.getBandColour(b), juce::Colour(255, 0, 0).withRotatedHue((float) b / 10.0f));
        const float freqProportion = b < 4 ? 0.2f * (float) (b + 1) : 0.5f;
        EXPECT_NEAR(bandParam(eq, b, 0).getParamValue(), convertSpectrumFullRange_Mel(20, 20000, freqProportion), 0.1);
        EXPECT_EQ(bandParam(eq, b, 0).getUnits(), "Hz");
        EXPECT_FLOAT_EQ(bandParam(eq, b, 1).getParamValue(), 2.0f);
        EXPECT_FLOAT_EQ(bandParam(eq, b, 2).getParamValue(), 0.5f);
        EXPECT_FLOAT_EQ(bandParam(eq, b, 3).getParamValue(), 12.0f);
        EXPECT_EQ(bandParam(eq, b, 3).getUnits(), "dB/Oct");
    }
    // A fixed number for proportion 0.5. The comparison in the loop uses the mapping function on
    // its expected side, so a change inside that function could pass there but would fail here.
    EXPECT_NEAR(bandParam(eq, 5, 0).getParamValue(), 800.0f, 0.5f);
}

TEST(BalvaneEQAP, AFreshInstanceRisesFromSilenceOverItsFirstBlock)
{
    // The effect's own block, without the pipeline's loading fade in front of it.
    juce::MidiBuffer midi;
    {
        // Bands 1 to 4 run: the first sample is exactly 0, and the bands change the signal.
        BalvaneEQAP eq;
        eq.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> block(2, 256);
        for (int b = 0; b < 20; ++b)
        {
            Signals::whiteNoise(block, 5 + b, 0.25f);
            eq.processBlock_internal(block, midi);
            if (b == 0)
            {
                // Exact equality holds because the ramp multiplies the first sample by a gain of
                // zero, whatever the filters made of it.
                EXPECT_EQ(block.getSample(0, 0), 0.0f);
            }
        }
        juce::AudioBuffer<float> input(2, 256);
        Signals::whiteNoise(input, 99, 0.25f);
        // Processing overwrites the block in place, so the untouched input is kept in its own
        // buffer for the comparison.
        block.makeCopyOf(input);
        eq.processBlock_internal(block, midi);
        float difference = 0.0f;
        for (int i = 0; i < 256; ++i)
            difference = juce::jmax(difference, std::abs(block.getSample(0, i) - input.getSample(0, i)));
        EXPECT_GT(difference, 1.0e-3f);
    }
    {
        // With no band, sample i of the first block is the input times i g / n.
        BalvaneEQAP eq;
        onlyBand(eq, -1);
        eq.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> block(2, 256);
        fillDc(block, 0.25f);
        eq.processBlock_internal(block, midi);
        // The ramp divides by the block length and not by length minus one: sample 128 is 0.125,
        // sample 255 is just under 0.25, and the full gain arrives with the first sample of the
        // next block.
        for (int i = 0; i < 256; ++i)
            ASSERT_FLOAT_EQ(block.getSample(1, i), 0.25f * (float) i / 256.0f) << i;
    }
}

// With every band off and the limiter disabled, a constant input of 1 makes the output equal to
// the post gain itself. The first part checks the settled value, the second the path from one
// setting to the next.
TEST(BalvaneEQAP, PostGainSettlesAndRampsOverOneBlock)
{
    BalvaneEQAP eq;
    onlyBand(eq, -1);
    eq.getOutputLimiter().setEnabled(false);
    eq.getMidiParam(BalvaneEQAP::postGainIndex)->setParamValue(-12.0f);
    EffectHarness harness(eq);
    harness.prepare(44100.0, 128);
    harness.processBlocks(40, [](juce::AudioBuffer<float>& b, int) { fillDc(b, 1.0f); }); // past the loading fade
    EXPECT_NEAR(harness.getBuffer().getSample(0, 127), 0.2512, 1.0e-4);
    // 6.0206 dB is a factor of two, so the power of two gives the same 0.2512 as 10^(-12/20).
    EXPECT_NEAR(eq.getLastPostGain(), std::pow(2.0, -12.0 / 6.0206), 1.0e-6);

    eq.getMidiParam(BalvaneEQAP::postGainIndex)->setParamValue(0.0f);
    fillDc(harness.getBuffer(), 1.0f);
    harness.processBlock();
    const float from = (float) std::pow(2.0, -12.0 / 6.0206);
    // The ramp starts at the old gain on sample 0 and is still short of the target at the end:
    // sample 127 is about 0.994. Only the following block starts at exactly 1, which the last
    // expectation checks.
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(harness.getBuffer().getSample(0, i), from + (float) i * (1.0f - from) / 128.0f, 1.0e-6f) << i;
    harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int) { fillDc(b, 1.0f); });
    EXPECT_EQ(harness.getBuffer().getSample(0, 0), 1.0f);
}

// A band changes a channel only when set, enabled and that channel's flag are all true. The other
// bands are off, so a difference between input and output can only come from band 0.
TEST(BalvaneEQAP, ChannelFlagsChooseWhichChannelsABandTouches)
{
    struct Case
    {
        bool set, enabled, left, right;
        bool leftChanges, rightChanges;
    };
    for (const auto& c :
         { Case { true, true, true, false, true, false }, Case { true, true, false, true, false, true },
           Case { true, true, false, false, false, false }, Case { true, false, true, true, false, false },
           Case { false, true, true, true, false, false } })
    {
        SCOPED_TRACE(testing::Message() << c.set << c.enabled << c.left << c.right);
        BalvaneEQAP eq;
        onlyBand(eq, 0);
        auto& band = eq.getBand(0);
        band.set = c.set;
        band.enabled = c.enabled;
        band.use_L = c.left;
        band.use_R = c.right;
        bandParam(eq, 0, 0).setParamValue(1000.0f);
        bandParam(eq, 0, 1).setParamValue(8.0f);
        EffectHarness harness(eq);
        harness.prepare(48000.0, 256);
        harness.processBlocks(20, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.25f); });

        Signals::whiteNoise(harness.getBuffer(), 77, 0.25f);
        const juce::AudioBuffer<float> input(harness.getBuffer());
        harness.processBlock();
        const auto& out = harness.getBuffer();
        for (int ch = 0; ch < 2; ++ch)
        {
            bool identical = true;
            for (int i = 0; i < 256; ++i)
                identical &= out.getSample(ch, i) == input.getSample(ch, i);
            // Samples are compared for exact equality, so a channel the band leaves alone must
            // pass through bit for bit, not merely sound the same. One differing sample is enough
            // to count as a change.
            EXPECT_EQ(! identical, ch == 0 ? c.leftChanges : c.rightChanges) << "channel " << ch;
        }
    }
}

TEST(BalvaneEQAP, TheAudioFollowsTheDrawnResponse)
{
    // One band of each offered type, on the modern and a second topology: the steady gain of a sine is the
    // magnitude the curves are drawn from.
    const int types[] = { LP, HP, BP, Notch, LowShelf, HighShelf, Peak, LpBpHp, LpNotchHp, LsPeakHs };
    for (double rate : { 48000.0, 96000.0 })
        for (int topology : { (int) LinearSVFType, (int) UnifiedSVFType })
            for (int type : types)
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, topology " << topology << ", type " << type);
                BalvaneEQAP eq;
                onlyBand(eq, 0);
                eq.getOutputLimiter().setEnabled(false);
                // Type and topology go first, since both calls reset the band's parameters to
                // defaults and would wipe out a frequency or resonance written earlier.
                eq.setBandType(0, (FilterType) type);
                eq.setBandTopology(0, topology, true);
                bandParam(eq, 0, 0).setParamValue(1000.0f);
                auto& res = bandParam(eq, 0, 1);
                // The meaning of this parameter depends on the type. A range that reaches below
                // zero takes 9, the others take 2, so each type gets a value that shapes its curve
                // clearly.
                res.setParamValue(res.getCurrentRange().start < 0.0f ? 9.0f : 2.0f);
                for (int k = 0; k < 10; ++k)
                {
                    const double f = 40.0 * std::pow(400.0, k / 9.0); // 40 Hz .. 16 kHz
                    eq.getBand(0).reset();
                    const double measured = steadyGainDb(eq, rate, f);
                    // The floor of 1e-9 keeps the logarithm away from zero. It equals -180 dB, far
                    // below the -80 dB at which both sides are cut off, so it cannot influence the
                    // comparison.
                    const double drawn = 20.0
                                         * std::log10(juce::jmax(
                                             1.0e-9,
                                             (double) eq.getBand(0).getMagnitudeForFrequency((float) f, (float) rate)));
                    // Deep in a stop band both sides are rounding noise: they are compared down to -80 dB.
                    EXPECT_NEAR(juce::jmax(measured, -80.0), juce::jmax(drawn, -80.0), 0.5) << f << " Hz";
                }
            }
}

// Requested widths are held between 250 and 1000 points: 100 gives 250, 5000 gives 1000 and 400
// stays 400. A band is marked through needsResponseUpdate after a direct write to its flags or
// parameters, and the next refresh then recomputes it.
TEST(BalvaneEQAP, ResponseCurvesFollowTheGridAndTheBands)
{
    BalvaneEQAP eq;
    eq.refreshResponseCurves(100);
    ASSERT_EQ(eq.getFrequencyGrid().size(), 250);
    eq.refreshResponseCurves(5000);
    const auto& grid = eq.getFrequencyGrid();
    ASSERT_EQ(grid.size(), 1000);
    EXPECT_NEAR(grid.getLast(), 20000.0, 0.01);
    EXPECT_GT(grid[0], 20.0);

    // Band 2 a low-pass on one channel: drawn on its own from 0 dB, left out of the total.
    eq.setBandType(1, LP);
    eq.getBand(1).use_R = false;
    eq.getBand(1).needsResponseUpdate = true;
    bandParam(eq, 0, 1).setParamValue(6.0f);
    eq.getBand(0).needsResponseUpdate = true;
    eq.refreshResponseCurves(400);
    const auto& total = eq.getTotalMagnitude();
    ASSERT_EQ(total.size(), 400);
    for (int i = 0; i < 400; i += 37)
    {
        double product = 1.0;
        // Of the four bands that start switched on, band 1 is missing because it now runs on one
        // channel only. Magnitudes are linear factors, so the total is their product and not their
        // sum.
        for (int b : { 0, 2, 3 })
            product *= eq.getBand(b).magnitudes[i];
        EXPECT_NEAR(total[i], product, 1.0e-12) << i;
    }

    // Collects the first point of each path element and returns the outermost two. The path must
    // not be empty, because front and back of an empty vector are undefined; the unset band 5 is
    // therefore checked with isEmpty.
    const auto ends = [](const juce::Path& p) {
        juce::Path::Iterator it(p);
        std::vector<juce::Point<float>> points;
        while (it.next())
            points.push_back({ it.x1, it.y1 });
        return std::pair { points.front(), points.back() };
    };
    const auto [peakStart, peakEnd] = ends(eq.getFreqResponse(0));
    EXPECT_EQ(peakStart, juce::Point<float>(0.0f, -24.0f));
    // A width of 400 points puts the last x at 399.
    EXPECT_EQ(peakEnd, juce::Point<float>(399.0f, -24.0f));
    const auto [lpStart, lpEnd] = ends(eq.getFreqResponse(1));
    EXPECT_EQ(lpStart, juce::Point<float>(0.0f, 0.0f));
    EXPECT_EQ(lpEnd, juce::Point<float>(399.0f, 0.0f));
    EXPECT_TRUE(eq.getFreqResponse(5).isEmpty());

    // Refinement only where neighbours are more than 3 dB apart; a narrow notch shows some.
    eq.setBandType(4, Notch);
    eq.getBand(4).set = eq.getBand(4).enabled = true;
    eq.getBand(4).needsResponseUpdate = true;
    eq.refreshResponseCurves(250);
    for (int b = 0; b < 5; ++b)
    {
        const auto& band = eq.getBand(b);
        int expected = 0;
        // The floor at -100 dB also covers a magnitude of zero. Without it, two neighbouring zeros
        // would give minus infinity less minus infinity, which is not a number.
        const auto db = [](double m) { return m > 0.0 ? juce::jmax(20.0 * std::log10(m), -100.0) : -100.0; };
        for (int i = 0; i + 1 < band.magnitudes.size(); ++i)
            expected += std::abs(db(band.magnitudes[i + 1]) - db(band.magnitudes[i])) > 3.0;
        EXPECT_EQ(band.responsePeaks.size(), expected) << b;
        // A peak's index names the upper point of its pair, so it is at least 1 and index - 1 can
        // be read.
        for (const auto& p : band.responsePeaks)
            EXPECT_GT(std::abs(db(band.magnitudes[p.index]) - db(band.magnitudes[p.index - 1])), 3.0);
    }
    EXPECT_GT(eq.getBand(4).responsePeaks.size(), 0);

    // Nothing changed: a second call leaves every path as it was.
    std::vector<juce::Path> before;
    // Starting at -1 takes in the curve stored ahead of the ten band curves, hence the shift by
    // one when before is indexed.
    for (int b = -1; b < 10; ++b)
        before.push_back(eq.getFreqResponse(b));
    eq.getBand(2).enabled = false; // a cleared flag alone redraws nothing
    eq.refreshResponseCurves(250);
    for (int b = -1; b < 10; ++b)
        EXPECT_TRUE(eq.getFreqResponse(b) == before[(size_t) (b + 1)]) << b;
}

// Even bands are set and multiples of three are enabled, so the four combinations of the two flags
// occur: band 0 has both, 2 only set, 3 only enabled, 1 neither. One band lacks the left channel
// and another the right, which would expose swapped flags.
TEST(BalvaneEQAP, TheSceneKeepsEachBandsFlagsTypeAndTopology)
{
    BalvaneEQAP eq;
    for (int b = 0; b < 10; ++b)
    {
        auto& band = eq.getBand(b);
        band.set = (b % 2) == 0;
        band.enabled = (b % 3) == 0;
        band.use_L = b != 4;
        band.use_R = b != 7;
        eq.setBandType(b, b == 3 ? HighShelf : LP);
    }
    eq.setBandTopology(2, UnifiedSVFType, true);
    juce::ValueTree scene("scene");
    eq.saveScene(scene);
    EXPECT_EQ((int) scene["topology2"], (int) UnifiedSVFType);
    EXPECT_TRUE(scene.hasProperty("useLimiter"));
    // Replaces the low-pass stored for band 5 with a number that loading does not turn into a
    // low-pass: the band must come back as Peak.
    scene.setProperty("filterType5", 8, nullptr);

    BalvaneEQAP loaded;
    loaded.loadScene(scene);
    for (int b = 0; b < 10; ++b)
    {
        SCOPED_TRACE(b);
        const auto& band = loaded.getBand(b);
        EXPECT_EQ(band.set, (b % 2) == 0);
        EXPECT_EQ(band.enabled, (b % 3) == 0);
        EXPECT_EQ(band.use_L, b != 4);
        EXPECT_EQ(band.use_R, b != 7);
        EXPECT_EQ(band.getFilterType(), b == 3 ? HighShelf : (b == 5 ? Peak : LP));
        EXPECT_EQ(band.getTopologyInForce(), b == 2 ? UnifiedSVFType : LinearSVFType);
    }

    // A scene without properties does not keep the starting state: the first four bands, on in a
    // new instance, end up off, while channels, type and topology take their defaults.
    BalvaneEQAP empty;
    empty.loadScene(juce::ValueTree("scene"));
    for (int b = 0; b < 10; ++b)
    {
        const auto& band = empty.getBand(b);
        EXPECT_FALSE(band.set || band.enabled);
        EXPECT_TRUE(band.use_L && band.use_R);
        EXPECT_EQ(band.getFilterType(), Peak);
        EXPECT_EQ(band.getTopologyInForce(), LinearSVFType);
    }
}

// Loading and editing treat values differently. loadScene keeps the stored 3150 Hz and 5, while
// setBandTopology and setBandType write the defaults of the new description. The identifier stays
// "Res1" even where the displayed name and range follow the topology.
TEST(BalvaneEQAP, ASceneKeepsStoredValuesWhereTheEditorResetsThem)
{
    BalvaneEQAP eq;
    bandParam(eq, 0, 0).setParamValue(3150.0f);
    bandParam(eq, 0, 1).setParamValue(5.0f);
    juce::ValueTree scene("scene");
    eq.saveScene(scene);
    eq.loadScene(scene);
    EXPECT_NEAR(bandParam(eq, 0, 0).getParamValue(), 3150.0f, 0.1f);
    EXPECT_FLOAT_EQ(bandParam(eq, 0, 1).getParamValue(), 5.0f);
    // The parameters now carry the topology's descriptions under their own identities.
    const auto meta = CreativeFilter::getParamMetaForType(1, LinearSVFType, Peak);
    EXPECT_EQ(bandParam(eq, 0, 1).getName(), meta.name);
    EXPECT_EQ(bandParam(eq, 0, 1).getIdentifier().toString(), "Res1");
    EXPECT_EQ(bandParam(eq, 0, 1).getCurrentRange().start, meta.minValue);

    eq.setBandTopology(0, UnifiedSVFType, true);
    for (int k = 0; k < 4; ++k)
    {
        const auto m = CreativeFilter::getParamMetaForType(k, UnifiedSVFType, Peak);
        // Slots whose description has no name are passed over, so no default is expected of them.
        if (m.name.isNotEmpty())
        {
            EXPECT_NEAR(bandParam(eq, 0, k).getParamValue(), m.defaultValue, 0.05f) << k;
        }
    }
    EXPECT_TRUE(eq.getBand(0).needsResponseUpdate);

    // A new response type resets too: the high shelf's boost starts at its default.
    bandParam(eq, 1, 1).setParamValue(7.0f);
    eq.setBandType(1, HighShelf);
    EXPECT_EQ(eq.getBand(1).getFilterType(), HighShelf);
    EXPECT_NEAR(bandParam(eq, 1, 1).getParamValue(),
                CreativeFilter::getParamMetaForType(1, LinearSVFType, HighShelf).defaultValue, 0.05f);

    // Out-of-range bands are ignored.
    eq.setBandTopology(10, UnifiedSVFType, true);
    eq.setBandType(-1, LP);
    eq.refreshBandParams(12);
}
