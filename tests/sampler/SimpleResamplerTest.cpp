/*
 * Checks SimpleResampler, which reads a mono source at one speed per output sample and returns the
 * distance moved, leaving it to the caller to keep the position. Most tests go through read() with
 * a ramp, whose values reveal which source sample an output came from, or with a sine, whose level
 * can be measured. Because outputs pass through the anti-alias stages, exact sequences are
 * compared after running them through ReferenceStages. Later tests compare readers with one
 * another: a pair with two single readers, and a reader that filters above speed 1 with one that
 * always filters and one that never does.
 */
#include "sampler/SimpleResampler.h"

#include "support/AllocationCounter.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>

namespace
{
// With the default slope of 1 the value of a sample is its own index.
std::vector<float> ramp(int length, float slope = 1.0f)
{
    std::vector<float> r((size_t) length);
    for (int k = 0; k < length; ++k)
        r[(size_t) k] = slope * (float) k;
    return r;
}

// The two anti-alias stages as the resampler is documented to build them: an independent copy to compare with.
struct ReferenceStages
{
    explicit ReferenceStages(float cutoff)
    {
        for (auto* s : { &a, &b })
        {
            s->setType(juce::dsp::StateVariableTPTFilterType::lowpass);
            s->prepare({ 48000.0, 1024, 1 });
            s->setCutoffFrequency(cutoff);
        }
    }
    // The stages keep state from call to call, so a reference must be fed the expected values in
    // output order, one call per output.
    float operator()(float x) { return b.processSample(0, a.processSample(0, x)); }
    juce::dsp::StateVariableTPTFilter<float> a, b;
};

// The distance is the movement returned by resample(), not an end position, so a caller that reads
// on must add it to its start.
std::vector<float> read(SimpleResampler& r, const std::vector<float>& source, float start,
                        const std::vector<float>& speeds, bool loop, double* distance = nullptr)
{
    std::vector<float> out(speeds.size());
    juce::Array<float> speedArray(speeds.data(), (int) speeds.size());
    const double d = r.resample(out.data(), source.data(), (int) source.size(), start, speedArray, loop);
    if (distance != nullptr)
        *distance = d;
    return out;
}
} // namespace

TEST(SimpleResampler, SpeedOneCopiesTheSourceThroughThePostFilter)
{
    const auto source = ramp(200, 0.01f);
    SimpleResampler r;
    const auto out = read(r, source, 10.0f, std::vector<float>(100, 1.0f), false);

    // The cutoff at speed 1 is 0.45 × 48000 = 21600 Hz, the value the redesign test below also
    // expects from getCutoffHz().
    ReferenceStages reference(0.45f * 48000.0f);
    for (int n = 0; n < 100; ++n)
        ASSERT_NEAR(out[(size_t) n], reference(source[(size_t) (10 + n)]), 1e-5f) << "output " << n;
}

TEST(SimpleResampler, EndsHoldOrWrap)
{
    // Source values are their own indices, so every output names the sample it was read from.
    const int length = 16;
    const auto source = ramp(length);
    struct Case
    {
        const char* name;
        float start;
        float speed;
        bool loop;
        std::vector<float> expected;
    };
    // From 13 at speed 1 the read takes 13, 14 and 15, and the next index is 16, outside the 16
    // samples: held it stays on 15, looped it becomes 0. Backwards from 2, index -1 becomes 0 when
    // held and 15 when looped.
    const std::vector<Case> cases {
        { "past the end holds the last sample", 13.0f, 1.0f, false, { 13, 14, 15, 15, 15, 15 } },
        { "before 0 holds the first sample", 2.0f, -1.0f, false, { 2, 1, 0, 0, 0, 0 } },
        { "looped forward read wraps to the start", 13.0f, 1.0f, true, { 13, 14, 15, 0, 1, 2 } },
        { "looped backward read continues from the end", 2.0f, -1.0f, true, { 2, 1, 0, 15, 14, 13 } },
    };

    for (const auto& c : cases)
    {
        // A new reader for each case, since filter state left by the previous case would change
        // the first outputs.
        SimpleResampler r;
        double distance = 0;
        const auto out = read(r, source, c.start, std::vector<float>(c.expected.size(), c.speed), c.loop, &distance);
        ReferenceStages reference(0.45f * 48000.0f);
        // The expected numbers are raw source values, so they go through the reference stages
        // before they can be compared with the filtered output.
        for (size_t n = 0; n < c.expected.size(); ++n)
            EXPECT_NEAR(out[n], reference(c.expected[n]), 1e-4f) << c.name << ", output " << n;
        // Holding or wrapping does not shorten the distance: six outputs at speed -1 return -6,
        // even though the held read stopped at sample 0.
        EXPECT_DOUBLE_EQ(distance, (double) c.speed * (double) c.expected.size()) << c.name;
    }
}

TEST(SimpleResampler, FastReadsPastTheEndsSettleOnTheEndSample)
{
    const auto source = ramp(64);
    for (const float speed : { 2.5f, -2.5f })
    {
        SimpleResampler r;
        // Starting at 50 the read passes the last sample, 63, after six steps of 2.5 (50 + 15 =
        // 65), and backwards from 14 it passes 0 after six as well. By output 20 the filters must
        // have settled completely, as the comparison is exact.
        const auto out = read(r, source, speed > 0 ? 50.0f : 14.0f, std::vector<float>(40, speed), false);
        for (size_t n = 20; n < out.size(); ++n)
            EXPECT_EQ(out[n], out.back()) << "speed " << speed << ", output " << n;
    }
}

// Reading forwards still before the source's start (a scratch turning round after running past it): the
// pre-filter waits at the first sample instead of running through the whole source at each block's end.
TEST(SimpleResampler, AForwardReadBeforeTheStartDoesNotWalkTheSource)
{
    const auto source = ramp(100000);
    SimpleResampler r;
    // Eight outputs at speed 2 read positions -40 to -26, all before the source. They hold sample
    // 0, which is 0 in a ramp, and the pre-filter may not have gone beyond the first sample of the
    // 100000.
    const auto before = read(r, source, -40.0f, std::vector<float>(8, 2.0f), false);
    EXPECT_LE(r.getFilteredUntil(), 1);
    for (float y : before)
        EXPECT_EQ(y, 0.0f);

    // Once the read reaches the source it goes on from there.
    const auto into = read(r, source, -24.0f, std::vector<float>(40, 2.0f), false);
    EXPECT_GT(into.back(), 40.0f);
    // Forty outputs from -24 end at position 54, so a pre-filter that keeps pace with the read
    // stays below 60.
    EXPECT_LT(r.getFilteredUntil(), 60);
}

TEST(SimpleResampler, ReturnsTheSumOfTheSpeeds)
{
    const auto source = ramp(1000);
    SimpleResampler r;
    double distance = 0;
    // 0.5 + 1.5 - 2 + 3.25 + 0 + 1 = 4.25. The terms are exact in binary, and the negative and
    // zero speeds count like the others.
    read(r, source, 100.0f, { 0.5f, 1.5f, -2.0f, 3.25f, 0.0f, 1.0f }, false, &distance);
    EXPECT_DOUBLE_EQ(distance, 4.25);
}

TEST(SimpleResampler, RedesignsOnlyForSpeedMovesAboveThreshold)
{
    SimpleResampler r;
    r.refreshCoefficients(1.0f);
    ASSERT_DOUBLE_EQ(r.getLastSpeed(), 1.0);
    EXPECT_FLOAT_EQ(r.getCutoffHz(), 0.45f * 48000.0f);

    r.refreshCoefficients(1.005f);
    // The comparison is with the last designed speed, so small moves leave getLastSpeed() at 1.0
    // until one is large enough, as the 2 % move to 1.02 is.
    EXPECT_DOUBLE_EQ(r.getLastSpeed(), 1.0) << "a 0.5 % move must not redesign";

    r.refreshCoefficients(1.02f);
    EXPECT_NEAR(r.getLastSpeed(), 1.02, 1e-6);

    r.refreshCoefficients(2.0f);
    // At speed 2 the cutoff is 12000 Hz. Doubled by the read, that is 24000 Hz, half the output
    // rate and the highest frequency the output can hold.
    EXPECT_FLOAT_EQ(r.getCutoffHz(), 0.25f * 48000.0f);
    r.refreshCoefficients(0.0f);
    EXPECT_FLOAT_EQ(r.getCutoffHz(), 1200.0f) << "a stopped read is smoothed at 1200 Hz";
}

TEST(SimpleResampler, PreFilterAttenuatesTonesThatWouldAlias)
{
    // 20 kHz read at speed 2 lands at 40 kHz and folds to 8 kHz: the pre-filter must take it down.
    const auto source = Signals::sine(20000.0, 48000.0, 12000);
    // 4000 outputs at speed 2 use about 8000 of the 12000 source samples, so the end of the source
    // plays no part in the measurement.
    const auto speeds = std::vector<float>(4000, 2.0f);

    SimpleResampler filtered, raw;
    // With the stages off, this reader lets the folded tone through and serves as the reference
    // level.
    raw.setAntiAliasing(false);
    const auto withFilter = read(filtered, source, 0.0f, speeds, false);
    const auto without = read(raw, source, 0.0f, speeds, false);

    const double folded = 8000.0 / 48000.0;
    // Both levels are taken at the folded 8 kHz. Their difference is what the filtering removes,
    // whatever level the interpolation alone gives.
    const double rejection = Meters::gainDbAt(without.data() + 500, 3000, folded)
                             - Meters::gainDbAt(withFilter.data() + 500, 3000, folded);
    EXPECT_GT(rejection, 15.0);
}

TEST(SimpleResampler, ConstantRateConversionKeepsTheLevel)
{
    const auto source = Signals::sine(1000.0, 44100.0, 44100);
    std::vector<float> out(48000);
    SimpleResampler r;
    r.reset(0.0f);
    // The step is 44100 / 48000 = 0.91875, so 48000 outputs cover 44100 source samples. The small
    // tolerance below is for the rounded float step.
    const double moved = r.resampleConstantRate(out.data(), source.data(), 44100, 0.0f, 48000, 44100.0f / 48000.0f,
                                                false);
    EXPECT_NEAR(moved, 44100.0, 0.01);
    // 9600 samples hold 200 whole cycles of the tone, and the first 1000 are left out for the
    // filters' start-up.
    EXPECT_NEAR(Meters::gainDbAt(out.data() + 1000, 9600, 1000.0 / 48000.0), 0.0, 0.1);
}

TEST(SimpleResampler, WholeArrayResamplingKeepsOnePeriod)
{
    juce::Array<float> input, output;
    for (const auto x : Signals::sine(1.0, 100.0, 100, 1.0, 0.3))
        input.add(x + 0.25f);
    output.resize(150);

    SimpleResampler r;
    // The return value equals the number of output samples, 150, and not the 100 samples of input.
    EXPECT_EQ(r.resampleBuffer(output, input), 150.0);

    // One period filled the 100 inputs, so it must now fill the 150 outputs, which is 1/150 of a
    // cycle per sample.
    const auto fit = Meters::fitSine(output.begin(), 150, 1.0 / 150.0);
    EXPECT_NEAR(fit.amplitude, 1.0, 0.02);
    double mean = 0;
    for (const auto x : output)
        mean += (double) x;
    EXPECT_NEAR(mean / 150.0, 0.0, 1e-5);
}

TEST(SimpleResampler, SteadyStateAllocatesNothingWhileTheSpeedChangesEverySample)
{
    const auto source = Signals::sine(440.0, 48000.0, 48000);
    std::vector<float> out(512);
    juce::Array<float> speeds;
    speeds.resize(512);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> speed(-2.5f, 2.5f);

    SimpleResampler r;
    double position = 20000.0;
    // A first read before counting, at speed 0 because resize() filled the array with zeros, lets
    // the reader set itself up.
    position += r.resample(out.data(), source.data(), 48000, (float) position, speeds, true);

    AllocationCounter::Scope scope;
    for (int block = 0; block < 20; ++block)
    {
        for (auto& s : speeds)
            s = speed(random);
        // Alternates between looping and holding, so both ways of treating the ends come under the
        // allocation count.
        position += r.resample(out.data(), source.data(), 48000, (float) position, speeds, block % 2 == 0);
        // The constant-rate read shares the reader and the position with the varying read, so
        // switching between the two must not allocate either.
        position += r.resampleConstantRate(out.data(), source.data(), 48000, (float) position, 512, 1.7f, false);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(SimpleResampler, NonFiniteInputAndEmptySourceDoNotCrash)
{
    const auto source = ramp(32);
    SimpleResampler r;
    // A NaN start and infinite and NaN speeds would give no valid index if they were used as they
    // are. Every output must still be finite.
    const auto out = read(r, source, std::numeric_limits<float>::quiet_NaN(),
                          { std::numeric_limits<float>::infinity(), 1.0f, std::nanf("") }, true);
    for (const auto x : out)
        EXPECT_TRUE(std::isfinite(x));

    // Filled with ones, so the zeros expected below show that the read wrote silence and did not
    // just return early.
    std::vector<float> dest(4, 1.0f);
    juce::Array<float> speeds { 1.0f, 1.0f, 1.0f, 1.0f };
    // A source of length 0 still reports the sum of the four speeds, so a caller's position moves
    // on as usual.
    EXPECT_EQ(r.resample(dest.data(), source.data(), 0, 0.0f, speeds, true), 4.0);
    EXPECT_EQ(dest, std::vector<float>(4, 0.0f));
}

TEST(SimpleResampler, APairWritesBitForBitWhatTwoReadersWouldWrite)
{
    constexpr int length = 4096, block = 512;
    const auto left = Signals::sine(997.0, 48000.0, length);
    // The right channel is noise and the left a tone, so a pair that mixed up its channels or
    // filter states could not pass.
    std::vector<float> right((size_t) length);
    std::mt19937 noise(5);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (auto& x : right)
        x = sample(noise);

    // A chorus's swing about speed 1 (both paths and the retuning in every block), and reads in both directions
    // with walks too long to follow; each with the stages on and off, looped and held at the ends. A right reader
    // that read on its own before stands elsewhere, which the pair must notice.
    struct Case
    {
        const char* name;
        std::function<float(int)> speedAt;
        bool antiAlias, loop, rightReadAlone;
    };
    // Swings between 0.97 and 1.03, which crosses speed 1 and moves far enough to retune the
    // filters along the way.
    const auto swing = [](int n) { return 1.0f + 0.03f * std::sin(0.002f * (float) n); };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wild(-2.5f, 2.5f);
    // One speed for each output of the four blocks. The table is fixed before the cases run, so
    // all readers see the same values.
    std::vector<float> wildSpeeds(4 * block);
    for (auto& s : wildSpeeds)
        s = wild(random);
    const auto wildAt = [&wildSpeeds](int n) { return wildSpeeds[(size_t) n]; };
    const Case cases[] = {
        { "swing, looped", swing, true, true, false },     { "swing, no stages", swing, false, true, false },
        { "swing, held ends", swing, true, false, false }, { "wild, looped", wildAt, true, true, false },
        { "wild, held ends", wildAt, true, false, false }, { "right read alone first", swing, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two readers are driven as a pair and two one by one over the same blocks. Everything
        // done to one side must be done to the other, or the comparison means nothing.
        SimpleResampler pairLeft, pairRight, aloneLeft, aloneRight;
        for (auto* r : { &pairLeft, &pairRight, &aloneLeft, &aloneRight })
        {
            r->setAntiAliasing(c.antiAlias);
            r->reset(0.0f);
        }
        std::vector<float> speeds(block), outs[4];
        for (auto& o : outs)
            o.resize(block);
        if (c.rightReadAlone)
        {
            std::fill(speeds.begin(), speeds.end(), 3.0f);
            // Both right readers make the same read, so they stay equal to each other while
            // pairRight no longer stands where pairLeft does. The output is scratch that the first
            // block overwrites.
            for (auto* r : { &pairRight, &aloneRight })
                r->resample(outs[0].data(), right.data(), length, 100.0, speeds.data(), block, c.loop);
        }

        // A fractional start, so the readers have to interpolate and not merely copy samples.
        double position = 1000.25;
        for (int b = 0; b < 4; ++b)
        {
            for (int n = 0; n < block; ++n)
                speeds[(size_t) n] = c.speedAt(b * block + n);
            const double moved = SimpleResampler::resamplePair(pairLeft, pairRight, outs[0].data(), outs[1].data(),
                                                               left.data(), right.data(), length, position,
                                                               speeds.data(), block, c.loop);
            // The single readers get the same position and speeds as the pair, and position moves
            // on only after both sides have read.
            const double movedLeft = aloneLeft.resample(outs[2].data(), left.data(), length, position, speeds.data(),
                                                        block, c.loop);
            aloneRight.resample(outs[3].data(), right.data(), length, position, speeds.data(), block, c.loop);
            // Exact comparisons: a pair that is merely close to two single readers fails.
            ASSERT_EQ(moved, movedLeft) << "block " << b;
            ASSERT_EQ(outs[0], outs[2]) << "left, block " << b;
            ASSERT_EQ(outs[1], outs[3]) << "right, block " << b;
            position += moved;
        }
    }
}

TEST(SimpleResampler, FilteringOnlyAboveSpeedOneReadsBareBelowItAndCrossfadesBetween)
{
    const auto source = Signals::sine(1000.0, 48000.0, 20000);
    // onlyAbove is the reader under test. The other two are its references, one with the stages on
    // at all speeds and one without them.
    SimpleResampler onlyAbove, always, bare;
    onlyAbove.setFilterBelowSpeedOne(false);
    bare.setAntiAliasing(false);
    for (auto* r : { &onlyAbove, &always, &bare })
        r->reset(0.0f);

    // Below speed 1, up to 2.5, and back to speed 1, read on from where each stretch ends.
    struct Stretch
    {
        float speed;
        int length;
    };
    // The read runs from 100.5 to 400.5, 1900.5 and 2300.5, well inside the source, so the ends
    // have no influence. The last stretch is at exactly 1, which must count as not above it.
    const Stretch stretches[] = { { 0.75f, 400 }, { 2.5f, 600 }, { 1.0f, 400 } };
    double position = 100.5;
    float last = 0.0f, lastAlways = 0.0f, lastSpeed = 0.0f;
    bool first = true;
    for (const auto& stretch : stretches)
    {
        SCOPED_TRACE(stretch.speed);
        std::vector<float> outs[3];
        const std::vector<float> speeds((size_t) stretch.length, stretch.speed);
        double moved = 0.0;
        int k = 0;
        for (auto* r : { &onlyAbove, &always, &bare })
        {
            outs[k].resize((size_t) stretch.length);
            // The readers get the same speeds, so they return the same distance and it does not
            // matter whose is kept.
            moved = r->resample(outs[k++].data(), source.data(), (int) source.size(), position, speeds.data(),
                                stretch.length, false);
        }
        position += moved;

        // No step larger than the tone's own, nor than the always-filtering reader's where its stages retune:
        // neither switch of path clicks.
        for (int n = 0; n < stretch.length; ++n)
        {
            const float y = outs[0][(size_t) n], yAlways = outs[1][(size_t) n];
            // The first output of a stretch is compared with the last one of the stretch before,
            // so the larger of the two speeds sets the step allowed there.
            const float speed = n == 0 ? std::max(lastSpeed, stretch.speed) : stretch.speed;
            // The largest step a full-level tone can make between outputs. At speed 2.5 it is 2π ×
            // 2500 / 48000, about 0.33, so the limit below is at least 0.39.
            const float toneStep = juce::MathConstants<float>::twoPi * 1000.0f * speed / 48000.0f;
            // The very first output has no predecessor, and a comparison with the initial 0 would
            // say nothing about clicks.
            if (! first)
            {
                ASSERT_LT(std::abs(y - last), 1.2f * std::max(toneStep, std::abs(yAlways - lastAlways)))
                    << "output " << n;
            }
            last = y;
            lastAlways = yAlways;
            first = false;
        }
        lastSpeed = stretch.speed;

        // Once the crossfade is over: the bare read itself below speed 1, the always-filtered one above it.
        for (int n = SimpleResampler::pathCrossfadeLength + 100; n < stretch.length; ++n)
        {
            const auto& reference = stretch.speed <= 1.0f ? outs[2] : outs[1];
            // At speed 1 and below the tolerance is 0, so the output must be the unfiltered read
            // exactly. Above it the match with the always-filtering reader may be off by 1e-4.
            ASSERT_NEAR(outs[0][(size_t) n], reference[(size_t) n], stretch.speed <= 1.0f ? 0.0f : 1.0e-4f)
                << "output " << n;
        }
    }
}
