/*
 * Passes waveform levels from the writing thread to the message thread through a ring of
 * preallocated entries. measureWritten splits a written stretch at the wrap, measureRange queues
 * one entry per touched bin, and deliverTo or discard empties the queue.
 */
#include "sampler/player/RecordOverviewFeed.h"

#include "sampler/AudioClip.h"

RecordOverviewFeed::RecordOverviewFeed() : bins((size_t) capacity) {}

void RecordOverviewFeed::measureWritten(const juce::AudioBuffer<float>& audio, int epoch, int start, int count,
                                        int wrapLength) noexcept
{
    const float binSize = binSizeInUse.load();
    const int length = std::min(wrapLength, audio.getNumSamples());
    // Written as a negation so that NaN is refused along with the initial 0.
    if (! (binSize >= 1.0f) || length <= 0 || count <= 0 || audio.getNumChannels() < 2)
        return;
    const int from = juce::jlimit(0, length - 1, start);
    // More than a lap is cut to one lap. With length 1000, start 900 and count 300, to is 1200:
    // samples 900 to 999 are measured first, then 0 to 199.
    const int to = from + std::min(count, length);
    measureRange(audio, epoch, binSize, from, std::min(to, length));
    if (to > length)
        measureRange(audio, epoch, binSize, 0, to - length);
}

void RecordOverviewFeed::measureRange(const juce::AudioBuffer<float>& audio, int epoch, float binSize, int from,
                                      int to) noexcept
{
    const int length = audio.getNumSamples();
    // A partly written bin is measured whole. With a bin size of 100, samples 250 up to 400 touch
    // bins 2 and 3; the -1 keeps bin 4 out.
    for (auto b = (int) ((float) from / binSize), last = (int) ((float) (to - 1) / binSize); b <= last; ++b)
    {
        const auto span = AudioClip::binSpan(length, binSize, b);
        if (span.getStart() < 0)
            continue;
        // Only the writer fills the queue, so room seen here stays: a full one costs no measuring.
        if (fifo.getFreeSpace() == 0)
            return;
        const auto [left, right] = AudioClip::binLevels(audio, span);
        // The scope publishes the entry when it is destroyed at the end of the pass, after the
        // slot has been filled.
        const auto scope = fifo.write(1);
        bins[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = { epoch, b, binSize, left,
                                                                                          right };
    }
}

void RecordOverviewFeed::deliverTo(AudioClip& clip)
{
    // The slots return to the writer when the scope ends, so the entries stay intact while they
    // are stored.
    const auto scope = fifo.read(fifo.getNumReady());
    scope.forEach([&](int i) {
        const auto& bin = bins[(size_t) i];
        clip.storeOverviewBin(bin.epoch, bin.binSize, bin.index, bin.left, bin.right);
    });
}

// The temporary scope ends at once, which marks the waiting entries as read.
void RecordOverviewFeed::discard() noexcept { fifo.read(fifo.getNumReady()); }
