// The overview of a clip the audio thread writes: the writer's measure of the bins it touched must be what a
// rebuild from the whole buffer finds, and a measure taken before the clip changed must not land.
#include "sampler/AudioClip.h"
#include "sampler/player/RecordOverviewFeed.h"

#include <gtest/gtest.h>

namespace
{
constexpr int clipLength = 10000; // not a whole number of bins, so the last bin is short
constexpr float binSize = 512.0f;

struct OverviewFixture : ::testing::Test
{
    OverviewFixture()
    {
        clip.setSampleRate(44100.0f);
        clip.setLength(clipLength, true);
        clip.refreshFullRMS(); // silence everywhere
        feed.setBinSize(binSize);
    }

    // Writes a pattern over count samples from start, wrapping at the clip's end, as an overdub does.
    void write(int start, int count)
    {
        clip.editBuffer([&](juce::AudioBuffer<float>& audio) {
            for (int k = 0; k < count; ++k)
            {
                const int i = (start + k) % clipLength;
                audio.setSample(0, i, 0.25f + 0.5f * (float) (k % 7) / 7.0f);
                audio.setSample(1, i, -0.125f * (float) (k % 5));
            }
        });
    }

    std::vector<float> overview(int channel)
    {
        std::vector<float> levels;
        for (int position = 0; position < clipLength; position += (int) binSize)
            levels.push_back(clip.getCachedRMS(position, (int) binSize, channel));
        return levels;
    }

    AudioClip clip;
    RecordOverviewFeed feed;
};
} // namespace

TEST_F(OverviewFixture, TheWritersMeasureIsWhatARebuildFindsInsideAndAcrossTheEnd)
{
    struct Case
    {
        int start, count;
    } cases[] = { { 700, 900 }, { 9800, 600 }, { 0, clipLength }, { 9999, 1 }, { 4000, 3 * clipLength } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.start << ", " << c.count << " samples");
        write(c.start, std::min(c.count, clipLength));
        feed.measureWritten(clip.getBuffer(), clip.getShapeEpoch(), c.start, c.count, clipLength);
        feed.deliverTo(clip);
        const auto fed = std::make_pair(overview(0), overview(1));
        clip.refreshFullRMS();
        EXPECT_EQ(fed.first, overview(0));
        EXPECT_EQ(fed.second, overview(1));
        EXPECT_GT(*std::max_element(fed.first.begin(), fed.first.end()), 0.0f);
    }
}

TEST_F(OverviewFixture, AMeasureFromBeforeTheClipChangedOrAtAnotherBinSizeIsDropped)
{
    write(0, 2000);
    const auto silent = overview(0);

    feed.measureWritten(clip.getBuffer(), clip.getShapeEpoch() - 1, 0, 2000, clipLength);
    feed.deliverTo(clip);
    EXPECT_EQ(overview(0), silent);

    feed.setBinSize(256.0f);
    feed.measureWritten(clip.getBuffer(), clip.getShapeEpoch(), 0, 2000, clipLength);
    feed.deliverTo(clip);
    EXPECT_EQ(overview(0), silent);

    feed.setBinSize(binSize);
    feed.measureWritten(clip.getBuffer(), clip.getShapeEpoch(), 0, 2000, clipLength);
    feed.deliverTo(clip);
    EXPECT_NE(overview(0), silent);
}
