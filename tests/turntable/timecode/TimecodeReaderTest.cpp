/*
 * Decodes synthetic two-channel tones and compares the result with the speed, direction and timing
 * they were made with. A carrier renders blocks, the reader turns crossings of both channels into
 * measured speeds, and a run collects these events along with the ramped speed array, both counted
 * from the run's start. Carrier phase and reader state continue between calls, so a test can
 * change level, frequency or tuning halfway and watch the transition. Most cases switch the
 * filters off to see the raw timing; those on interruptions, retuning, long blocks, allocation and
 * noise switch them on.
 */
#include "turntable/timecode/TimecodeReader.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
using VinylType = TimecodeReader::VinylType;

constexpr double rates[] { 44100.0, 48000.0, 96000.0, 88200.0 };

// The tests fill this by position, as in { rate, 512, type, true, true }, so the order of the
// fields must stay; the two filter flags in particular would swap without a compile error.
struct ReaderSetup
{
    double rate = 44100.0;
    int blockSize = 512;
    VinylType type = TimecodeReader::msPinky;
    bool bandPass = false;
    bool controlFilter = false;
};

// A reader as the acceptance cases use it: no band filters, no control filter, the 1.7 ms windows.
std::unique_ptr<TimecodeReader> makeReader(const ReaderSetup& setup)
{
    auto reader = std::make_unique<TimecodeReader>();
    reader->prepareToPlay(setup.rate, setup.blockSize);
    reader->setType(setup.type);
    // Both flags are written whatever their value, because measureTimecodeFigures leaves them
    // alone and gets a reader with both filters on.
    reader->useBandPass = setup.bandPass;
    reader->useControlFilter = setup.controlFilter;
    return reader;
}

// Takes the tone and channel order directly, where setSpeed would derive them from a format. That
// lets a test feed a format a tone that is not its own carrier.
TimecodeCarrier makeCarrier(double rate, double frequency, bool rightAhead)
{
    TimecodeCarrier carrier;
    carrier.sampleRate = rate;
    carrier.frequency = frequency;
    carrier.rightAhead = rightAhead;
    return carrier;
}

bool allFinite(const std::vector<float>& values)
{
    // An empty list passes, so a caller that needs decoded values must check for them separately.
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

int samples(double rate, double seconds) { return static_cast<int>(rate * seconds); }

// A 1200 Hz tone at full level for `motion` seconds, then at `level` for `after` seconds.
struct LevelChange
{
    // The run holds both parts, before and after the change, in one continuous count of samples.
    TimecodeRun run;
    // Index in run.speed of the first sample at the new level.
    size_t changeSample = 0;
    // Number of events decoded before the change, and so the index of the first one after it.
    size_t eventsBefore = 0;
};

LevelChange decodeLevelChange(TimecodeReader& reader, double rate, bool forward, double motion, float level,
                              double after)
{
    LevelChange result;
    auto carrier = makeCarrier(rate, 1200.0, forward);
    result.run.process(reader, carrier, samples(rate, motion), 512);
    result.changeSample = result.run.speed.size();
    result.eventsBefore = result.run.events.size();
    // Only the amplitude changes on the same carrier, so the phase runs on and the step in level
    // is the sole disturbance.
    carrier.amplitude = level;
    result.run.process(reader, carrier, samples(rate, after), 512);
    return result;
}
} // namespace

//==========================================================================================================
// Formats

TEST(TimecodeReader, FormatsCarryTheirSignedCarrierAndUnknownTypesStayIdle)
{
    struct Case
    {
        int type;
        const char* name;
        float carrier;
    };
    // The sign of a carrier says which channel leads at forward speed: positive carriers have the
    // right channel ahead, negative ones the left.
    const Case cases[] {
        { 0, "none", 0.0f },    { 1, "ms pinky", 1200.0f }, { 2, "traktor", -2000.0f }, { 3, "traktor MKII", -3000.0f },
        { 4, "torq", 1200.0f }, { 5, "serato", -1000.0f },  { 6, "mixvibes", 1200.0f }, { 7, "mixvibes CDJ", 3000.0f },
        { 8, "", 0.0f }
    };

    for (const auto& c : cases)
    {
        const auto type = static_cast<VinylType>(c.type);
        EXPECT_EQ(TimecodeReader::getTypeName(type), juce::String(c.name));

        TimecodeReader reader;
        reader.prepareToPlay(44100.0, 256);
        reader.setType(type);
        EXPECT_EQ(reader.getCarrierFrequency(), c.carrier) << c.type;
        // Type 8 lies outside the list and still counts as enabled, yet with a carrier of 0 it
        // must fill no speed array below. Being enabled is therefore not the same as decoding.
        EXPECT_EQ(reader.isEnabled(), c.type != 0) << c.type;

        // An idle reader leaves the speed array as it was (empty before any decoded block).
        auto carrier = makeCarrier(44100.0, 1200.0, true);
        TimecodeRun run;
        run.process(reader, carrier, 256, 256);
        // The tone is 1200 Hz for every format, so only the presence of an array is checked here,
        // not its speed.
        EXPECT_EQ(run.speed.empty(), c.carrier == 0.0f) << c.type;
    }
}

//==========================================================================================================
// Decoding steady tones

struct ToneCase
{
    VinylType type;
    double toneHz;
    bool rightAhead;
    // The tone's frequency, positive with the right channel ahead and negative otherwise, divided
    // by the format's signed carrier: 1000 Hz right ahead on serato is 1000 / -1000 = -1.
    float expected;
    float tolerance; // for every event; 0: every event exactly the expected value
};

// The parameter is the sample rate, one instance for each entry of rates.
class TimecodeReaderTones : public ::testing::TestWithParam<double>
{};

// Where the 1.7 ms windows hold no whole number of carrier cycles (1000 and 2000 Hz), the running mean the
// crossings are found against swings with the carrier and single periods come out up to 2 % off; their
// average stays exact, and the control filter smooths the rest.
TEST_P(TimecodeReaderTones, SteadyTonesGiveTheirSpeedAndDirection)
{
    const double rate = GetParam();
    const ToneCase cases[] {
        { TimecodeReader::msPinky, 1200.0, true, 1.0f, 0.0f },
        { TimecodeReader::msPinky, 1200.0, false, -1.0f, 1.0e-4f },
        { TimecodeReader::msPinky, 2400.0, true, 2.0f, 1.0e-3f },
        { TimecodeReader::msPinky, 600.0, false, -0.5f, 1.0e-3f },
        { TimecodeReader::serato, 1000.0, true, -1.0f, 0.03f },
        { TimecodeReader::traktor, 2000.0, false, 1.0f, 0.03f },
        { TimecodeReader::mixvibesCDJ, 3000.0, true, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tone " << c.toneHz << " Hz, type " << c.type);
        auto reader = makeReader({ rate, 512, c.type });
        auto carrier = makeCarrier(rate, c.toneHz, c.rightAhead);
        TimecodeRun run;
        run.process(*reader, carrier, samples(rate, 0.25), 512);

        // Each timed period gives one event, so 1200 Hz over 0.25 s should give about 300, with
        // 297 to 301 accepted. A few may be missing at the start, because a period can be timed
        // only once a crossing before it is known.
        const float periods = static_cast<float>(0.25 * c.toneHz);
        ASSERT_GE(static_cast<float>(run.events.size()), periods - 3.0f);
        ASSERT_LE(static_cast<float>(run.events.size()), periods + 1.0f);
        double sum = 0.0;
        for (const auto& event : run.events)
        {
            sum += static_cast<double>(event.speed);
            if (c.tolerance == 0.0f)
            {
                ASSERT_EQ(event.speed, c.expected) << "at sample " << event.sampleIndex;
            }
            else
            {
                ASSERT_NEAR(event.speed, c.expected, c.tolerance) << "at sample " << event.sampleIndex;
            }
        }
        EXPECT_NEAR(sum / static_cast<double>(run.events.size()), c.expected, 1.0e-3);
        // A sine of amplitude 0.5 has an RMS of 0.354. The margin is there because 1.7 ms hold 1.7
        // cycles of a 1000 Hz tone, so the windowed figure swings with the phase.
        EXPECT_NEAR(run.events.back().rms, 0.5f / std::sqrt(2.0f), 0.03f);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TimecodeReaderTones, ::testing::ValuesIn(rates));

TEST(TimecodeReader, EdgesOfBothChannelsOnOneSampleAreNoCrossing)
{
    // In phase, both channels rise on the same samples: no cycle is ever timed, only the 100 ms decay acts.
    auto reader = makeReader({});
    // At -200 dB the level gate stays out of the way, which leaves the timeout as the one thing
    // that can make events.
    reader->thresholdDb = -200.0f;
    TimecodeCarrier carrier = makeCarrier(44100.0, 1200.0, true);
    juce::AudioBuffer<float> buffer(2, 441);
    TimecodeRun run;
    for (int block = 0; block < 25; ++block) // 250 ms
    {
        carrier.render(buffer);
        // Overwrites the right channel with the left, which removes the quarter cycle between
        // them.
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
        run.processBuffer(*reader, buffer);
    }

    // Timeouts at 100 and 200 ms fit into the 250 ms. The first event is 0.975, one decay step
    // down from 1.0, although no cycle was timed before it.
    ASSERT_EQ(run.events.size(), 2u);
    EXPECT_EQ(run.events[0].speed, 0.975f);
    EXPECT_GE(run.events[0].sampleIndex, 4410.0f);
}

//==========================================================================================================
// Losing the signal

TEST(TimecodeReader, DigitalSilenceDecaysBy0975Every100msUntilStopped)
{
    // Backwards motion decays like forward motion rather than stopping at the first timeout.
    for (const bool forward : { true, false })
    {
        const double rate = 44100.0;
        auto reader = makeReader({ rate, 512 });
        const auto change = decodeLevelChange(*reader, rate, forward, 0.1, 0.0f, 30.0);
        const auto& run = change.run;
        const size_t silenceStart = change.changeSample;

        // While the windows drain, the means may still cross once or twice; after that only timeouts act.
        const float drained = static_cast<float>(silenceStart + 200);
        const auto firstDecay = std::find_if(run.events.begin(), run.events.end(),
                                             [drained](const auto& e) { return e.sampleIndex > drained; });
        ASSERT_NE(firstDecay, run.events.begin());
        // Stepping back by one keeps the last crossing before the timeouts as decay[0], the speed
        // the first decay starts from. The check above makes sure there is such an event.
        std::vector<TimecodeReader::FreqMeasurement> decay(firstDecay - 1, run.events.end());
        ASSERT_GT(decay.size(), 200u);
        ASSERT_GE(std::abs(decay[0].speed), 0.7f);
        // The last event is left out because it is the drop to 0, not another factor of 0.975.
        for (size_t k = 1; k + 1 < decay.size(); ++k)
        {
            // The product is formed in double and rounded to float once, since a product in float
            // could differ in the last bit and fail the exact comparison.
            ASSERT_EQ(decay[k].speed, static_cast<float>(static_cast<double>(decay[k - 1].speed) * 0.975)) << k;
            // The first interval runs from a crossing to a timeout; only those between two
            // timeouts have the fixed length.
            if (k > 1)
            {
                ASSERT_NEAR(decay[k].sampleIndex - decay[k - 1].sampleIndex, 4411.0f, 1.0f) << k;
            }
        }
        EXPECT_EQ(decay.back().speed, 0.0f);
        // The last speed before the stop is just above 0.001: 0.00103 * 0.975 is about 0.001. From
        // 1.0 that takes about 273 steps or 27 s, which is why the silence lasts 30 s.
        EXPECT_LT(std::abs(decay[decay.size() - 2].speed), 0.00103f);

        // About half the speed after 2.7 s, and exactly 0 at the end: without the control filter the
        // array follows the events.
        const auto at27 = static_cast<size_t>(decay[1].sampleIndex) + static_cast<size_t>(samples(rate, 2.7));
        // 2.7 s is close to the 27th step. 0.975 to the power of 26 is 0.518 and to the power of
        // 27 is 0.505, so the margin holds on either side of it.
        EXPECT_NEAR(run.speed[at27] / decay[1].speed, 0.5f, 0.02f) << forward;
        EXPECT_EQ(run.speed.back(), 0.0f);
        EXPECT_TRUE(allFinite(run.speed));
    }
}

TEST(TimecodeReader, WeakSignalLowersTheSpeedBy09AtEverySecondCrossing)
{
    for (const double rate : rates)
    {
        // -30 dB gate: a tone of amplitude 0.03 crosses at a level of about 0.021.
        auto reader = makeReader({ rate, 512 });
        const auto change = decodeLevelChange(*reader, rate, true, 0.05, 0.03f, 0.1);
        const auto& events = change.run.events;
        // The first two events after the change are skipped, as the windows may still hold some of
        // the louder tone.
        std::vector<TimecodeReader::FreqMeasurement> weak(events.begin() + (long) change.eventsBefore + 2,
                                                          events.end());
        // 0.1 s holds 120 cycles and every second one gives an event, so about 60 are expected.
        // The speed is then near 0.9 to the power of 60, about 0.0018, and has not yet run down to
        // nothing.
        ASSERT_GT(weak.size(), 50u) << rate;
        for (size_t k = 1; k < weak.size(); ++k)
        {
            ASSERT_EQ(weak[k].speed, static_cast<float>(static_cast<double>(weak[k - 1].speed) * 0.9)) << rate;
            // Two cycles are 73.5 samples at 44.1 kHz, and crossings may be found up to a sample
            // off.
            ASSERT_NEAR(weak[k].sampleIndex - weak[k - 1].sampleIndex, 2.0 * rate / 1200.0, 1.0) << rate;
        }
    }
}

// Muting the input while the record turns, a NaN from the host, or a dropout: the speed stays finite and
// decoding follows the signal when it returns.
TEST(TimecodeReader, InterruptedInputKeepsTheSpeedFinite)
{
    enum Fault
    {
        muteWithoutGate,
        nonFiniteSamples,
        dropout
    };
    for (const bool bandPass : { false, true })
        for (const auto fault : { muteWithoutGate, nonFiniteSamples, dropout })
        {
            const double rate = 88200.0;
            auto reader = makeReader({ rate, 256, TimecodeReader::msPinky, bandPass, true });
            // With the gate at -200 dB, muted input is still decoded as if it were signal; at -50
            // dB the same silence counts as lost.
            reader->thresholdDb = fault == muteWithoutGate ? -200.0f : -50.0f;
            auto carrier = makeCarrier(rate, 1200.0, true);
            TimecodeRun run;
            run.process(*reader, carrier, samples(rate, 0.2), 256);
            const size_t beforeFault = run.events.size();

            juce::AudioBuffer<float> buffer(2, 256);
            for (int block = 0; block < 40; ++block)
            {
                // The carrier is rendered even when the block is then cleared, so its phase moves
                // on as it would on a record that keeps turning under a mute.
                carrier.render(buffer);
                // Blocks 0, 10, 20 and 30 are hit, which leaves nine good blocks after each fault.
                // The two channels get different bad values at different samples.
                if (fault == nonFiniteSamples && block % 10 == 0)
                {
                    buffer.setSample(0, 17, std::numeric_limits<float>::quiet_NaN());
                    buffer.setSample(1, 90, std::numeric_limits<float>::infinity());
                }
                else if (fault != nonFiniteSamples && block < 20)
                {
                    // 20 blocks of 256 samples are 58 ms, shorter than the 100 ms timeout, so the
                    // signal returns before a timeout decay is due.
                    buffer.clear();
                }
                run.processBuffer(*reader, buffer);
            }
            if (fault == muteWithoutGate)
            {
                EXPECT_GT(run.events.size(), beforeFault) << "the muted input should still produce crossings";
            }

            // The record comes back a little faster: the timer must run again, not hold the old speed.
            const size_t recovered = run.speed.size();
            // 1320 / 1200 = 1.1. A reader that merely held its last speed would stay at 1.0 and
            // fail.
            carrier.frequency = 1320.0;
            run.process(*reader, carrier, samples(rate, 0.3), 256);

            ASSERT_TRUE(allFinite(run.speed)) << fault << " band pass " << bandPass;
            for (const auto& event : run.events)
                ASSERT_TRUE(std::isfinite(event.speed));
            EXPECT_NEAR(run.speed.back(), 1.1f, 0.005f) << fault << " band pass " << bandPass;
            // From the return on, the speed must not touch zero or turn backwards on its way to
            // 1.1.
            EXPECT_GT(*std::min_element(run.speed.begin() + (long) recovered, run.speed.end()), 0.0f);
        }
}

//==========================================================================================================
// The speed array

TEST(TimecodeReader, SpeedChangesRampLinearlyOver5ms)
{
    for (const double rate : rates)
    {
        auto reader = makeReader({ rate, 512 });
        auto carrier = makeCarrier(rate, 1200.0, true);
        TimecodeRun run;
        run.process(*reader, carrier, samples(rate, 0.05), 512);

        // From rest (0) to the first event's exact 1.0: a straight line reaching 1.0 on its last step.
        const auto first = static_cast<size_t>(run.events.front().sampleIndex);
        const auto length = static_cast<size_t>(std::floor(rate * 0.005));
        EXPECT_EQ(run.speed[first - 1], 0.0f);
        // At 48 kHz the ramp has 240 steps, from 1/240 at the event's own sample to 1.0 at index
        // 239. A new event with the same speed arrives every 40 samples meanwhile; if one
        // restarted the glide, the line would bend.
        for (size_t k = 0; k + 1 < length; ++k)
            ASSERT_NEAR(run.speed[first + k], static_cast<float>(k + 1) / static_cast<float>(length), 2.0e-5f) << rate;
        EXPECT_LT(run.speed[first + length - 2], 1.0f);
        EXPECT_EQ(run.speed[first + length - 1], 1.0f) << rate;
        for (size_t j = first + length; j < run.speed.size(); ++j)
            ASSERT_EQ(run.speed[j], 1.0f);
    }
}

TEST(TimecodeReader, RetuningTheControlFilterKeepsTheSpeedGoing)
{
    auto reader = makeReader({ 88200.0, 256, TimecodeReader::msPinky, true, true });
    auto carrier = makeCarrier(88200.0, 1200.0, true);
    TimecodeRun run;
    run.process(*reader, carrier, samples(88200.0, 0.3), 256);
    const size_t settled = run.speed.size();

    // A control being dragged: a new cut-off and bandwidth before every block.
    for (int block = 0; block < 100; ++block)
    {
        reader->rebuildControlFilter(10.0f + static_cast<float>(block % 30), static_cast<float>(block));
        run.process(*reader, carrier, 256, 256);
    }
    // Every sample since the first retuning is checked, so a filter that lost its state in a
    // rebuild would show as a dip even if it recovered within the block.
    for (size_t j = settled; j < run.speed.size(); ++j)
        ASSERT_NEAR(run.speed[j], 1.0f, 0.002f) << j;
}

TEST(TimecodeReader, SpeedArrayHasTheBlockLengthAndAnIdleReaderKeepsIt)
{
    auto reader = makeReader({ 88200.0, 512 });
    auto carrier = makeCarrier(88200.0, 1200.0, true);
    juce::AudioBuffer<float> buffer(2, 512);
    // The sizes include a single sample and an empty block, for which the array must be empty too.
    for (const int n : { 512, 1, 100, 0, 333, 512 })
    {
        buffer.setSize(2, n, false, false, true);
        carrier.render(buffer);
        reader->processBlock(buffer.getArrayOfWritePointers(), n);
        ASSERT_EQ(reader->getFreqArray().size(), n);
    }

    // This is a copy, so later changes to the reader's array cannot reach it.
    const juce::Array<float> before = reader->getFreqArray();
    for (const auto idle : { 0, 1 })
    {
        if (idle == 0)
            reader->setType(TimecodeReader::none);
        else
        {
            // The format is set back to one that decodes before the reader is disabled, so the
            // second pass tests the disabled state alone. Neither call may disturb the kept array.
            reader->setType(TimecodeReader::msPinky);
            reader->setEnabled(false);
        }
        // 200 samples differ from the 512 of the last decoded block, so an array rebuilt for this
        // block fails by its size alone.
        buffer.setSize(2, 200, false, false, true);
        carrier.render(buffer);
        reader->processBlock(buffer.getArrayOfWritePointers(), 200);
        EXPECT_EQ(reader->getFreqArray(), before);
    }
}

TEST(TimecodeReader, BlocksLongerThanPreparedDecodeLikePreparedBlocks)
{
    // Prepared for 256 samples, the reader gets blocks of 2000 in one run and of 250 in the other.
    // 2100 Hz with the left channel ahead is -2100 / -2000 = 1.05 on traktor.
    const ReaderSetup setup { 88200.0, 256, TimecodeReader::traktor, true, true };
    auto chunked = makeReader(setup);
    auto reference = makeReader(setup);
    auto carrierA = makeCarrier(setup.rate, 2100.0, false);
    // Copied before anything is rendered, so both readers get the same signal sample for sample.
    auto carrierB = carrierA;

    TimecodeRun longBlocks, preparedBlocks;
    longBlocks.process(*chunked, carrierA, 8 * 2000, 2000);
    preparedBlocks.process(*reference, carrierB, 8 * 2000, 250);

    ASSERT_EQ(chunked->getFreqArray().size(), 2000);
    // An exact comparison: how the signal is cut into blocks must not change a single bit, with
    // both filters running.
    ASSERT_EQ(longBlocks.speed, preparedBlocks.speed);
    EXPECT_NEAR(longBlocks.speed.back(), 1.05f, 0.002f);

    // Once the speed array has grown for such a block, the next ones of that length need nothing more.
    juce::AudioBuffer<float> buffer(2, 2000);
    carrierA.render(buffer);
    // Opened after the buffer is made and rendered, so it counts processBlock only.
    AllocationCounter::Scope allocations;
    chunked->processBlock(buffer.getArrayOfWritePointers(), 2000);
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(TimecodeReader, SteadyBlocksAndRetuningDoNotAllocate)
{
    auto reader = makeReader({ 88200.0, 512, TimecodeReader::msPinky, true, true });
    auto carrier = makeCarrier(88200.0, 1250.0, true);
    carrier.noiseRms = 0.01f;
    juce::AudioBuffer<float> buffer(2, 512);
    TimecodeRun warmUp;
    // Eight blocks let the reader reach its working sizes before anything is counted.
    warmUp.process(*reader, carrier, 4096, 512);

    for (const int n : { 512, 64, 1, 511, 512, 300 })
    {
        // Tuning arrives between blocks from the message thread.
        reader->setRmsWindowSize(n == 64 ? 20.0f : 1.7f);
        reader->rebuildControlFilter(n == 1 ? 25.0f : 10.0f, 50.0f);
        buffer.setSize(2, n, false, false, true);
        carrier.render(buffer);

        // The scope opens after the tuning calls and covers processBlock alone. It shows that a
        // new window length, 20 ms or 1764 samples instead of about 150, leaves no allocation for
        // the audio block that follows.
        AllocationCounter::Scope allocations;
        reader->processBlock(buffer.getArrayOfWritePointers(), n);
        EXPECT_EQ(allocations.count(), 0u) << "block of " << n;
    }
}

TEST(TimecodeReader, NoiseRumbleAndLevelChangesLeaveTheSpeedSteady)
{
    const double rate = 88200.0;
    auto reader = makeReader({ rate, 512, TimecodeReader::serato, true, true });
    // The quietest level, 0.02, has an RMS of 0.014. That is above a -50 dB gate (0.0032) but
    // would fall below one at -30 dB (0.032) and be treated as a weak signal.
    reader->thresholdDb = -50.0f;
    TimecodeCarrier carrier;
    carrier.sampleRate = rate;
    carrier.setSpeed(TimecodeReader::serato, 1.0);
    carrier.noiseRms = 0.005f;
    // The rumble is 20 times as large as the quietest carrier, so the band filters are needed for
    // this case.
    carrier.rumble = 0.4f;
    TimecodeRun run;
    for (const float level : { 0.5f, 0.05f, 0.3f, 0.02f })
    {
        carrier.amplitude = level;
        run.process(*reader, carrier, samples(rate, 0.3), 512);
        // Only the last 0.1 s of each 0.3 s is judged, which gives the reader 0.2 s to get over
        // the change of level.
        const auto tail = std::vector<float>(run.speed.end() - samples(rate, 0.1), run.speed.end());
        for (const float v : tail)
            ASSERT_NEAR(v, 1.0f, 0.01f) << "level " << level;
    }
}

//==========================================================================================================
// Figures: settle time of a 1.0 to 1.1 step and jitter at 1.0 with noise 60 dB down, each format, both rates.

TEST(TimecodeReader, SettleTimeAndJitterOfEachFormat)
{
    // Starts at type 1 because none has no carrier and would yield no speed array to measure.
    for (const double rate : { 44100.0, 88200.0 })
        for (int t = 1; t < TimecodeReader::numVinylTypes; ++t)
        {
            const auto type = static_cast<VinylType>(t);
            const auto figures = measureTimecodeFigures(type, rate, 512);
            std::cout << "[ figures  ] " << TimecodeReader::getTypeName(type) << " at " << rate
                      << " Hz: settles within 1 % of 1.1 in " << figures.settleMs << " ms, jitter at 1.0 "
                      << figures.jitterPercent << " %, at -1.0 " << figures.reverseJitterPercent << " %\n";
            // Property keys end up as attribute names in the XML report, where spaces are not
            // allowed.
            const auto key = (TimecodeReader::getTypeName(type) + " " + juce::String(rate)).replaceCharacter(' ', '_');
            ::testing::Test::RecordProperty((key + "_settle_ms").toStdString(),
                                            juce::String(figures.settleMs, 2).toStdString());
            ::testing::Test::RecordProperty((key + "_jitter_percent").toStdString(),
                                            juce::String(figures.jitterPercent, 4).toStdString());
            // The limits are the same for all formats and rates; the exact figures are in the
            // recorded properties, where smaller shifts can be compared.
            EXPECT_LT(figures.settleMs, 60.0);
            ::testing::Test::RecordProperty((key + "_reverse_jitter_percent").toStdString(),
                                            juce::String(figures.reverseJitterPercent, 4).toStdString());
            EXPECT_LT(figures.jitterPercent, 0.1);
            // The stricter of the two jitter checks, since speeds close to 1.0 are snapped to it
            // and those near -1.0 are not.
            EXPECT_LT(figures.reverseJitterPercent, 0.1);
        }
}
