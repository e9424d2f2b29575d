/*
 * Each block is recorded at the write head first and then replayed from the read head along the
 * deck's speeds, so the replay can reach input that arrived in the same block. The two heads are
 * the state shared by the audio path, the overview and the copies, and both are kept within 0 to
 * ringLength, the upper end excluded. Code that moves through the ring splits its work at the
 * seam. prepareToPlay sets the length that all this arithmetic relies on, so it must not overlap a
 * running block.
 */
#include "turntable/ScratchableStream.h"

#include "turntable/deck/Turntable.h"

#include <cmath>

ScratchableStream::ScratchableStream()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      ring(2, initialRingLength + 1)
{
    ring.clear();
}

ScratchableStream::~ScratchableStream() = default;

void ScratchableStream::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    if (! std::isfinite(sampleRate) || sampleRate < 1.0)
        return;
    resampler.prepareToPlay((int) sampleRate);

    const int length = juce::jmax(1, (int) (sampleRate * ringSeconds));
    if (length != ringLength)
    {
        // The resize keeps no content and does not zero the memory, hence the clear below. The
        // heads return to 0 because their old positions could lie beyond a shorter ring.
        ring.setSize(2, length + 1, false, false, false);
        ringLength = length;
        writePos.store(0);
        readPos.store(0.0);
        ring.clear();
    }
    else if (! ring.hasBeenCleared())
    {
        ring.clear();
    }
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
}

void ScratchableStream::setHeads(int write, double read) noexcept
{
    // The remainder of a negative number is negative in C++, so the length is added before a
    // second remainder: -1 in a ring of 100 becomes 99.
    writePos.store(((write % ringLength) + ringLength) % ringLength);
    readPos.store(wrap(read));
}

double ScratchableStream::wrap(double position) const noexcept
{
    if (! std::isfinite(position))
        return 0.0;
    const auto length = (double) ringLength;
    auto p = std::fmod(position, length);
    if (p < 0.0)
        p += length;
    // Adding the length to a tiny negative remainder can round to the length itself, which is
    // outside the range and means position 0.
    return p >= length ? 0.0 : p;
}

//==== The block (audio thread) =======================================================================
void ScratchableStream::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;
    // The exchange consumes the request, so it causes one jump. Done before recording, it puts the
    // read head at the start of this block's input.
    if (resyncRequested.exchange(false))
        readPos.store((double) writePos.load());

    // The buffer carries both input and output, so it must be recorded before it is cleared.
    record(buffer, n);
    if (! buffer.hasBeenCleared())
        buffer.clear();

    int numSpeeds = 0;
    auto* linked = deck.load();
    float* speeds = linked != nullptr ? linked->getWritableSpeedPath(numSpeeds) : nullptr;
    // Nothing to follow: the recording goes on, the output stays silent and the read head waits.
    if (speeds == nullptr || numSpeeds != n)
        return;

    double travel = 0.0;
    for (int i = 0; i < n; ++i)
        if (std::isfinite(speeds[i]))
            travel += (double) speeds[i];

    // Catching the write head: the distance to it, ahead when moving forwards, behind when moving back.
    const double read = readPos.load(), write = (double) writePos.load(), length = (double) ringLength;
    // The write head already includes this block. In a ring of 100 with read at 90 and write at
    // 10, ahead is 20 and behind is 80.
    double ahead = write - read;
    if (ahead < 0.0)
        ahead += length;
    double behind = read - write;
    if (behind < 0.0)
        behind += length;
    const bool meets = travel >= 0.0 ? travel >= ahead : -travel >= behind;
    if (meets)
    {
        // With ahead at 20, a travel of 25 over 10 samples is replaced by a steady speed of 2,
        // which covers exactly 20.
        const auto v = (float) ((travel >= 0.0 ? ahead : -behind) / (double) n);
        std::fill(speeds, speeds + n, v);
    }

    resampler.setAntiAliasing(true);
    resampler.setRiaaEnabled(false);
    replay(buffer, speeds, n, wrap(read));
}

void ScratchableStream::record(const juce::AudioBuffer<float>& input, int numSamples)
{
    const int channels = juce::jmin(2, input.getNumChannels());
    const int start = writePos.load();
    for (int c = 0; c < channels; ++c)
    {
        const float* source = input.getReadPointer(c);
        float* destination = ring.getWritePointer(c);
        int written = 0, index = start;
        while (written < numSamples)
        {
            // A run stops at the ring's end and the next resumes at index 0; the mirror sample is
            // not part of the count.
            const int count = juce::jmin(numSamples - written, ringLength - index);
            juce::FloatVectorOperations::copy(destination + index, source + written, count);
            written += count;
            index = (index + count) % ringLength;
        }
        // Index 0 may have just been rewritten, so its mirror is refreshed with each block.
        destination[ringLength] = destination[0];
    }
    writePos.store((int) (((juce::int64) start + numSamples) % ringLength));
}

void ScratchableStream::replay(juce::AudioBuffer<float>& output, const float* speeds, int numSamples, double start)
{
    // Each run of output samples whose read positions stay inside the ring is one read; a position that
    // leaves it at either end continues from the other.
    const auto length = (double) ringLength;
    const int channels = juce::jmin(2, output.getNumChannels());
    double p = start;
    int first = 0;
    while (first < numSamples)
    {
        double q = p;
        int end = first;
        while (end < numSamples)
        {
            const float v = speeds[end];
            const double next = q + (std::isfinite(v) ? (double) v : 0.0);
            ++end;
            // The step that leaves the ring still belongs to this run, so a run has at least one
            // sample and the outer loop advances. At 98.5 in a ring of 100 with speed 1, the run
            // is two samples long.
            q = next;
            if (q >= length || q < 0.0)
                break;
        }

        // This buffer refers to the output's own memory, so the resampler writes straight into the
        // block.
        juce::AudioBuffer<float> part(output.getArrayOfWritePointers(), channels, first, end - first);
        // q merely finds where the run ends; the next run starts from the position the resampler
        // returns.
        p = wrap(resampler.resample_Using_Freq_Array(&ring, part, speeds + first, end - first, p));
        first = end;
    }
    readPos.store(p);
}

//==== The overview and copies (the deck's thread) ====================================================
void ScratchableStream::addToRMSArray(juce::Array<float>* overview, int numSamples)
{
    const int m = overview != nullptr ? overview->size() : 0;
    if (m < 1 || numSamples < 0)
        return;

    const int L = ringLength;
    const int span = numSamples / m;
    const auto window = (juce::int64) m * span;
    auto start = (juce::int64)(readPos.load() - (double) window / 2.0 + (double) L) % L;
    // Aligning to a multiple of span keeps the points on fixed stretches of the ring while the
    // head moves: with a span of 100, a start of 9530 becomes 9500.
    if (span >= 1)
        start -= start % span;

    auto writeHead = (juce::int64) writePos.load();
    // A write head within the first half window is counted as one lap further on, so that it can
    // be compared with a start near the ring's end.
    if (writeHead <= window / 2)
        writeHead += L;
    const bool everyPoint = std::abs(writeHead - start) >= window;

    if (span < 1 || ring.hasBeenCleared())
        return;
    const bool stereo = ring.getNumChannels() > 1;
    for (int k = 0; k < m; ++k)
    {
        const auto pointStart = start + (juce::int64) k * span;
        if (! everyPoint && pointStart >= writeHead)
            break;
        if (pointStart + span > L)
            continue;
        const auto s = (int) pointStart;
        const float level = stereo ? 0.5f * ring.getRMSLevel(0, s, span) + 0.5f * ring.getRMSLevel(1, s, span)
                                   : ring.getRMSLevel(0, s, span);
        // Levels are added to what the array holds, so the caller decides its starting values.
        overview->getReference(k) += level;
    }
}

int ScratchableStream::copyAudioTo(juce::AudioBuffer<float>* destination, int numSamples)
{
    if (destination == nullptr || numSamples < 0 || numSamples > destination->getNumSamples()
        || numSamples > ringLength)
        return 0;

    const int L = ringLength;
    const double read = readPos.load();
    auto ahead = (int) ((double) writePos.load() - read);
    if (ahead < 0)
        ahead += L;

    // Adding L keeps the start from going negative: 20 samples ending at 5 in a ring of 100 begin
    // at 85.
    copyFromRing(*destination, 0, ((int) (read - numSamples + L)) % L, numSamples);
    // The destination's remaining room limits the second part: with 50 samples of space, 20 used
    // and 40 ahead, 30 are copied.
    const int k = juce::jmax(0, juce::jmin(ahead, destination->getNumSamples() - numSamples));
    copyFromRing(*destination, numSamples, ((int) read) % L, k);
    return k;
}

void ScratchableStream::copyFromRing(juce::AudioBuffer<float>& destination, int destinationStart, int ringStart,
                                     int count) const
{
    const int channels = juce::jmin(2, destination.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        int copied = 0, index = ringStart;
        while (copied < count)
        {
            // From index 85 in a ring of 100, 20 samples are copied as 15 and then 5.
            const int run = juce::jmin(count - copied, ringLength - index);
            destination.copyFrom(c, destinationStart + copied, ring, c, index, run);
            copied += run;
            index = (index + run) % ringLength;
        }
    }
}
