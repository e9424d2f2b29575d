/*
 * Measures three state variable filters with sines and compares the results with analytic gains,
 * with the filters' own magnitude query and with coefficients read through getters. Some tests go
 * through the creative filter, others drive a bare instance sample by sample. The bare ones depend
 * on call order: prepare comes first, and for CleanSVF a changed type or slope needs
 * forceFullUpdate before the next setFilterParams to act at once.
 */
#include "dsp/filters/StateVariableFilters.h"
#include "dsp/filters/PreparedFilter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using Meters::sineGainDb;
using Meters::toDb;
using Meters::toneAmplitude;
using Signals::sine;

namespace
{
// One measurement at a cutoff of 1 kHz. For the bell, resonance holds the boost in dB.
struct ResponseCase
{
    int filterType;
    float resonance, slope;
    double frequency, expectedDb, toleranceDb;
};

// Analytic gains of the stated slopes: a Butterworth alignment whose resonance 0.707 sits 1.09 dB below the
// corner, the 12 dB slope reaching -42.7 dB a decade and a bit above it, 24 dB twice as deep.
const ResponseCase linearResponses[] = {
    { LP, 0.707f, 12, 1000, -1.09, 0.1 },  { LP, 0.707f, 12, 100, 0.03, 0.05 }, { LP, 0.707f, 12, 10000, -42.7, 0.3 },
    { LP, 0.707f, 24, 10000, -85.5, 0.5 }, { HP, 0.707f, 12, 100, -40.0, 0.2 }, { Peak, 12.0f, 12, 1000, 12.0, 0.2 },
};
} // namespace

TEST(LinearSVF, MeasuredGainMatchesAnalyticSlopes)
{
    // The low-pass loses more than 40 dB at 10 kHz because the bilinear transform squeezes the top
    // of the spectrum: tan(37.5°) / tan(3.75°) is 11.7, and 40 log10 of that is 42.7. At 100 Hz
    // the warp is negligible, so the high-pass shows a plain -40.
    for (const auto& c : linearResponses)
    {
        PreparedFilter f(48000, c.filterType, 1000, c.resonance, 0, c.slope);
        EXPECT_NEAR(f.monoGainDb(c.frequency), c.expectedDb, c.toleranceDb)
            << "type " << c.filterType << " slope " << c.slope << " at " << c.frequency << " Hz";
    }
}

TEST(LinearSVF, MagnitudeQueryAgreesWithMeasuredGain)
{
    for (int type : { (int) LP, (int) HP, (int) BP, (int) Notch, (int) Peak, (int) LowShelf, (int) HighShelf })
        for (float slope : { 12.0f, 18.0f, 48.0f })
            for (double frequency : { 100.0, 1000.0, 5000.0 })
            {
                // Shelf and bell types read this slot as a boost, so they get 6 dB; the others get
                // the neutral resonance.
                const float resonance = usesShelfParameters(type) ? 6.0f : 0.707f;
                PreparedFilter f(48000, type, 1000, resonance, 0, slope);
                const double drawn = toDb(f.filter.getMagnitudeForFrequency((float) frequency, 48000.0f));
                if (drawn < -60.0)
                    continue; // a notch's floor is below what a float signal measures
                EXPECT_NEAR(f.monoGainDb(frequency), drawn, 0.3)
                    << "type " << type << " slope " << slope << " at " << frequency << " Hz";
            }
}

TEST(LinearSVF, CornerGainIsIndependentOfSampleRate)
{
    // Prewarping maps the cutoff exactly at each rate, so the gain there must not move.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        PreparedFilter f(rate, LP, 1000, 0.707f, 0, 12);
        EXPECT_NEAR(f.monoGainDb(1000.0), -1.09, 0.1) << rate;
    }
}

TEST(LinearSVF, FiltersRightAfterPrepare)
{
    // No setFilterParams call follows, so prepare alone has to turn the stored values into working
    // coefficients.
    LinearSVF svf;
    svf.prepare({ 48000.0, 512, 1 });
    const double gain = sineGainDb(
        [&](float* s, int n) {
            for (int i = 0; i < n; ++i)
                s[i] = svf.processSample(s[i]);
        },
        10000.0, 48000.0);
    EXPECT_NEAR(gain, -42.7, 0.3); // the stored 1 kHz cutoff, resonance 0.707 and one section
}

TEST(LinearSVF, NewResponseTypeActsAtOnceWhileCleanWaitsForSlowUpdate)
{
    LinearSVF linear;
    CleanSVF clean;
    // Both filters settle as low-passes and then get only a new type, without a parameter call
    // that could apply it.
    for (FilterTopology* t : { (FilterTopology*) &linear, (FilterTopology*) &clean })
    {
        t->prepare({ 48000.0, 512, 1 });
        t->setFilterParams(1000, 0.707f, 0, 12);
        t->setFilterParams(1000, 0.707f, 0, 12); // the slow update has passed
        t->setFilterType(HP);
    }
    auto processWith = [](FilterTopology& t) {
        // Captures the filter by reference, so its state and settings carry over from one
        // measurement to the next.
        return [&t](float* s, int n) {
            for (int i = 0; i < n; ++i)
                s[i] = t.processSample(s[i]);
        };
    };
    EXPECT_NEAR(sineGainDb(processWith(linear), 100.0, 48000.0), -40.0, 0.2);
    // A high-pass would show -40 dB at 100 Hz; passing the tone almost unchanged proves that the
    // old mix is still in use.
    EXPECT_GT(sineGainDb(processWith(clean), 100.0, 48000.0), -1.0); // still the low-pass mix

    // The force call only takes effect through the setFilterParams call after it.
    clean.forceFullUpdate();
    clean.setFilterParams(1000, 0.707f, 0, 12);
    EXPECT_NEAR(sineGainDb(processWith(clean), 100.0, 48000.0), -40.0, 0.2);
}

TEST(LinearSVF, SpreadMovesChannelCutoffsWhileTheCurveShowsTheNominalOne)
{
    // The drive slot sets the channel spread here, and 100 is the full half octave each way.
    PreparedFilter f(48000, LP, 1000, 0.707f, 100, 12);
    const int n = 36000;
    // These are 1000 / sqrt 2 and 1000 x sqrt 2, the corners expected for left and right. Each
    // channel is checked only at its own corner, where it must show the usual -1.09 dB.
    for (double tone : { 707.1, 1414.2 })
    {
        auto l = sine(tone, 48000, n), r = l;
        float* channels[] = { l.data(), r.data() };
        for (int pos = 0; pos < n; pos += 512)
        {
            // Blocks never exceed the 512 samples given to prepare; the last one holds the
            // remaining 160.
            float* chunk[] = { channels[0] + pos, channels[1] + pos };
            juce::dsp::AudioBlock<float> block(chunk, 2, (size_t) std::min(512, n - pos));
            f.filter.process(juce::dsp::ProcessContextReplacing<float>(block));
        }
        const double leftDb = toDb(toneAmplitude(l, tone, 48000, 0.3));
        const double rightDb = toDb(toneAmplitude(r, tone, 48000, 0.3));
        // Left runs at 1/sqrt 2 of the cutoff, right at sqrt 2 times it.
        if (tone < 1000)
            EXPECT_NEAR(leftDb, -1.09, 0.15);
        else
            EXPECT_NEAR(rightDb, -1.09, 0.15);
    }
    // The drawn curve keeps its corner at 1 kHz, between the two channels.
    EXPECT_NEAR(toDb(f.filter.getMagnitudeForFrequency(1000, 48000)), -1.09, 0.1);
}

TEST(CleanSVF, ResonanceAndSlopeShapeTheCascade)
{
    CleanSVF svf;
    svf.prepare({ 44100.0, 512, 1 });

    svf.setFilterParams(1000, 0.707f, 0, 24);
    ASSERT_EQ(svf.getActiveSections(), 2);
    // The two sections take the Q values of a fourth-order Butterworth, 1 / (2 cos 22.5°) and 1 /
    // (2 cos 67.5°).
    EXPECT_NEAR(svf.getSectionQ(0), 0.5411961f, 1e-6f);
    EXPECT_NEAR(svf.getSectionQ(1), 1.306563f, 1e-6f);

    // Without this the change from 24 to 96 dB could wait for a later slow update and the count
    // would still be 2.
    svf.forceFullUpdate();
    svf.setFilterParams(1000, 0.707f, 0, 96);
    EXPECT_EQ(svf.getActiveSections(), 8);

    // Resonance 10 puts the corner 24 dB up (2.7 x 10 - 3 dB over a Q of sqrt 2, on one section).
    PreparedFilter resonant(44100, LP, 1000, 10, 0, 12);
    EXPECT_NEAR(resonant.monoGainDb(1000), 24.0, 0.3);
}

TEST(CleanSVF, FlatShelfTotalsTheBoostAndCutoffIsLimited)
{
    CleanSVF svf;
    svf.prepare({ 44100.0, 512, 1 });
    svf.setFilterType(LsPeakHs);
    svf.setFilterParams(1000, 6.0f, 0, 12);
    auto run = [&](float* s, int n) {
        for (int i = 0; i < n; ++i)
            s[i] = svf.processSample(s[i]);
    };
    // The probes lie on either side of the 1 kHz cutoff. Both must show the same 6 dB, as the
    // combined shape lifts the whole band evenly instead of adding its parts up to more.
    EXPECT_NEAR(sineGainDb(run, 200, 44100), 6.0, 0.05);
    EXPECT_NEAR(sineGainDb(run, 5000, 44100), 6.0, 0.05);

    svf.setFilterType(LP);
    svf.forceFullUpdate();
    svf.setFilterParams(5, 0.707f, 0, 12);
    // A cutoff of 5 Hz is raised to 20 Hz.
    EXPECT_FLOAT_EQ(svf.getSectionG(0), FilterMath::prewarpTan(20.0f / 44100.0f));
    svf.setFilterParams(30000, 0.707f, 0, 12);
    // 30 kHz is held at 0.49 of the sample rate. The coefficient climbs steeply there, so the
    // tolerance is scaled by its size.
    EXPECT_NEAR(svf.getSectionG(0), FilterMath::prewarpTan(0.49f), 1e-5f * svf.getSectionG(0));
}

TEST(UnifiedSVF, SectionCountBlendsAndLimits)
{
    UnifiedSVF svf;
    svf.prepare({ 48000.0, 512, 1 });

    svf.setFilterParams(0.49f * 48000.0f, 0.707f, 0, 12);
    // The cutoff is far up the spectrum, where the tangent would be about 32, so this checks the
    // filter's own much lower cap.
    EXPECT_LE(svf.getSectionG(), 0.97f);

    svf.setFilterType(LowShelf);
    // For a shelf the second slot is the boost control, and the last one counts sections instead
    // of dB.
    svf.setFilterParams(1000, 5, 0.707f, 1);
    EXPECT_FLOAT_EQ(svf.getGainTerm(), 0.5f);
    svf.setFilterParams(1000, 10, 0.707f, 1);
    // The scale is not linear: doubling the control from 5 to 10 takes the term from 0.5 to 20.
    EXPECT_FLOAT_EQ(svf.getGainTerm(), 20.0f);
}

TEST(UnifiedSVF, DrawnResponseMatchesTheClosedLoop)
{
    // Feedback on (drive 1), one, a blend of one and two, and eight sections.
    for (float order : { 1.0f, 1.5f, 8.0f })
        for (int type : { (int) LP, (int) HP, (int) BP, (int) Peak })
        {
            UnifiedSVF svf;
            svf.prepare({ 48000.0, 512, 1 });
            svf.setFilterType((FilterType) type);
            // The bell takes its boost in the second slot and 0.707 in the third, while the other
            // types take resonance there and drive 1.
            svf.setFilterParams(1000, type == Peak ? 7.0f : 0.707f, type == Peak ? 0.707f : 1.0f, order);
            for (double frequency : { 200.0, 1000.0, 4000.0 })
            {
                // Clears the ringing of the previous tone, which would otherwise leak into this
                // reading; the parameters are expected to survive.
                svf.reset();
                auto run = [&](float* s, int n) {
                    for (int i = 0; i < n; ++i)
                        s[i] = svf.processSample(s[i]);
                };
                EXPECT_NEAR(sineGainDb(run, frequency, 48000),
                            toDb(svf.getMagnitudeForFrequency((float) frequency, 48000)), 0.3)
                    << "order " << order << " type " << type << " at " << frequency;
            }
        }
}
