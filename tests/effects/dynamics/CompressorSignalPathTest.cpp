// The compressor's block: levels, lookahead, ballistics, routing, make-up, audition and publishing.
#include "effects/dynamics/CompressorRig.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using C = CompressorProcessor;

// The floor keeps the logarithm finite: a gain of 0 reads as -300 dB.
double dbOf(double x) { return 20.0 * std::log10(std::max(x, 1.0e-15)); }

// The detector's gain in dB at every sample of a run, from the gains each block leaves behind.
std::vector<double> gainTrace(CompressorRig& rig, long numSamples, const CompressorRig::Input& input)
{
    // Runs one block at a time because the gain array is read after each block, before the next
    // run replaces it. The length is rounded up to whole blocks: 24000 samples in blocks of 256
    // give 94 blocks and 24064 entries.
    std::vector<double> trace;
    for (long done = 0; done < numSamples; done += rig.blockSize)
    {
        rig.run(rig.blockSize, 2, input);
        // Follows detector 0 only, which is enough when both channels carry the same signal.
        const float* g = rig.comp.getGainArray(0);
        for (int i = 0; i < rig.blockSize; ++i)
            trace.push_back(dbOf(g[i]));
    }
    return trace;
}

// Seconds from a -40 to -10 dB step until the gain stays within 1 dB of where it ends.
double attackSeconds(double rate, float attackMs)
{
    CompressorRig rig(rate, 256);
    // With this threshold and ratio the quiet tone is left alone and the loud one loses 5 dB, so
    // the time found is the one the gain takes to come within 1 dB of about -5 dB.
    rig.plain(-20.0f, 0.5f);
    rig.set(C::attackIndex, attackMs);
    rig.set(C::releaseIndex, 50.0f);
    // Both tones are computed from the running sample index, so the level steps without a jump in
    // phase.
    const auto quiet = CompressorRig::sine(1000.0, rate, -40.0), loud = CompressorRig::sine(1000.0, rate, -10.0);
    // 0.3 s of the quiet tone settles the envelope and lets the make-up's 0.2 s fade finish before
    // the step.
    const long step = (long) (0.3 * rate);
    rig.run(step, 2, quiet);
    const auto trace = gainTrace(rig, (long) (0.5 * rate), [&](int c, long i) { return loud(c, i); });
    const double final = trace.back();
    // Keeps the position after the last sample outside the 1 dB band, so ripple that only touches
    // the band early does not count as settled. If sample 479 is the last one outside at 48 kHz,
    // the result is 480 / 48000, or 10 ms.
    size_t last = 0;
    for (size_t i = 0; i < trace.size(); ++i)
        if (std::abs(trace[i] - final) > 1.0)
            last = i + 1;
    return (double) last / rate;
}
} // namespace

TEST(CompressorSignalPath, ASteadySineLeavesAtTheLevelTheCurveGivesAtEveryRate)
{
    for (const auto& [rate, tolerance] : { std::pair { 48000.0, 0.2 }, std::pair { 44100.0, 0.3 },
                                           std::pair { 96000.0, 0.3 }, std::pair { 192000.0, 0.3 } })
    {
        SCOPED_TRACE(rate);
        CompressorRig rig(rate);
        // The ratio is the share of the overshoot that is removed: -10 dB is 10 dB over the
        // threshold, 0.75 of that is 7.5 dB, and the tone leaves at -17.5 dB.
        rig.plain(-20.0f, 0.75f);
        rig.set(C::attackIndex, 1.0f);
        rig.set(C::releaseIndex, 50.0f);
        const auto y = rig.run((long) rate, 2, CompressorRig::sine(1000.0, rate, -10.0));
        // Measures the second half of the one-second run, after the make-up fade and the attack
        // have settled.
        EXPECT_NEAR(rig.rmsDb(y[0], 0.5, 1.0), -17.5, tolerance);
        EXPECT_NEAR(rig.rmsDb(y[1], 0.5, 1.0), -17.5, tolerance);
        EXPECT_EQ(rig.allocations, 0u);
    }
}

TEST(CompressorSignalPath, LookaheadDelaysTheAudioByWholeSamples)
{
    // The delay is cut to whole samples: 5 ms at 44.1 kHz is 220.5, which gives 220.
    for (const auto& [rate, ms, delay] : { std::tuple { 48000.0, 10.0f, 480 }, std::tuple { 96000.0, 10.0f, 960 },
                                           std::tuple { 48000.0, 0.0f, 0 }, std::tuple { 44100.0, 5.0f, 220 } })
    {
        SCOPED_TRACE(rate);
        CompressorRig rig(rate, 256);
        // An impulse of 0.5 is about -6 dB, below the 0 dB threshold, so the gain stays at 1 and
        // the output can be compared exactly.
        rig.plain(0.0f, 0.5f);
        rig.set(C::lookaheadIndex, ms);
        // The latency must be right as soon as the parameter is set, before any block has run.
        EXPECT_EQ(rig.comp.getLatencySamples(), delay);
        rig.run((long) (0.3 * rate), 2, {}); // the make-up has faded in
        // The rig counts samples from its first block, so the impulse lands at index 100 of the
        // next run. The lambda copies this number because the rig's position moves on while it
        // runs.
        const long at = rig.position + 100;
        const auto y = rig.run(2048, 2, [at](int, long i) { return i == at ? 0.5f : 0.0f; });
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ(y[0][(size_t) i], i == 100 + delay ? 0.5f : 0.0f) << "sample " << i;
    }
}

TEST(CompressorSignalPath, AttackTimesScaleAndHoldAcrossRates)
{
    // The 48 kHz times serve as the reference. Only ratios are checked, since the time to come
    // within 1 dB is not the attack setting itself.
    const double ten = attackSeconds(48000.0, 10.0f), forty = attackSeconds(48000.0, 40.0f);
    EXPECT_NEAR(forty / ten, 4.0, 0.6);
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        EXPECT_NEAR(attackSeconds(rate, 10.0f) / ten, 1.0, 0.1) << rate;
        EXPECT_NEAR(attackSeconds(rate, 40.0f) / forty, 1.0, 0.1) << rate;
    }
}

TEST(CompressorSignalPath, AutomaticReleaseFollowsTheCrestFactor)
{
    // 24 samples up and 24 down make a 1 kHz square wave at 48 kHz, whose peak equals its RMS.
    const auto square = [](int, long i) { return (i / 24) % 2 == 0 ? 0.3f : -0.3f; };
    // The expected times are 20 ms times the crest factor: the square root of 2 for the sine,
    // giving 28.28 ms, and 1 for the square wave.
    for (const auto& [input, ms, tolerance] :
         { std::tuple { CompressorRig::sine(1000.0, 48000.0, -10.0), 28.28f, 0.5f },
           std::tuple { CompressorRig::Input(square), 20.0f, 0.3f } })
    {
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        rig.set(C::autoReleaseIndex, 1.0f);
        rig.run(24000, 2, input);
        EXPECT_NEAR(rig.comp.getReleaseInUseMs(), ms, tolerance);
    }
    // The control leaves both release parameters as a new compressor has them, so it also pins the
    // starting values: automatic release off and 50 ms.
    CompressorRig fixed;
    fixed.plain(-20.0f, 0.5f);
    fixed.run(4800, 2, CompressorRig::sine(1000.0, 48000.0, -10.0));
    EXPECT_NEAR(fixed.comp.getReleaseInUseMs(), 50.0f, 1.0e-3f);
}

TEST(CompressorSignalPath, UpwardCompressionAndDownwardExpansionFollowAFallingLevelWithTheAttack)
{
    // Attack 1 ms, release 2 s: 30 ms after a fall from -10 to -40 dB only the attack has brought the
    // envelope down.
    for (int mode = 0; mode < 4; ++mode)
    {
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        rig.set(C::attackIndex, 1.0f);
        rig.set(C::releaseIndex, 2000.0f);
        rig.comp.setMode((C::CompressorMode) mode);
        rig.run(24000, 2, CompressorRig::sine(1000.0, 48000.0, -10.0));
        // 1440 samples are 30 ms: thirty times the attack but only 1.5 percent of the release. A
        // mode that falls with the release has hardly left -10 dB by then, which the -12 dB limit
        // below allows for.
        rig.run(1440, 2, CompressorRig::sine(1000.0, 48000.0, -40.0));
        const double envelopeDb = dbOf(rig.comp.getDetectorEnvelope(0));
        if (mode == C::CompressUp || mode == C::ExpandDown)
            EXPECT_NEAR(envelopeDb, -40.0, 0.5) << mode;
        else
            EXPECT_GT(envelopeDb, -12.0) << mode;
    }
}

TEST(CompressorSignalPath, RoutesTheDetectorByLinkMidSideAndSidechain)
{
    struct Case
    {
        const char* name;
        int channels;
        float link;
        bool sidechain, midSide;
        std::array<double, 4> inDb;     // per channel; below -200 a sign-flipped copy of channel 0
        std::array<double, 2> expected; // output RMS of channels 0 and 1
        double tolerance;
    };
    // At link 0 each channel follows itself, so -10 dB loses 5 dB and -40 dB nothing. At link 100
    // both follow the mean amplitude: (0.316 + 0.01) / 2 is about -15.75 dB, 4.25 dB over the
    // threshold, so both lose 2.125 dB. The sidechain cases put -10 dB on the extra channels,
    // which takes 5 dB off a main signal that is itself below the threshold. Without extra
    // channels the main signal drives the detector again, and a single extra channel serves both
    // sides.
    const Case cases[] = {
        { "link 0", 2, 0.0f, false, false, { -10, -40 }, { -15.0, -40.0 }, 0.2 },
        { "link 100", 2, 100.0f, false, false, { -10, -40 }, { -12.125, -42.125 }, 0.2 },
        { "pure side", 2, 0.0f, false, true, { -10, -300 }, { -10.0, -10.0 }, 0.01 },
        { "sidechain", 4, 0.0f, true, false, { -30, -30, -10, -10 }, { -35.0, -35.0 }, 0.2 },
        { "sidechain off", 4, 0.0f, false, false, { -30, -30, -10, -10 }, { -30.0, -30.0 }, 0.2 },
        { "no sidechain bus", 2, 0.0f, true, false, { -10, -10 }, { -15.0, -15.0 }, 0.2 },
        { "one sidechain channel", 3, 0.0f, true, false, { -30, -30, -10 }, { -35.0, -35.0 }, 0.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        rig.set(C::stereoLinkIndex, c.link);
        rig.set(C::sidechainIndex, c.sidechain ? 1.0f : 0.0f);
        rig.comp.useMidSideMode = c.midSide;
        // Levels left out of a case are 0 dB, but a tone past the case's channel count is never
        // asked for a sample.
        std::array<CompressorRig::Input, 4> tones;
        for (size_t k = 0; k < 4; ++k)
            tones[k] = CompressorRig::sine(1000.0, 48000.0, c.inDb[k] < -200.0 ? c.inDb[0] : c.inDb[k]);
        // The flipped copy cancels channel 0 in the mid, which leaves a signal that is all side.
        const auto y = rig.run(48000, c.channels, [&](int ch, long i) {
            const float x = tones[(size_t) ch](ch, i);
            return c.inDb[(size_t) ch] < -200.0 ? -x : x;
        });
        EXPECT_NEAR(rig.rmsDb(y[0], 0.5, 1.0), c.expected[0], c.tolerance);
        EXPECT_NEAR(rig.rmsDb(y[1], 0.5, 1.0), c.expected[1], c.tolerance);
        EXPECT_EQ(rig.allocations, 0u);
    }
}

TEST(CompressorSignalPath, MidSideGivesEachChannelTheGainItIsRoutedTo)
{
    // The mid at -10 dB (5 dB of reduction by its own detector), the side at -30 dB (none by its own).
    struct Case
    {
        int midBy, sideBy;
        double midDb, sideDb;
    };
    // Value 0 takes the gain of the mid's detector, 1 that of the side's, and 2 none. In the
    // second case the mid follows the quiet side and stays at -10 dB, while the side follows the
    // mid and drops from -30 to -35 dB. The last case shows that values outside this range act
    // like 2.
    for (const auto& c : { Case { 0, 2, -15.0, -30.0 }, Case { 1, 0, -10.0, -35.0 }, Case { 2, 2, -10.0, -30.0 },
                           Case { 0, 1, -15.0, -30.0 }, Case { -1, 7, -10.0, -30.0 } })
    {
        SCOPED_TRACE(juce::String(c.midBy) + " " + juce::String(c.sideBy));
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        rig.comp.useMidSideMode = true;
        rig.comp.midCompBy = c.midBy;
        rig.comp.sideCompBy = c.sideBy;
        const auto mid = CompressorRig::sine(1000.0, 48000.0, -10.0),
                   side = CompressorRig::sine(1000.0, 48000.0, -30.0);
        // Left is mid minus side and right is mid plus side. The decoding below has to use the
        // same signs.
        const auto y = rig.run(48000, 2,
                               [&](int ch, long i) { return mid(0, i) + (ch == 0 ? -1.0f : 1.0f) * side(0, i); });
        std::vector<float> m(y[0].size()), s(y[0].size());
        for (size_t i = 0; i < m.size(); ++i)
        {
            // Undoes the encoding: half the sum gives the mid back, and half of right minus left
            // the side.
            m[i] = 0.5f * (y[0][i] + y[1][i]);
            s[i] = 0.5f * (y[1][i] - y[0][i]);
        }
        EXPECT_NEAR(rig.rmsDb(m, 0.5, 1.0), c.midDb, 0.2);
        EXPECT_NEAR(rig.rmsDb(s, 0.5, 1.0), c.sideDb, 0.2);
    }
}

TEST(CompressorSignalPath, MakeUpFadesInAndAutomaticMakeUpHalvesTheLevelChange)
{
    {
        // A new compressor far below its threshold: its own output fades in over the first 0.2 s (run past
        // the pipeline, whose input node fades in on its own). The ramp runs block by block, so 1 is reached
        // by the end of the block that holds 0.2 s.
        CompressorRig rig;
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        std::vector<float> y;
        // 28 blocks are 14336 samples, well past the 9600 of the fade.
        for (int b = 0; b < 28; ++b)
        {
            // The block is processed in place, so the constant has to be written again before each
            // call.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(block.getWritePointer(c), 0.01f, 512);
            rig.comp.processBlock_internal(block, midi);
            y.insert(y.end(), block.getReadPointer(0), block.getReadPointer(0) + 512);
        }
        // Sample 4800 is 0.1 s, halfway up the ramp. Sample 2400 would be near 0.25 on a straight
        // ramp, hence the limit of 0.3.
        EXPECT_NEAR(y[4800] / 0.01f, 0.5f, 0.02f);
        EXPECT_LT(y[2400] / 0.01f, 0.3f);
        // Sample 9600 falls in the nineteenth block, which ends at 19 * 512 = 9728.
        for (size_t i = 9728; i < y.size(); ++i)
            ASSERT_NEAR(y[i] / 0.01f, 1.0f, 1.0e-5f) << i;
    }
    {
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        rig.set(C::autoMakeupIndex, 1.0f);
        // The tone reaches the detector at -34 dB, still below the threshold, so the pre-gain is
        // the only level change. Automatic make-up takes back half of the 6 dB, which leaves 3 dB.
        rig.set(C::preGainIndex, 6.0f);
        // Each block's new target restarts the 0.2 s ramp: the make-up closes in on it within a second.
        const auto y = rig.run(96000, 2, CompressorRig::sine(1000.0, 48000.0, -40.0));
        EXPECT_NEAR(rig.rmsDb(y[0], 1.5, 2.0) + 40.0, 3.0, 0.1);
    }
    {
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        // The tone is below the threshold, so the post-gain alone must account for the change from
        // -40 to -46 dB.
        rig.set(C::postGainIndex, -6.0f);
        const auto y = rig.run(48000, 2, CompressorRig::sine(1000.0, 48000.0, -40.0));
        EXPECT_NEAR(rig.rmsDb(y[1], 0.5, 1.0) + 40.0, -6.0, 0.05);
    }
}

TEST(CompressorSignalPath, AuditionPlaysTheDetectorWithoutGainOrMakeUp)
{
    CompressorRig rig;
    // The tone is far above this threshold and the post-gain is 12 dB, so either one would show
    // clearly if it reached the auditioned signal.
    rig.plain(-30.0f, 1.0f);
    rig.set(C::postGainIndex, 12.0f);
    rig.comp.useMidSideMode = true;
    rig.comp.audition = true;
    const auto tone = CompressorRig::sine(1000.0, 48000.0, -10.0);
    // Only the left channel carries the tone, so the mid is half of it and the side, right minus
    // left, is minus half of it.
    const auto y = rig.run(9600, 2, [&](int c, long i) { return c == 0 ? tone(0, i) : 0.0f; });
    for (size_t i = 9000; i < 9600; ++i)
    {
        // A new rig starts at index 0, so output sample i can be set against input sample i
        // directly.
        const float x = tone(0, (long) i);
        ASSERT_NEAR(y[0][i], 0.5f * x, 1.0e-6f) << i;  // the mid
        ASSERT_NEAR(y[1][i], -0.5f * x, 1.0e-6f) << i; // the side
    }
}

TEST(CompressorSignalPath, PublishesHistoryWhilePlayingAndTheCurveAlways)
{
    CompressorRig rig(44100.0, 441);
    rig.plain(-20.0f, 0.5f);
    // Empties the queue and returns how much was in it, so the next phase counts from zero. The
    // vector has at least one element even when nothing is ready.
    const auto drain = [](LockFreeQueue& q) {
        const int ready = q.getNumReady();
        std::vector<float> sink((size_t) juce::jmax(1, ready));
        q.readFrom(sink.data(), ready);
        return ready;
    };
    auto& c = rig.comp;
    // With the transport stopped the history and detector queues must stay empty, while the two
    // curve queues still fill.
    rig.harness.getPlayHead().playing = false;
    rig.run(4410, 2, CompressorRig::sine(1000.0, 44100.0, -10.0));
    for (auto* q : { c.historyInputQueue.get(), c.historyOutputQueue.get(), c.historyGainQueue.get(),
                     c.detectorInputQueue.get(), c.detectorOutputQueue.get() })
        EXPECT_EQ(drain(*q), 0);
    EXPECT_EQ(drain(*c.curveInputQueue), 230);
    EXPECT_EQ(drain(*c.curveOutputQueue), 230);

    rig.harness.getPlayHead().playing = true;
    c.historyRate = 2000.0f;
    rig.run(4410, 2, CompressorRig::sine(1000.0, 44100.0, -10.0));
    // 44100 / 2000 is 22.05, cut to 22 samples per history point. 4410 samples then give about 200
    // points; one more or less depends on where the period starts.
    EXPECT_EQ(c.getHistoryPeriod(), 22);
    EXPECT_NEAR(drain(*c.historyInputQueue), 4410 / 22, 1);
    EXPECT_NEAR(drain(*c.historyOutputQueue), 4410 / 22, 1);
    EXPECT_NEAR(drain(*c.historyGainQueue), 4410 / 22, 1);
    EXPECT_NEAR(drain(*c.detectorInputQueue), 4410 / 22, 1);

    // The history of a steady compressed tone: -10 dB in, -15 dB out, 5 dB of reduction.
    c.historyRate = 100.0f;
    // At 100 points a second the period is 441 samples, so this run adds about ten points, and the
    // buffers of 100 have plenty of room.
    rig.run(4410, 2, CompressorRig::sine(1000.0, 44100.0, -10.0));
    std::vector<float> in(100), out(100), gain(100);
    const int n = c.historyInputQueue->getNumReady();
    // Guards the reads below, which use the last input point and the fourth gain point.
    ASSERT_GE(n, 5);
    c.historyInputQueue->readFrom(in.data(), n);
    c.historyOutputQueue->readFrom(out.data(), n);
    c.historyGainQueue->readFrom(gain.data(), c.historyGainQueue->getNumReady());
    // The last points are compared because the tone has been running longest there.
    EXPECT_NEAR(in[(size_t) n - 1], -10.0f, 0.2f);
    EXPECT_NEAR(out[(size_t) n - 1] - in[(size_t) n - 1], -5.0f, 0.3f);
    EXPECT_NEAR(gain[3], -5.0f, 0.5f);
}

TEST(CompressorSignalPath, HostileSettingsAndSignalsStayFiniteAndNothingLatches)
{
    {
        CompressorRig rig(48000.0, 512);
        rig.plain(-60.0f, 1.0f);
        rig.set(C::attackIndex, 0.01f);
        rig.set(C::releaseIndex, 0.1f);
        rig.set(C::preGainIndex, 20.0f);
        // The four modes share one rig, so each starts with the envelope the one before it left
        // behind.
        for (int mode = 0; mode < 4; ++mode)
        {
            rig.comp.setMode((C::CompressorMode) mode);
            juce::Random random(mode);
            const auto y = rig.run(9600, 2, [&](int, long) { return random.nextFloat() * 2.0f - 1.0f; });
            for (const auto& channel : y)
                for (float v : channel)
                    ASSERT_TRUE(std::isfinite(v)) << "mode " << mode;
        }
    }
    {
        // Silence stays exact silence, whatever the mode boosts.
        CompressorRig rig;
        rig.comp.setMode(C::CompressUp);
        rig.set(C::lookaheadIndex, 3.0f);
        // The empty input makes the rig feed zeros. The comparison is exact, so even a tiny
        // residue from the boost or the lookahead would fail.
        for (const auto& channel : rig.run(9600, 4, {}))
            for (float v : channel)
                ASSERT_EQ(v, 0.0f);
    }
    {
        // A NaN reaching the detector (here a direct caller's block, past the pipeline's guard) costs one
        // sample, never the envelope.
        CompressorRig rig;
        rig.plain(-20.0f, 0.5f);
        // Gives the detector a settled envelope first, so there is something for the bad samples
        // to spoil.
        rig.run(4800, 2, CompressorRig::sine(1000.0, 48000.0, -10.0));
        juce::AudioBuffer<float> bad(2, 512);
        Signals::sine(bad, 1000.0, 48000.0, 0.3f);
        // One channel gets a NaN and the other an infinity, so both kinds are tried in a single
        // block.
        bad.setSample(0, 7, std::numeric_limits<float>::quiet_NaN());
        bad.setSample(1, 9, std::numeric_limits<float>::infinity());
        juce::MidiBuffer midi;
        rig.comp.processBlock_internal(bad, midi);
        EXPECT_TRUE(std::isfinite(rig.comp.getDetectorEnvelope(0)));
        EXPECT_TRUE(std::isfinite(rig.comp.getDetectorEnvelope(1)));
        // Normal compression has to return: -10 dB in and -15 dB out, measured from 0.2 s after
        // the bad block.
        const auto y = rig.run(24000, 2, CompressorRig::sine(1000.0, 48000.0, -10.0));
        EXPECT_NEAR(rig.rmsDb(y[0], 0.2, 0.5), -15.0, 0.3);
        EXPECT_NEAR(rig.rmsDb(y[1], 0.2, 0.5), -15.0, 0.3);
    }
}

TEST(CompressorSignalPath, ALongDirectBlockKeepsTheLookaheadExact)
{
    CompressorRig rig(44100.0, 512);
    rig.plain(0.0f, 0.5f);
    rig.set(C::lookaheadIndex, 10.0f);
    // One second of silence lets the make-up finish its fade, so the impulses below can come out
    // exactly.
    rig.run(44100, 2, {});
    juce::AudioBuffer<float> block(2, 32768);
    juce::MidiBuffer midi;
    // The block is 64 times the prepared size. The last position makes the impulse leave on the
    // final sample, 32767, so no impulse is still waiting in the delay when the next block starts.
    for (int at : { 100, 20000, 32767 - 441 })
    {
        block.clear();
        // Opposite signs tell the channels apart if they were ever swapped.
        block.setSample(0, at, 0.5f);
        block.setSample(1, at, -0.5f);
        rig.comp.processBlock_internal(block, midi);
        for (int i = 0; i < 32768; ++i)
        {
            ASSERT_EQ(block.getSample(0, i), i == at + 441 ? 0.5f : 0.0f) << at << " " << i;
            ASSERT_EQ(block.getSample(1, i), i == at + 441 ? -0.5f : 0.0f) << at << " " << i;
        }
    }
}

TEST(CompressorSignalPath, TheDetectorEqualiserShapesWhatIsCompressed)
{
    // One band: a 24 dB/octave high-pass at 1 kHz. On, it hides 100 Hz from the detector.
    for (const bool eqOn : { true, false })
    {
        // 100 Hz lies about 3.3 octaves below the corner, so the filter takes some 80 dB off it
        // and the detector stays far below the threshold. 5 kHz passes the filter and loses its 5
        // dB either way.
        for (const auto& [hz, drop] : { std::pair { 100.0, eqOn ? 0.0 : 5.0 }, std::pair { 5000.0, 5.0 } })
        {
            SCOPED_TRACE(juce::String(hz) + (eqOn ? " on" : " off"));
            CompressorRig rig;
            // This also switches the detector equaliser off, so the switch has to be set again
            // further down.
            rig.plain(-20.0f, 0.5f);
            // Ballistics slow enough that the 1 ms detector does not ride the 100 Hz waveform.
            rig.set(C::attackIndex, 20.0f);
            rig.set(C::releaseIndex, 50.0f);
            // Band 0 is the only one left in use, so no other band can colour what the detector
            // hears.
            auto& eq = rig.comp.sidechainEQ;
            for (int b = 0; b < eq.getNumBands(); ++b)
                eq.getBand(b).set = eq.getBand(b).enabled = b == 0;
            eq.setBandType(0, HP);
            eq.getMidiParam(BalvaneEQAP::firstBandParam(0))->setParamValue(1000.0f);
            eq.getMidiParam(BalvaneEQAP::firstBandParam(0) + 3)->setParamValue(24.0f);
            rig.set(C::enableEqIndex, eqOn ? 1.0f : 0.0f);
            // Two seconds are run and only the second one is measured, long after the ballistics
            // have settled.
            const auto y = rig.run(96000, 2, CompressorRig::sine(hz, 48000.0, -10.0));
            EXPECT_NEAR(rig.rmsDb(y[0], 1.0, 2.0), -10.0 - drop, 0.3);
            EXPECT_EQ(rig.allocations, 0u);
        }
    }
}

TEST(CompressorSignalPath, SteadyBlocksAllocateNothingWithEverythingOn)
{
    CompressorRig rig(48000.0, 512);
    rig.plain(-30.0f, 0.5f);
    rig.set(C::sidechainIndex, 1.0f);
    rig.set(C::stereoLinkIndex, 50.0f);
    rig.set(C::enableEqIndex, 1.0f);
    rig.set(C::lookaheadIndex, 5.0f);
    rig.set(C::autoMakeupIndex, 1.0f);
    rig.set(C::autoReleaseIndex, 1.0f);
    rig.comp.useMidSideMode = true;
    juce::Random random(5);
    const auto noise = [&](int, long) { return 0.5f * random.nextFloat() - 0.25f; };
    // Four channels give the sidechain its own pair, so the detector takes that route here.
    rig.run(48000, 4, noise);
    // A new rate and block size: the first blocks after the preparation allocate nothing either.
    rig.prepare(96000.0, 1024);
    // At 96 kHz this makes a history period of 4800 samples, longer than a block, so each point is
    // gathered over several blocks.
    rig.comp.historyRate = 20.0f;
    rig.run(96000, 4, noise);
    // Dropping to three channels changes the layout during the run; the processor must cope
    // without allocating.
    rig.run(4096, 3, noise);
    // The count covers every block since the rig was built, including the very first.
    EXPECT_EQ(rig.allocations, 0u);
}

TEST(CompressorThreads, EditorAndHostChangesWhileTheAudioThreadRunsStayCleanAndAllocateNothing)
{
    // The harness checks every block for bad samples and allocations; another thread plays the message
    // thread of editor and host. A host prepares on that thread, so it pauses while the rate changes.
    CompressorProcessor comp;
    EffectHarness harness(comp);
    for (const auto& [rate, block] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 1024 } })
    {
        harness.prepare(rate, block);
        std::atomic<bool> done { false };
        std::thread editor([&] {
            juce::Random random(9);
            while (! done)
            {
                // These are normalised values, so each parameter can land anywhere in its range.
                for (auto* p : comp.getParamArray())
                    p->setValue(random.nextFloat());
                comp.setMode((C::CompressorMode) random.nextInt(4));
                comp.useMidSideMode = random.nextBool();
                // Draws 0, 1 or 2, so the mid and side each switch between both detectors and no
                // gain at all.
                comp.midCompBy = random.nextInt(3);
                comp.sideCompBy = random.nextInt(3);
                comp.audition = random.nextInt(8) == 0;
                // Moves the rate between 20 and 2000 points a second, so the history period
                // changes while points are being gathered.
                comp.historyRate = 20.0f + 1980.0f * random.nextFloat();
                std::this_thread::yield();
            }
        });
        harness.processBlocks(300, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.25f); });
        // The editor has to be stopped and joined before the loop comes round, because the next
        // pass prepares the processor again.
        done = true;
        editor.join();
    }
    EXPECT_EQ(harness.getBlocksRun(), 600);
}
