/*
 * Drives a VinylAdaptor with a synthetic timecode carrier and checks the per-sample speed it
 * decodes, along with its controls, its settings and its behaviour in real time. Most signal tests
 * go through VinylRig, which publishes the deck's rate, prepares the adaptor, then renders a
 * block, processes it and appends the resulting speed array. The carrier keeps its state from one
 * run to the next, so a test can let the speed settle, change the carrier and look at the step
 * that follows. Tuning controls reach the reader through the message loop, so tests that change
 * them call pump() before they measure or compare.
 */
#include "turntable/vinyl/VinylAdaptor.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
using VinylType = TimecodeReader::VinylType;

// Runs the message loop for 20 ms on the calling thread, which must be the message thread. Change
// messages are posted rather than delivered at once, so without this the reader would still hold
// its old tuning when it is checked.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

// The internal rate and block the adaptor's node follows, as the master's preparation publishes them.
struct DeckRates
{
    // Both values live in an object shared through SharedResourcePointer, so they have to be
    // written before an adaptor is prepared against them.
    DeckRates(double rate, int blockSize)
    {
        shared->setInternalSampleRate(static_cast<float>(rate));
        shared->setInternalBlockSize(blockSize);
    }
    // Sets the shared rate back to 0 so that it does not carry over into a later test. The block
    // size stays, and the next DeckRates writes both again.
    ~DeckRates() { shared->setInternalSampleRate(0.0f); }

    juce::SharedResourcePointer<MySharedData> shared;
};

// An adaptor prepared for a deck's block, fed a deck input whose pair at `carrierChannel` carries a
// timecode carrier and whose other channels carry noise.
struct VinylRig
{
    // Leaves the format and the input pair unset: a test that expects decoding has to call
    // setType() and setChannel() itself. The carrier takes the same rate as the adaptor, otherwise
    // a speed of 1.0 would not decode as 1.0.
    VinylRig(double rate, int blockSize, int numInputChannels = 2)
        : rates(rate, blockSize), input(numInputChannels, blockSize), before(numInputChannels, blockSize),
          block(blockSize)
    {
        adaptor.prepareToPlay(rate, blockSize);
        carrier.sampleRate = rate;
        carrier.setSpeed(TimecodeReader::msPinky, 1.0);
    }

    // Fills the input with one block. Noise on the channels outside the carrier's pair makes a
    // decoder that listens to the wrong pair show up in the speed.
    void render(int numSamples, int carrierChannel)
    {
        // The last argument keeps the existing memory when the block shrinks, so a short block
        // followed by a long one reuses the same buffer.
        input.setSize(input.getNumChannels(), numSamples, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            if (c != carrierChannel && c != carrierChannel + 1)
                for (int i = 0; i < numSamples; ++i)
                    input.setSample(c, i, noise.nextFloat() - 0.5f);
        // The carrier needs two adjacent channels; a pair that runs past the input is not written.
        if (carrierChannel + 1 < input.getNumChannels())
            carrier.render(input.getWritePointer(carrierChannel), input.getWritePointer(carrierChannel + 1),
                           numSamples);
    }

    // Runs `seconds` of input block by block; returns the speed arrays one after another.
    std::vector<float> run(double seconds, int carrierChannel = 0)
    {
        // Holds one speed per input sample, so an index into it divided by the sample rate is a
        // time in seconds.
        std::vector<float> speed;
        const int total = static_cast<int>(seconds * carrier.sampleRate);
        for (int done = 0; done < total; done += block)
        {
            // The last block may be shorter. For example, 0.3 s at 44.1 kHz is 13230 samples: 25
            // blocks of 512 and one of 430.
            const int n = juce::jmin(block, total - done);
            render(n, carrierChannel);
            // The copy has to be taken between rendering and processing, since it is what the
            // input is compared with afterwards.
            before.makeCopyOf(input, true);
            adaptor.processBlock(input, midi);
            // A bytewise comparison, so even a change too small to matter in the audio counts. The
            // flag is never set back to true, so one altered block fails the whole run.
            for (int c = 0; c < input.getNumChannels(); ++c)
                inputUnchanged = inputUnchanged
                                 && std::memcmp(input.getReadPointer(c), before.getReadPointer(c),
                                                sizeof(float) * static_cast<size_t>(n))
                                        == 0;
            // The array belongs to the block just processed, so it is appended before the next one
            // replaces it.
            const auto& array = adaptor.getFreqArray();
            speed.insert(speed.end(), array.begin(), array.end());
        }
        return speed;
    }

    // Declared before the adaptor so that the rates are published before it is constructed and
    // withdrawn only after it is destroyed.
    DeckRates rates;
    VinylAdaptor adaptor { nullptr };
    TimecodeCarrier carrier;
    juce::AudioBuffer<float> input, before;
    juce::MidiBuffer midi;
    // A fixed seed gives the same noise in each run of the test.
    juce::Random noise { 4 };
    int block;
    bool inputUnchanged = true;
};

// True for an empty array as well, so the length has to be checked separately.
bool allFinite(const juce::Array<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// The highest speed from index `from` to the end. `from` must lie below the size, because the
// maximum of an empty range cannot be dereferenced.
float peakAfter(const std::vector<float>& speed, size_t from)
{
    return *std::max_element(speed.begin() + static_cast<std::ptrdiff_t>(from), speed.end());
}
} // namespace

//==========================================================================================================
// Controls

TEST(VinylAdaptor, ControlsHaveTheirRangesUnitsDefaultsAndStartingValues)
{
    VinylAdaptor adaptor(nullptr);
    struct Row
    {
        MidiParam* param;
        const char* name;
        // `midTravel` is the value at normalised position 0.5 and pins the skew of the range.
        // `value` is what a new adaptor starts with, which need not be the default: Threshold
        // starts at 0.01 but defaults to 0.02.
        float start, end, midTravel, value;
        float defaultPosition; // normalised; NAN: given as a plain value, or the node's own
        float defaultPlain;    // NAN: given as a position
        const char* units;
    };
    const Row rows[] {
        { &adaptor.bend, "Bend", 50.0f, 200.0f, 100.0f, 100.0f, 0.333333f, NAN, "%" },
        { &adaptor.cutoff, "Cutoff", -80.0f, -20.0f, -50.0f, -50.0f, 0.5f, NAN, "dB" },
        { &adaptor.sharpness, "Sharpness", 0.0f, 100.0f, 50.0f, 0.0f, 0.7f, NAN, "%" },
        { &adaptor.rmsSize, "RMS Size", 1.0f, 20.0f, 6.0f, 6.0f, NAN, 6.0f, "ms" },
        { &adaptor.avgSize, "Avg Size", 1.0f, 10.0f, 5.0f, 2.0f, NAN, 2.0f, "ms" },
        { &adaptor.threshold, "Threshold", 0.01f, 0.05f, 0.03f, 0.01f, NAN, 0.02f, "" },
        { &adaptor.freq, "Freq", 10.0f, 200.0f, 15.0f, 50.0f, 0.5f, NAN, "Hz" },
        { &adaptor.bw, "BW", 0.0f, 100.0f, 50.0f, 50.0f, 0.5f, NAN, "%" },
        { &adaptor.vinylNode.volume, "Gain", -60.0f, 20.0f, -20.0f, 6.0f, NAN, NAN, "dB" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto& p = *row.param;
        // Scales with the width of the range: 0.015 for Bend (50 to 200), but 0.000004 for
        // Threshold (0.01 to 0.05).
        const float tolerance = 1.0e-4f * (row.end - row.start);
        EXPECT_EQ(p.getName(), row.name);
        EXPECT_EQ(p.getUnits(), row.units);
        EXPECT_FLOAT_EQ(p.getMaxRange().start, row.start);
        EXPECT_FLOAT_EQ(p.getMaxRange().end, row.end);
        EXPECT_NEAR(p.getMaxRange().convertFrom0to1(0.5f), row.midTravel, tolerance);
        EXPECT_NEAR(p.getParamValue(), row.value, tolerance);
        if (! std::isnan(row.defaultPosition))
        {
            EXPECT_NEAR(p.getDefaultValue(), row.defaultPosition, 1.0e-5f);
        }
        if (! std::isnan(row.defaultPlain))
        {
            EXPECT_NEAR(p.getMaxRange().convertFrom0to1(p.getDefaultValue()), row.defaultPlain, tolerance);
        }
        EXPECT_EQ(p.getSettingsMode(), MidiParam::valueInSettings);
    }
    // The gain keeps the node's settings name.
    EXPECT_EQ(adaptor.vinylNode.volume.getNodeId().toString(), "Volume");
    // -1 means that no input pair has been chosen yet.
    EXPECT_EQ(adaptor.getChannel(), -1);
    EXPECT_TRUE(adaptor.isEnabled());
}

//==========================================================================================================
// The input pair

TEST(VinylAdaptor, DecodesOnlyTheConfiguredPairAndNeverChangesTheDeckInput)
{
    // Marks the case in which setChannel() is never called, so the adaptor keeps its initial -1.
    // The marker must differ from the channels used in the other rows.
    constexpr int noSetting = -100;
    struct Case
    {
        const char* name;
        int channel;
        int numInputChannels;
        int carrierChannel;
        bool decodes;
    };
    const Case cases[] {
        { "no settings loaded", noSetting, 2, 0, false },
        { "pair 0 of two channels", 0, 2, 0, true },
        { "pair 2 of four, noise on 0 and 1", 2, 4, 2, true },
        { "pair 2 of two channels", 2, 2, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VinylRig rig(44100.0, 512, c.numInputChannels);
        rig.adaptor.setType(TimecodeReader::msPinky);
        if (c.channel != noSetting)
            rig.adaptor.setChannel(c.channel);

        const auto speed = rig.run(1.2, c.carrierChannel);
        EXPECT_TRUE(rig.inputUnchanged);
        // One speed per sample even when nothing is decoded: 1.2 s at 44.1 kHz gives 52920 values.
        ASSERT_EQ(speed.size(), 1.2 * 44100.0);
        if (c.decodes)
        {
            EXPECT_NEAR(speed.back(), 1.0f, 1.0e-3f);
        }
        else
        {
            // Silence: no crossing, so the speed only falls by 0.975 every 100 ms.
            EXPECT_LT(speed.back(), 0.8f);
            for (const auto& event : rig.adaptor.getReader().getMeasurements())
                EXPECT_LT(event.speed, 0.8f);
        }
    }
}

TEST(VinylAdaptor, CutoffGatesTheCarrierAfterTheNodeGainFromTheNextBlockOn)
{
    // Blocks of 441 samples last exactly 10 ms, so the 0.01 s run below is a single block.
    VinylRig rig(44100.0, 441);
    rig.adaptor.setType(TimecodeReader::msPinky);
    rig.adaptor.setChannel(0);
    // The level is compared with a cutoff only 6 dB away, so the filter is taken out to keep the
    // computed amplitude exact.
    rig.adaptor.setUseNoiseFilter(false);
    // At a crossing of the left channel the level is the pair's RMS: -40 dB once the node's 6 dB apply.
    rig.carrier.amplitude = 0.01f * std::sqrt(2.0f) / juce::Decibels::decibelsToGain(6.0f);

    // 6 dB below the -40 dB carrier, so each crossing passes the gate.
    rig.adaptor.cutoff.setParamValue(-46.0f);
    rig.run(0.3); // past the node's 100 ms gain ramp
    // The measurements cover the last block only, so those taken during the gain ramp are already
    // gone.
    const auto decoded = rig.adaptor.getReader().getMeasurements();
    ASSERT_FALSE(decoded.isEmpty());
    for (const auto& event : decoded)
        EXPECT_EQ(event.speed, 1.0f) << "at " << event.sampleIndex;

    // 6 dB above the carrier. There is no pump() before the next run, so the cutoff has to take
    // effect without the message loop.
    rig.adaptor.cutoff.setParamValue(-34.0f);
    rig.run(0.01);
    const auto gated = rig.adaptor.getReader().getMeasurements();
    // 12 crossings in the block; every second one is judged too weak and takes 10 % off.
    ASSERT_GE(gated.size(), 5);
    ASSERT_LE(gated.size(), 7);
    float expected = 1.0f;
    for (int i = 0; i < gated.size(); ++i)
    {
        // The reductions compound from event to event: 0.9, 0.81, 0.729 and so on. The product is
        // formed in double and rounded to float at each step.
        expected = static_cast<float>(static_cast<double>(expected) * 0.9);
        EXPECT_FLOAT_EQ(gated[i].speed, expected) << i;
        if (i > 0)
        {
            // Two cycles of 1200 Hz at 44.1 kHz: 2 x 36.75 = 73.5 samples.
            EXPECT_NEAR(gated[i].sampleIndex - gated[i - 1].sampleIndex, 73.5f, 1.5f);
        }
    }
}

//==========================================================================================================
// Listening to the controls and the device manager

TEST(VinylAdaptor, TuningControlsAndDeviceChangesReachTheReader)
{
    VinylRig rig(44100.0, 512);
    auto& adaptor = rig.adaptor;
    auto& reader = adaptor.getReader();
    // Delivers whatever construction queued, so the checks below show that nothing pending alters
    // the prepared windows.
    pump();

    // Preparation leaves 1.7 ms windows until a control or the device changes.
    EXPECT_EQ(reader.getRmsWindowSamples(), 74);
    EXPECT_EQ(reader.getAvgWindowSamples(), 74);
    // No control has moved, so the window sizes that follow show that a device change alone hands
    // the current control values to the reader.
    rig.rates.shared->getDeviceManager().sendChangeMessage();
    pump();
    EXPECT_EQ(reader.getAvgWindowSamples(), 88);  // "Avg Size" 2 ms
    EXPECT_EQ(reader.getRmsWindowSamples(), 264); // "RMS Size" 6 ms

    adaptor.rmsSize.setParamValue(10.0f);
    adaptor.avgSize.setParamValue(5.0f);
    adaptor.sharpness.setParamValue(80.0f);
    adaptor.threshold.setParamValue(0.04f);
    adaptor.freq.setParamValue(20.0f);
    pump();
    EXPECT_EQ(reader.getRmsWindowSamples(), 441);
    EXPECT_EQ(reader.getAvgWindowSamples(), 220);
    // Sharpness is handed over as a share, 80 % becoming 0.8, while the threshold and the
    // frequency arrive unscaled.
    EXPECT_FLOAT_EQ(reader.getSharpness(), 0.8f);
    EXPECT_FLOAT_EQ(reader.getThreshold(), 0.04f);
    EXPECT_FLOAT_EQ(reader.getControlFreq(), 20.0f);
}

TEST(VinylAdaptor, BandwidthReachesTheControlFilterInPercent)
{
    // A speed step through the control filter overshoots by what its Q gives: about 30 % at "BW" 0 (Q 1.41),
    // 12 % at 50 % (Q 0.88), nothing at 100 % (Q 0.35). Handed over as 0..1, every Q would stay near 1.41.
    struct Case
    {
        float bw;
        // The lower bound of -1 accepts a response that creeps up to the new speed and peaks just
        // below it, which gives a small negative overshoot.
        float lowest, highest; // overshoot as a share of the step
    };
    const Case cases[] { { 0.0f, 0.22f, 0.38f }, { 50.0f, 0.06f, 0.17f }, { 100.0f, -1.0f, 0.01f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bw);
        VinylRig rig(44100.0, 512);
        rig.adaptor.setType(TimecodeReader::msPinky);
        rig.adaptor.setChannel(0);
        rig.adaptor.freq.setParamValue(20.0f);
        rig.adaptor.bw.setParamValue(c.bw);
        // The frequency and bandwidth must have reached the reader before the first block, or the
        // step would be measured with the prepared filter.
        pump();

        auto speed = rig.run(0.6);
        // Index of the first sample after the speed change, since the second run is appended right
        // behind the first.
        const auto stepAt = speed.size();
        rig.carrier.setSpeed(TimecodeReader::msPinky, 1.2);
        const auto after = rig.run(0.6);
        speed.insert(speed.end(), after.begin(), after.end());

        // The excess over the target relative to the step of 0.2: a peak of 1.224 gives 0.12.
        const float overshoot = (peakAfter(speed, stepAt) - 1.2f) / 0.2f;
        EXPECT_GE(overshoot, c.lowest);
        EXPECT_LE(overshoot, c.highest);
        EXPECT_NEAR(speed.back(), 1.2f, 2.0e-3f);
    }
}

TEST(VinylAdaptor, SwitchedOffItKeepsTheReadersLastArrayAndDrivesNothing)
{
    VinylRig rig(44100.0, 512);
    auto& adaptor = rig.adaptor;
    EXPECT_FALSE(adaptor.isDrivingSpeed());
    adaptor.setType(TimecodeReader::msPinky);
    adaptor.setChannel(0);
    rig.run(0.3);
    EXPECT_TRUE(adaptor.isDrivingSpeed());
    // A copy, not a reference, so that it can be compared with the adaptor's array after later
    // blocks.
    const auto last = adaptor.getFreqArray();

    adaptor.setEnabled(false);
    // The carrier moves to another speed while the adaptor is off, so any decoding that went on
    // would change the array.
    rig.carrier.setSpeed(TimecodeReader::msPinky, 0.5);
    for (int block = 0; block < 20; ++block)
    {
        rig.run(512.0 / 44100.0);
        ASSERT_EQ(adaptor.getFreqArray(), last) << block;
        ASSERT_FALSE(adaptor.isDrivingSpeed());
    }

    adaptor.setEnabled(true);
    // Long enough for the speed to leave the old 1.0 and settle on the carrier's present 0.5.
    EXPECT_NEAR(rig.run(0.6).back(), 0.5f, 1.0e-3f);
    // Another format reads the same tone against its own carrier (-1000 Hz: 600 Hz is -0.6).
    adaptor.setType(TimecodeReader::serato);
    EXPECT_NEAR(rig.run(0.6).back(), -0.6f, 2.0e-3f);
    adaptor.setType(TimecodeReader::none);
    // One short run is processed before the check, so it covers the state after a block without a
    // format.
    rig.run(0.01);
    EXPECT_FALSE(adaptor.isDrivingSpeed());
}

//==========================================================================================================
// Settings

TEST(VinylAdaptorSettings, RoundTripIntoAFreshAdaptorInWriteOrder)
{
    DeckRates rates(44100.0, 512);
    VinylAdaptor saved(nullptr);
    // The format, channel and filter switches differ from what missing keys would give (none, 0,
    // on, on), so a value that was not stored shows up after loading.
    saved.setType(TimecodeReader::serato);
    saved.setChannel(2);
    saved.setUseNoiseFilter(false);
    saved.setUseControlFilter(false);
    saved.setEnabled(false);
    saved.cutoff.setParamValue(-35.0f);
    saved.sharpness.setParamValue(40.0f);
    saved.bend.setParamValue(150.0f);
    saved.threshold.setParamValue(0.03f);
    saved.freq.setParamValue(30.0f);
    saved.bw.setParamValue(70.0f);
    saved.vinylNode.volume.setParamValue(12.0f);
    saved.rmsSize.setParamValue(10.0f);
    saved.avgSize.setParamValue(5.0f);

    juce::ValueTree settings("turntable0");
    saved.saveSettings(settings);
    saved.saveSettings(settings); // a second save rewrites the same entries

    const auto node = settings.getChildWithName(VinylAdaptor::settingsId);
    ASSERT_TRUE(node.isValid());
    juce::StringArray properties, children;
    for (int i = 0; i < node.getNumProperties(); ++i)
        properties.add(node.getPropertyName(i).toString());
    for (const auto& child : node)
        children.add(child.getType().toString());
    // The order is that of the first save. The second save must update entries in place: a
    // duplicated child would lengthen the list below.
    EXPECT_EQ(properties.joinIntoString(","), "enabled,Vtype,channel,useNoiseF,useControlFilter");
    EXPECT_EQ(children.joinIntoString(","), "Cutoff,Sharpness,Bend,AvgSize,RMSSize,Threshold,Volume,Freq,BW");

    VinylAdaptor loaded(nullptr);
    // Starts switched off, so that the later check proves loading switches the adaptor on and does
    // not merely leave it on.
    loaded.setEnabled(false);
    loaded.loadSettings(settings);
    EXPECT_EQ(loaded.getVinylType(), TimecodeReader::serato);
    EXPECT_EQ(loaded.getReader().getType(), TimecodeReader::serato);
    EXPECT_EQ(loaded.getChannel(), 2);
    EXPECT_FALSE(loaded.isUsingNoiseFilter());
    EXPECT_FALSE(loaded.isUsingControlFilter());
    EXPECT_TRUE(loaded.isEnabled()); // a saved "enabled" off comes back on

    const std::pair<MidiParam*, float> restored[] { { &loaded.cutoff, -35.0f },
                                                    { &loaded.sharpness, 40.0f },
                                                    { &loaded.bend, 150.0f },
                                                    { &loaded.threshold, 0.03f },
                                                    { &loaded.freq, 30.0f },
                                                    { &loaded.bw, 70.0f },
                                                    { &loaded.vinylNode.volume, 12.0f },
                                                    // Not read back: a fresh adaptor's window sizes stand.
                                                    { &loaded.rmsSize, 6.0f },
                                                    { &loaded.avgSize, 2.0f } };
    // The tolerance is 0.1 % of the value, for example 0.035 dB at -35 dB. The absolute value
    // keeps it positive for the cutoff.
    for (const auto& [param, value] : restored)
        EXPECT_NEAR(param->getParamValue(), value, 1.0e-3f * std::abs(value)) << param->getName();

    // Loading also gives the gain another range, 0 to 40 dB instead of -60 to 20. The stored 12 dB
    // lies in both and is restored unchanged.
    auto& gain = loaded.vinylNode.volume;
    EXPECT_FLOAT_EQ(gain.getMaxRange().start, 0.0f);
    EXPECT_FLOAT_EQ(gain.getMaxRange().end, 40.0f);
    EXPECT_FLOAT_EQ(gain.getMaxRange().convertFrom0to1(0.5f), 20.0f);
    EXPECT_FLOAT_EQ(gain.getDefaultValue(), 0.0f);
}

TEST(VinylAdaptorSettings, FreqIsNarrowedTo40HzAndMissingOrDamagedKeysGiveDefaults)
{
    DeckRates rates(44100.0, 512);
    {
        // The saving adaptor keeps its starting 50 Hz. Loading narrows the range to end at 40 Hz,
        // so the value is clamped to 40.
        VinylAdaptor saved(nullptr), loaded(nullptr);
        juce::ValueTree settings("turntable0");
        saved.saveSettings(settings); // "Freq" 50 Hz
        loaded.loadSettings(settings);
        EXPECT_FLOAT_EQ(loaded.freq.getParamValue(), 40.0f);
        EXPECT_FLOAT_EQ(loaded.freq.getCurrentRange().end, 40.0f);
    }
    {
        // Each setting is first moved away from its default, so the checks show that loading an
        // empty tree resets it. The channel becomes 0, not the -1 of a new adaptor.
        VinylAdaptor adaptor(nullptr);
        adaptor.setType(TimecodeReader::msPinky);
        adaptor.setChannel(4);
        adaptor.setUseNoiseFilter(false);
        adaptor.setUseControlFilter(false);
        adaptor.loadSettings(juce::ValueTree("turntable0"));
        EXPECT_EQ(adaptor.getVinylType(), TimecodeReader::none);
        EXPECT_EQ(adaptor.getChannel(), 0);
        EXPECT_TRUE(adaptor.isUsingNoiseFilter());
        EXPECT_TRUE(adaptor.isUsingControlFilter());
    }

    // A damaged file: a negative format and channels no input has. Decoding stays silent and safe.
    for (const juce::var& channel : { juce::var(2147483647), juce::var(-7), juce::var(1.0e30), juce::var("abc") })
    {
        SCOPED_TRACE(channel.toString());
        VinylRig rig(44100.0, 512);
        juce::ValueTree settings("turntable0");
        auto node = settings.getOrCreateChildWithName(VinylAdaptor::settingsId, nullptr);
        node.setProperty(VinylAdaptor::typeId, -3, nullptr);
        node.setProperty(VinylAdaptor::channelId, channel, nullptr);
        rig.adaptor.loadSettings(settings);
        EXPECT_EQ(rig.adaptor.getVinylType(), TimecodeReader::none);

        // Text reads as pair 0, which decodes; the others name no pair of the input and decode silence.
        rig.adaptor.setType(TimecodeReader::msPinky);
        const auto speed = rig.run(0.5);
        if (rig.adaptor.getChannel() == 0)
        {
            EXPECT_NEAR(speed.back(), 1.0f, 1.0e-3f);
        }
        else
        {
            // Five decay steps in 0.5 s take a speed of 1.0 to about 0.88.
            EXPECT_LT(speed.back(), 0.95f);
        }
    }
}

TEST(VinylAdaptorSettings, StoredControlTuningHoldsThroughEveryPreparation)
{
    // 90 % of a speed step from 1.0 to 1.1 after the host prepared again, at another rate and then at the
    // run's own. Preparing the reader sets its control filter to 10 Hz, Q 0.7071 (about 48 ms); a stored
    // "Freq" of 40 Hz must come back after each preparation, while an adaptor nobody tuned, and one whose
    // settings hold the controls' defaults, keep the 10 Hz response.
    struct Case
    {
        const char* name;
        // Runs on a separate adaptor that is then saved, so the tuning reaches the tested one
        // through its settings alone.
        std::function<void(VinylAdaptor&)> tune; // the adaptor whose settings are loaded; none: no settings
        float cutoffHz;
        // Bounds for the time from the step to 90 % of it. They do not overlap between 10 Hz and
        // 40 Hz, so the two responses cannot be confused.
        double fastestMs, slowestMs;
    };
    const Case cases[] {
        { "never tuned", nullptr, 10.0f, 40.0, 56.0 },
        { "stored defaults", [](VinylAdaptor& saved) { saved.loadSettings(juce::ValueTree("turntable0")); }, 10.0f,
          40.0, 56.0 },
        { "stored Freq 40 Hz", [](VinylAdaptor& saved) { saved.freq.setParamValue(40.0f); }, 40.0f, 5.0, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VinylRig rig(44100.0, 512);
        if (c.tune)
        {
            VinylAdaptor saved(nullptr);
            c.tune(saved);
            juce::ValueTree settings("turntable0");
            saved.saveSettings(settings);
            rig.adaptor.loadSettings(settings);
        }
        rig.adaptor.setType(TimecodeReader::msPinky);
        rig.adaptor.setChannel(0);
        // Delivers the loaded tuning before the preparations. Nothing is pumped after them, so the
        // stored frequency has to be restored by prepareToPlay() itself.
        pump();
        rig.adaptor.prepareToPlay(48000.0, 64);
        // The last preparation must match the carrier's 44.1 kHz and the rig's block of 512,
        // because the run below uses both.
        rig.adaptor.prepareToPlay(44100.0, 512);
        EXPECT_EQ(rig.adaptor.getReader().getControlFreq(), c.cutoffHz);

        auto speed = rig.run(0.6);
        const auto stepAt = speed.size();
        rig.carrier.setSpeed(TimecodeReader::msPinky, 1.1);
        const auto after = rig.run(0.4);
        speed.insert(speed.end(), after.begin(), after.end());

        // Finds the first sample at 1.09, which is 1.0 plus 90 % of the 0.1 step. If it is never
        // reached the index ends at the size, 400 ms after the step, and the upper bound fails.
        auto reached = stepAt;
        while (reached < speed.size() && speed[reached] < 1.09f)
            ++reached;
        const double to90Ms = 1000.0 * static_cast<double>(reached - stepAt) / 44100.0;
        EXPECT_GE(to90Ms, c.fastestMs);
        EXPECT_LE(to90Ms, c.slowestMs);
        EXPECT_NEAR(speed.back(), 1.1f, 2.0e-3f);

        // A lifted needle: silence brings the speed down at least by the decay, x0.975 every 100 ms (with
        // 100 ms left for the ramp and the filter to follow).
        rig.carrier.amplitude = 0.0f;
        const auto lifted = rig.run(1.0);
        // Nine steps instead of ten because of the 100 ms allowance: 1.1 x 0.975^9 is about 0.876.
        EXPECT_LE(lifted.back(), 1.1f * std::pow(0.975f, 9.0f));
        std::cout << "[ figures  ] vinyl adaptor, " << c.name << ": 90 % of the step in " << to90Ms
                  << " ms, 1 s after the needle lifted " << lifted.back() << std::endl;
    }
}

//==========================================================================================================
// Real time

TEST(VinylAdaptor, BlocksAllocateNothingAfterPreparation)
{
    // A 1024-sample block of a 44.1 kHz host reaches the deck as 2048 samples at 88.2 kHz.
    VinylRig rig(88200.0, 2048);
    rig.adaptor.setType(TimecodeReader::msPinky);
    rig.adaptor.setChannel(0);
    // Gives the MIDI buffer an event, so the count also covers blocks that carry MIDI.
    rig.midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), 10);

    size_t allocations = 0;
    // Lengths vary up to the prepared 2048. Going short and back to full length would reveal an
    // array that gives up its memory and has to grow again.
    for (const int n : { 2048, 2048, 2048, 64, 2048, 1000, 2048 })
    {
        rig.render(n, 0);
        // Opened after rendering, so only the adaptor's own work is counted. The count is read
        // before the assertion, which may allocate itself.
        AllocationCounter::Scope scope;
        rig.adaptor.processBlock(rig.input, rig.midi);
        const auto& speed = rig.adaptor.getFreqArray();
        allocations += scope.count();
        ASSERT_EQ(speed.size(), n);
    }
    EXPECT_EQ(allocations, 0u);
}

// Runs blocks on a second thread while this one switches the format back and forth, and records
// the longest time a single block took.
TEST(VinylAdaptorThreads, FormatChangesFromTheMessageThreadNeverMakeABlockWait)
{
    constexpr int blockSize = 512;
    VinylRig rig(44100.0, blockSize);
    rig.adaptor.setType(TimecodeReader::msPinky);
    rig.adaptor.setChannel(0);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // Plain variables are enough here: the audio thread alone writes them, and this thread reads
    // them only after join().
    int wrongLength = 0, nonFinite = 0;
    double worstMs = 0.0;

    std::thread audio([&] {
        while (! stop.load())
        {
            // Rendering stays outside the measured time. Once the thread has started, the carrier
            // and the input buffer are used by it alone.
            rig.render(blockSize, 0);
            const auto start = std::chrono::steady_clock::now();
            rig.adaptor.processBlock(rig.input, rig.midi);
            const auto& speed = rig.adaptor.getFreqArray();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worstMs = std::max(worstMs, took.count());
            wrongLength += speed.size() != blockSize ? 1 : 0;
            nonFinite += allFinite(speed) ? 0 : 1;
            ++blocks;
        }
    });

    // Waits for the first finished block, so that the format changes really run beside processing
    // and not before the thread has started.
    while (blocks.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 1000; ++i)
    {
        rig.adaptor.setType(i % 2 == 0 ? TimecodeReader::msPinky : TimecodeReader::serato);
        // Spreads the 1000 changes over at least 50 ms, so they fall at many different points
        // within the blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // Read before the thread is told to stop, so blocks finished after the last change are hardly
    // counted as having run beside the changes.
    const int blocksDuringChanges = blocks.load();
    stop = true;
    audio.join();

    std::cout << "[ figures  ] " << blocks.load() << " blocks beside 1000 format changes, worst block " << worstMs
              << " ms" << std::endl;
    EXPECT_GT(blocksDuringChanges, 10);
    EXPECT_EQ(wrongLength, 0);
    EXPECT_EQ(nonFinite, 0);
    // A block that waited for a format change would take about as long as the changes: tens of ms.
    EXPECT_LT(worstMs, 100.0);
}
