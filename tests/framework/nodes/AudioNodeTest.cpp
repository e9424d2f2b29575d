/*
 * Sends blocks, mostly of ones, through an AudioNode, so that an output sample is the gain at that
 * moment, and checks parameters, ramps, pan law, meters, display queues and scenes. The fixture
 * sets the shared internal rate and then prepares the node. After a parameter change the tests
 * call settle() to get past the ramp, unless the ramp itself is measured. Meters and queues start
 * with their first request, so tests make that request before the audio they measure. MySharedData
 * is one object for the whole process, so rates changed here have to be put back.
 */
#include "framework/nodes/AudioNode.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float rate = 44100.0f;
constexpr int rampLength = 4410; // 100 ms at 44100 Hz

// A node at 44100 Hz whose gains can be read off blocks of ones.
class AudioNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared->setInternalSampleRate(rate);
        shared->setInternalBlockSize(512);
        // The rate has to be set first, since prepare sizes the meters by it.
        node.prepare();
    }
    void TearDown() override { shared->setInternalSampleRate(0.0f); }

    // Processes ones (two channels unless given) in blocks of 441 samples and returns them. A node ramps its
    // gain linearly across each block, so blocks that divide the ramp length show the ramp sample by sample.
    juce::AudioBuffer<float> ones(int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer(numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, numSamples);
        for (int start = 0; start < numSamples; start += 441)
        {
            // The block points into the buffer, so the node works in place. The last block may be
            // shorter than 441.
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), numChannels, start,
                                           juce::jmin(441, numSamples - start));
            node.processAudio(block);
        }
        return buffer;
    }

    // 4420 samples are ten blocks of 441, which end the ramp exactly, and one of 10.
    void settle() { ones(rampLength + 10); }

    juce::SharedResourcePointer<MySharedData> shared;
    AudioNode node { "in" };
};
} // namespace

TEST_F(AudioNodeTest, ParametersAreVolumePanMuteSolo)
{
    EXPECT_EQ(node.volume.getName(), "Volume");
    EXPECT_EQ(node.volume.getUnits(), "dB");
    EXPECT_FLOAT_EQ(node.volume.getMaxRange().start, -80.0f);
    EXPECT_FLOAT_EQ(node.volume.getMaxRange().end, 6.0f);
    // The range is skewed: half way lies at -12 dB, where a linear range from -80 to 6 would have
    // -37 dB.
    EXPECT_NEAR(node.volume.getMaxRange().convertFrom0to1(0.5f), -12.0f, 1e-3f);
    EXPECT_FLOAT_EQ(node.volume.getParamValue(), 0.0f);

    EXPECT_EQ(node.pan.getName(), "Pan");
    EXPECT_EQ(node.pan.getUnits(), "%");
    EXPECT_FLOAT_EQ(node.pan.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(node.pan.getDefaultValue(), 0.5f);

    EXPECT_EQ(node.mute.getButtonMode(), MidiParam::toggle);
    EXPECT_EQ(node.solo.getButtonMode(), MidiParam::toggle);
    EXPECT_EQ(node.mute.getParamValue(), 0.0f);
    EXPECT_EQ(node.solo.getName(), "S");
}

TEST_F(AudioNodeTest, ANewNodeFadesInFromSilenceOverTheFadeTime)
{
    const auto out = ones(rampLength + 100);
    // The gain at sample i is i / 4410: 0 at the start, 0.5 at 2205, just below 1 at 4409 and 1
    // from 4410 on.
    EXPECT_EQ(out.getSample(0, 0), 0.0f);
    EXPECT_NEAR(out.getSample(0, rampLength / 2), 0.5f, 1e-4f);
    EXPECT_LT(out.getSample(1, rampLength - 1), 1.0f);
    EXPECT_FLOAT_EQ(out.getSample(1, rampLength), 1.0f);
    EXPECT_EQ(out.getSample(0, rampLength + 99), 1.0f);
}

TEST_F(AudioNodeTest, PanLawGivesUnityAtTheCentreAndPlus297DecibelsOnTheNearSide)
{
    const float nearSide = std::pow(10.0f, (6.0f - 3.0f / 0.99f) / 20.0f);
    EXPECT_NEAR(nearSide, std::pow(10.0f, 2.9697f / 20.0f), 2e-5f);

    struct Case
    {
        float pan;
        bool inverted;
        float left;
        float right;
    };
    for (auto c : { Case { 0.0f, false, 1.0f, 1.0f }, Case { -100.0f, false, nearSide, 0.0f },
                    Case { 100.0f, false, 0.0f, nearSide }, Case { -100.0f, true, 0.0f, nearSide } })
    {
        // Inversion is off while the value is set, so -100 is stored as left; turning it on
        // afterwards makes the same value read as right.
        node.pan.setInverted(false);
        node.pan.setParamValue(c.pan);
        node.pan.setInverted(c.inverted); // the same value read inverted
        settle();
        const auto out = ones(64);
        EXPECT_NEAR(out.getSample(0, 63), c.left, 1e-5f) << c.pan << (c.inverted ? " inverted" : "");
        EXPECT_NEAR(out.getSample(1, 63), c.right, 1e-5f) << c.pan << (c.inverted ? " inverted" : "");
    }
    EXPECT_NEAR(nearSide, 1.4075f, 2e-4f);
}

TEST_F(AudioNodeTest, MuteRampsBothChannelsToSilenceAndSoloChangesNothing)
{
    settle();
    node.solo.setParamValue(1.0f);
    EXPECT_EQ(ones(32).getSample(0, 31), 1.0f);

    node.mute.setParamValue(1.0f);
    const auto out = ones(rampLength + 10);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(out.getSample(c, 0), 1.0f, 1e-6f);
        EXPECT_NEAR(out.getSample(c, 1000), 1.0f - 1000.0f / rampLength, 1e-5f);
        EXPECT_GT(out.getSample(c, rampLength - 1), 0.0f);
        EXPECT_EQ(out.getSample(c, rampLength), 0.0f);
    }
}

TEST_F(AudioNodeTest, VolumeAndScaleSetTheGain)
{
    node.volume.setParamValue(-6.0f);
    node.scaleVolumeTarget(0.5f);
    settle();
    EXPECT_NEAR(ones(16).getSample(0, 15), 0.5f * std::pow(10.0f, -6.0f / 20.0f), 1e-6f);

    // The bottom of the range is not silence: -80 dB is a gain of 0.0001. The scale set above is
    // put back to 1, so the volume alone decides the result.
    node.volume.setParamValue(-80.0f);
    node.scaleVolumeTarget(1.0f);
    settle();
    EXPECT_NEAR(ones(16).getSample(1, 15), 1e-4f, 1e-7f);
}

TEST_F(AudioNodeTest, AMonoBufferScalesChannelZeroAndOtherChannelsPass)
{
    node.pan.setParamValue(100.0f); // right only: a mono buffer goes silent, the right gain still moves
    settle();
    EXPECT_EQ(ones(16, 1).getSample(0, 15), 0.0f);

    node.pan.setParamValue(0.0f);
    settle();
    const auto out = ones(16, 4);
    EXPECT_EQ(out.getSample(2, 15), 1.0f);
    EXPECT_EQ(out.getSample(3, 0), 1.0f);
}

TEST_F(AudioNodeTest, WithoutASampleRateABlockPassesUnchanged)
{
    shared->setInternalSampleRate(0.0f);
    const auto deviceRate = shared->getDeviceSampleRate();
    // The device rate is cleared as well, so that neither rate can serve. TearDown resets just the
    // internal one, hence the device rate is put back in this test.
    shared->setDeviceSampleRate(0.0);
    const auto out = ones(256);
    shared->setDeviceSampleRate(deviceRate);
    // A new node would otherwise start at gain 0, so a 1 in the first sample shows that no gain
    // was applied.
    EXPECT_EQ(out.getSample(0, 0), 1.0f);
    EXPECT_EQ(out.getSample(1, 255), 1.0f);
}

TEST_F(AudioNodeTest, MetersStartOnTheFirstRequestAndCoverTheLast100Milliseconds)
{
    settle();
    EXPECT_EQ(node.getOutputLevel(0), 0.0f); // turns metering on
    EXPECT_EQ(node.getPeakLevel(7), 0.0f);

    node.pan.setParamValue(100.0f);
    settle(); // right channel at +2.97 dB, left silent after the ramp
    ones(rampLength);
    const float right = std::pow(10.0f, (6.0f - 3.0f / 0.99f) / 20.0f);
    EXPECT_NEAR(node.getOutputLevel(1), right, 1e-4f);
    EXPECT_NEAR(node.getPeakLevel(1), right, 1e-5f);
    EXPECT_NEAR(node.getOutputLevel(0), 0.0f, 1e-6f);
    // Channel -1 is the mean of both channels: half of right, about 0.704, as the left is silent.
    EXPECT_NEAR(node.getOutputLevel(-1), 0.5f * right, 1e-4f);
    EXPECT_NEAR(node.getPeakLevel(-1), 0.5f * right, 1e-5f);
    EXPECT_EQ(node.getOutputLevel(2), 0.0f);
}

TEST_F(AudioNodeTest, DisplayQueuesTakeOneSampleIn32FromTheirFirstRequest)
{
    EXPECT_EQ(node.getLockFreeQueue(2), nullptr);
    auto queue = node.getLockFreeQueue(0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue, node.getLockFreeQueue(0));
    EXPECT_EQ(queue->getTotalSize(), 1024);

    // Brings the gain to 1, so that the samples written below arrive unchanged. It also moves the
    // count: 4420 samples leave 4 over from whole groups of 32, so the next one is taken at index
    // 27. After 100 more, 8 are left over and it is taken at 23.
    settle();
    queue->setTotalSize(1024); // forget the ramp's values
    juce::AudioBuffer<float> block(2, 100);
    for (int i = 0; i < 100; ++i)
        block.setSample(0, i, static_cast<float>(i));
    node.processAudio(block);
    node.processAudio(block);

    std::vector<float> values(static_cast<size_t>(queue->getNumReady()));
    queue->readFrom(values.data(), static_cast<int>(values.size()));
    // A block length that 32 does not divide shifts the positions from one block to the next.
    EXPECT_EQ(values, (std::vector<float> { 27.0f, 59.0f, 91.0f, 23.0f, 55.0f, 87.0f }));
}

TEST_F(AudioNodeTest, SceneOfTheFourParametersRoundTrips)
{
    node.volume.setParamValue(-20.0f);
    node.pan.setParamValue(40.0f);
    node.mute.setParamValue(1.0f);
    juce::ValueTree scene("inNode");
    node.saveScene(scene);

    AudioNode other("in");
    other.loadScene(scene);
    EXPECT_NEAR(other.volume.getParamValue(), -20.0f, 1e-3f);
    EXPECT_NEAR(other.pan.getParamValue(), 40.0f, 1e-3f);
    EXPECT_EQ(other.mute.getParamValue(), 1.0f);
    EXPECT_EQ(other.solo.getParamValue(), 0.0f);
}

TEST_F(AudioNodeTest, SteadyBlocksAllocateNothing)
{
    // The first requests for a meter and a queue come before the count starts, so that starting
    // them is not counted as part of a steady block.
    node.getOutputLevel(0);
    auto queue = node.getLockFreeQueue(1);
    settle();
    juce::AudioBuffer<float> block(2, 512);
    AllocationCounter::Scope scope;
    for (int i = 0; i < 8; ++i)
        node.processAudio(block);
    EXPECT_EQ(scope.count(), 0u);
}

// Two instances in one process share the internal rate: one re-prepares, the other's nodes see the new rate
// at their next block. They follow it without allocating; their own preparation then sizes the meters.
TEST_F(AudioNodeTest, ARateThatNoPreparationAnnouncedAllocatesNothingAndPreparationSizesTheMeters)
{
    node.getOutputLevel(0); // metering on
    shared->setInternalSampleRate(96000.0f);
    juce::AudioBuffer<float> block(2, 480);
    const auto run = [&](float value, int numSamples) {
        for (int done = 0; done < numSamples; done += block.getNumSamples())
        {
            // processAudio overwrites the block with its output, so it is refilled for each pass.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(block.getWritePointer(c), value, block.getNumSamples());
            node.processAudio(block);
        }
    };
    {
        AllocationCounter::Scope scope;
        run(1.0f, 4800);
        EXPECT_EQ(scope.count(), 0u);
    }

    node.prepare();
    run(1.0f, 3 * 9600); // past the ramp, then a whole window of ones
    run(0.0f, 5760);     // 60 ms of silence leave 40 ms of the ones in a 100 ms window
    // 5760 of the 9600 samples in the window are zeros and 3840 are ones, so the mean square is
    // 0.4 and the level its root, 0.632. A window still sized for 44100 Hz, with 4410 samples,
    // would hold nothing but zeros.
    EXPECT_NEAR(node.getOutputLevel(0), std::sqrt(0.4f), 1e-3f);
}
