/*
 * Turns local files and fetched addresses into short decoded previews and mixes the current one
 * into the audio block. Both routes meet in buildPreview, which decodes and resamples without the
 * playback lock, and in install, which swaps the result in and starts it. Local files take this
 * route on the calling thread, remote items in a pool job that checks its request number between
 * steps. No file is loaded and no preview is built until prepareToPlay has stored a rate. Request
 * number 0 stands for no request, so storing it voids the pending download.
 */
#include "sampler/AudioPlayer.h"

#include "framework/util/ServiceAddress.h"

#include <cmath>

namespace
{
constexpr int downloadThreads = 2;
// Also bounds how much is read between two checks that the request is still current.
constexpr int readChunkBytes = 65536;
constexpr int jobStopTimeoutMs = 20000;
// A reader claiming a rate far below the player's would make a preview many times the sample limit.
constexpr double maxLengthening = 16.0;

// The MP3 reader looks for a frame header anywhere in the first 32 KB, so it takes most random data for
// audio. A real MP3 begins with an ID3 tag or with a frame header.
bool looksLikeMpeg(const juce::uint8* b, size_t size)
{
    if (size >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
        return true;
    // A frame header starts with eleven set bits: 0xff, then the top three bits of the next byte.
    // 0xff 0xfb passes, as 0xfb & 0xe0 is 0xe0; 0xff 0x1f does not.
    return size >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0;
}

// Tests only what the MP3 reader accepted; a reader of another format passes unchecked. With fewer
// than two bytes an MP3 reader is refused.
bool isPlausible(const juce::AudioFormatReader& reader, const void* start, size_t size)
{
    return ! reader.getFormatName().containsIgnoreCase("MP3")
           || looksLikeMpeg(static_cast<const juce::uint8*>(start), size);
}

// A preview address comes from an answer: only the service's own, or https to a host the settings trust.
bool isFetchable(const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && address.getDomain().isNotEmpty()
           && ServiceAddress::isTrustedFetchAddress(address.toString(false));
}
} // namespace

//==== Download jobs ==================================================================================
class AudioPlayer::DownloadJob : public juce::ThreadPoolJob
{
public:
    // The job keeps its own copy of the address, because the message thread may replace the
    // player's while the job runs. The player itself is held by reference and has to outlive the
    // job.
    DownloadJob(AudioPlayer& p, juce::URL a, juce::uint64 n)
        : juce::ThreadPoolJob("Preview Download"), player(p), address(std::move(a)), request(n)
    {}

    // Reports itself finished even when the download was voided or failed, so the pool does not
    // run it again.
    JobStatus runJob() override
    {
        player.runDownload(address, request);
        return jobHasFinished;
    }

private:
    AudioPlayer& player;
    const juce::URL address;
    const juce::uint64 request;
};

//==== Construction ===================================================================================
AudioPlayer::AudioPlayer()
{
    formatManager.registerBasicFormats();
    // A new AudioBuffer holds undefined samples, and play(int) can start this one before any
    // preview is installed.
    previewBuffer.clear();
}

AudioPlayer::~AudioPlayer()
{
    // Voiding the request and setting closing come before the cancel: a job that registers later
    // is turned away, and one already registered is found and cancelled.
    currentRequest.store(0);
    {
        const juce::ScopedLock sl(streamsLock);
        closing = true;
    }
    cancelStaleStreams();
    if (downloads != nullptr)
        downloads->removeAllJobs(true, jobStopTimeoutMs);
    downloads.reset();
}

// The lock is re-entrant, which runDownload relies on when it calls install with the lock already
// held.
juce::CriticalSection& AudioPlayer::getLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void AudioPlayer::prepareToPlay(int, double sampleRate)
{
    // An unusable rate leaves the former rate and limits in force.
    if (! std::isfinite(sampleRate) || sampleRate < 1.0)
        return;
    playerRate.store((int) sampleRate);
    // At 44100 Hz the limit is 132300 samples, and a download may fetch 1323000 bytes.
    const auto limit = (int) (sampleRate * previewSeconds);
    sampleLimit.store(limit);
    byteLimit.store(bytesPerPreviewSample * limit);
}

//==== The block (audio thread) =======================================================================
void AudioPlayer::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (! playing.load() || info.buffer == nullptr)
        return;

    const juce::ScopedTryLock tl(getLock());
    if (! tl.isLocked())
    {
        // The position stays where it was, so a missed block delays the preview instead of
        // skipping part of it.
        lockMisses.fetch_add(1);
        return;
    }

    const int len = previewBuffer.getNumSamples();
    const int sourceChannels = previewBuffer.getNumChannels();
    const int p = position.load();
    const int n = info.numSamples;
    // The samples left to mix, at most one block. With 1000 samples, position 900 and a block of
    // 256, count is 100; at position 1000 it is 0 and nothing is mixed.
    const int count = juce::jlimit(0, juce::jmax(0, n), p + n < len ? n : len - p);
    auto& out = *info.buffer;

    if (count >= 1 && sourceChannels > 0)
    {
        // Only the preview's share fades at its end: the mix it joins keeps its level. The block that
        // reaches the end of the preview ramps from 1 down to 0 over the whole block.
        const bool lastBlock = p + n >= len;
        // No division by zero: count is at least 1 here and never exceeds n.
        const float step = lastBlock ? -1.0f / (float) n : 0.0f;
        // Read before the loop, since getWritePointer resets the flag.
        const bool wasClear = out.hasBeenCleared();

        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            // Preview channels repeat across the outputs: mono feeds them all, and stereo into
            // four outputs goes 0, 1, 0, 1.
            const float* source = previewBuffer.getReadPointer(c % sourceChannels, p);
            float* destination = out.getWritePointer(c, info.startSample);
            if (wasClear)
                juce::FloatVectorOperations::clear(destination, n);
            if (! lastBlock)
            {
                juce::FloatVectorOperations::add(destination, source, count);
                continue;
            }
            for (int i = 0; i < count; ++i)
                destination[i] += source[i] * (1.0f + step * (float) i);
        }
    }

    // An empty preview also ends here, on its first block.
    if (p + n >= len)
    {
        position.store(0);
        playing.store(false);
    }
    else
    {
        position.store(p + n);
    }
}

//==== Local files (message thread) ===================================================================
void AudioPlayer::play(juce::String path)
{
    itemText = path;
    if (! juce::File::isAbsolutePath(path))
        return;
    const juce::File file(path);
    if (! file.existsAsFile())
    {
        unload();
        return;
    }
    loadFile(file);
    // After a successful load this reaches loadFile's branch for the file already loaded, which
    // only rewinds and starts. After a failed one itemText is empty and play() returns at once.
    play();
}

void AudioPlayer::play()
{
    if (! juce::File::isAbsolutePath(itemText))
        return;
    const juce::File file(itemText);
    if (file.existsAsFile())
        loadFile(file);
    // Only rewinds; loadFile is what sets playing, so a path whose file has gone starts nothing.
    const juce::ScopedLock sl(getLock());
    position.store(0);
}

void AudioPlayer::play(int newPosition)
{
    const juce::ScopedLock sl(getLock());
    // A position equal to the length is accepted: the next block mixes nothing and stops playback.
    if (newPosition < 0 || newPosition > previewBuffer.getNumSamples())
        return;
    position.store(newPosition);
    playing.store(true);
}

void AudioPlayer::loadFile(const juce::File& file)
{
    if (playerRate.load() == 0)
        return;

    // Files compare by path, so the same path replays the installed buffer with no decoding and no
    // change message.
    if (file == loadedFile)
    {
        const juce::ScopedLock sl(getLock());
        position.store(0);
        playing.store(true);
        return;
    }

    // getPlayingItem prefers the address to the file, so a leftover address would be reported as
    // the playing item.
    address = juce::URL();
    playing.store(false);
    clearPreview();
    loadedFile = file;

    Preview preview;
    {
        const juce::ScopedLock sl(formatLock);
        preview.reader.reset(formatManager.createReaderFor(file));
    }
    // A failed read returns a negative count, which becomes size 0, and an MP3 reader is then
    // dropped.
    juce::uint8 start[4] {};
    if (preview.reader != nullptr)
        if (juce::FileInputStream in(file); in.openedOk())
            if (! isPlausible(*preview.reader, start, (size_t) juce::jmax(0, in.read(start, (int) sizeof(start)))))
                preview.reader.reset();
    if (preview.reader != nullptr && buildPreview(*preview.reader, preview.buffer))
    {
        install(preview);
        sendChangeMessage();
        return;
    }

    // Nothing reads it: nothing plays, and asking again does not replay an empty preview.
    itemText = {};
    loadedFile = juce::File();
}

void AudioPlayer::unload()
{
    currentRequest.store(0);
    cancelStaleStreams();
    // The first call on a playing preview keeps its address and file; a second call, with nothing
    // playing, forgets them.
    if (playing.exchange(false))
        return;
    address = juce::URL();
    loadedFile = juce::File();
    itemText = {};
}

//==== Remote items ===================================================================================
void AudioPlayer::play(juce::URL newAddress)
{
    // The comparison includes the parameters, so the same address with other parameters is fetched
    // anew.
    if (isPlaying() && getPlayingItem() == newAddress.toString(true))
    {
        const juce::ScopedLock sl(getLock());
        position.store(0);
        playing.store(true);
        return;
    }

    unload();
    address = newAddress;
    // The remote preview replaces whatever file was loaded, so that asking for that file loads it again.
    loadedFile = juce::File();
    if (! isFetchable(newAddress))
        return;

    // The counter's first number is 1, which keeps 0 free for no request. The number becomes
    // current before the job is queued, or a job starting at once would find itself stale.
    const auto n = ++requestCounter;
    currentRequest.store(n);
    {
        const juce::ScopedLock sl(streamsLock);
        if (closing)
            return;
    }
    if (downloads == nullptr)
        downloads = std::make_unique<juce::ThreadPool>(downloadThreads);
    downloads->addJob(new DownloadJob(*this, newAddress, n), true);
}

void AudioPlayer::runDownload(const juce::URL& source, juce::uint64 request)
{
    juce::WebInputStream stream(source, false);
    // No redirect: it could lead the preview anywhere the address check would refuse.
    stream.withConnectionTimeout(connectionTimeoutMs).withNumRedirectsToFollow(0);
    // Registered before connecting, so that a cancel can reach a connection still being made.
    if (! registerStream(stream, request))
        return;

    juce::MemoryBlock bytes;
    const bool connected = stream.connect(nullptr) && isCurrent(request);
    const int status = connected ? stream.getStatusCode() : 0;
    // A redirect is not followed and its status lies outside this range, so it leaves bytes empty
    // and the job ends.
    if (status >= 200 && status < 300)
    {
        const auto limit = (size_t) juce::jmax(0, byteLimit.load());
        bytes.setSize(limit, false);
        size_t total = 0;
        // Ends at the byte limit, at the end of the data, on a read error or when the request is
        // voided. What has arrived by then is kept, so a longer file is cut and its beginning
        // still decoded.
        while (total < limit && isCurrent(request))
        {
            const auto want = (int) juce::jmin((size_t) readChunkBytes, limit - total);
            const int got = stream.read(static_cast<char*>(bytes.getData()) + total, want);
            if (got <= 0)
                break;
            total += (size_t) got;
        }
        bytes.setSize(total, false);
    }
    // The stream is a local object: it has to leave the list before any return, or a later cancel
    // would use a dangling pointer.
    unregisterStream(stream);

    if (bytes.isEmpty() || ! isCurrent(request))
        return;

    // The reader owns its stream over its own copy of the bytes: nothing else frees or resizes them.
    Preview preview;
    {
        const juce::ScopedLock sl(formatLock);
        preview.reader.reset(formatManager.createReaderFor(
            std::make_unique<juce::MemoryInputStream>(bytes.getData(), bytes.getSize(), true)));
    }
    if (preview.reader == nullptr || ! isPlausible(*preview.reader, bytes.getData(), bytes.getSize())
        || ! isCurrent(request) || ! buildPreview(*preview.reader, preview.buffer))
        return;

    {
        const juce::ScopedLock sl(getLock());
        if (! isCurrent(request))
            return;
        lastDownloadSize.store((juce::int64) bytes.getSize());
        install(preview);
    }
    sendChangeMessage();
}

bool AudioPlayer::registerStream(juce::WebInputStream& stream, juce::uint64 request)
{
    // Shares its lock with cancelStaleStreams, which runs after the request number has changed. A
    // stream is thus either listed in time to be cancelled or refused here as stale.
    const juce::ScopedLock sl(streamsLock);
    if (closing || ! isCurrent(request))
        return false;
    openStreams.add({ &stream, request });
    return true;
}

void AudioPlayer::unregisterStream(juce::WebInputStream& stream)
{
    const juce::ScopedLock sl(streamsLock);
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = openStreams.size(); --i >= 0;)
        if (openStreams.getReference(i).first == &stream)
            openStreams.remove(i);
}

void AudioPlayer::cancelStaleStreams()
{
    // A voided download need not wait for a server that is slow to answer.
    const juce::ScopedLock sl(streamsLock);
    // Holding the lock keeps each stream alive during cancel(), as its job must take the same lock
    // to unregister before the stream is destroyed. Entries stay listed until then.
    for (auto& [stream, request] : openStreams)
        if (! isCurrent(request))
            stream->cancel();
}

int AudioPlayer::getNumPendingDownloads() const { return downloads != nullptr ? downloads->getNumJobs() : 0; }

//==== The preview ====================================================================================
bool AudioPlayer::buildPreview(juce::AudioFormatReader& source, juce::AudioBuffer<float>& destination) const
{
    const int rate = playerRate.load();
    const double readerRate = source.sampleRate;
    const int channels = juce::jmin((int) source.numChannels, maxPreviewChannels);
    if (rate <= 0 || channels < 1 || ! std::isfinite(readerRate) || readerRate <= 0.0 || source.lengthInSamples < 0)
        return false;

    // The limit counts samples at the reader's own rate, before conversion.
    const int n = (int) juce::jmin((float) source.lengthInSamples, (float) sampleLimit.load());
    // Eight silent samples follow the audio, so an interpolator reading slightly past n meets
    // zeros.
    juce::AudioBuffer<float> decoded(channels, n + 8);
    decoded.clear();
    if (source.input != nullptr)
        source.input->setPosition(0);
    if (n > 0 && ! source.read(&decoded, 0, n, 0, true, channels > 1))
        return false;

    const auto ratio = (float) readerRate / (float) rate;
    if (ratio == 1.0f)
    {
        // Drops the padding without reallocating. At equal rates the preview keeps its channels,
        // up to maxPreviewChannels; a converted one has two.
        decoded.setSize(channels, n, true, false, true);
        destination = std::move(decoded);
        return true;
    }
    // For a player at 44100 Hz, readers below 2756.25 Hz are refused.
    if ((double) ratio < 1.0 / maxLengthening)
        return false;

    // From 48000 to 44100 Hz the ratio is about 1.088, so 132300 source samples become 121550.
    const int m = (int) ((float) n / ratio);
    destination.setSize(2, m, false, false, false);
    for (int c = 0; c < 2; ++c)
    {
        // An interpolator carries state from the samples it has processed, so each channel gets a
        // fresh one. Mono fills both outputs; of three or more channels only the first two are
        // used.
        juce::LagrangeInterpolator interpolator;
        interpolator.process((double) ratio, decoded.getReadPointer(juce::jmin(c, channels - 1)),
                             destination.getWritePointer(c), m);
    }
    return true;
}

void AudioPlayer::install(Preview& preview)
{
    const juce::ScopedLock sl(getLock());
    // The old buffer and reader leave with the preview and are freed by its thread, not the audio thread.
    std::swap(previewBuffer, preview.buffer);
    std::swap(reader, preview.reader);
    // Reset under the same lock as the swap, so no block reads the new buffer at the old position.
    position.store(0);
    playing.store(true);
}

void AudioPlayer::clearPreview()
{
    const juce::ScopedLock sl(getLock());
    // Silences the samples but keeps the size, so the length read-out is unchanged until the next
    // install.
    previewBuffer.clear();
    position.store(0);
}

//==== Queries ========================================================================================
juce::String AudioPlayer::getPlayingItem() const
{
    if (! isPlaying())
        return {};
    if (! address.isEmpty())
        return address.toString(true);
    if (loadedFile.existsAsFile())
        return loadedFile.getFullPathName();
    return {};
}

bool AudioPlayer::isFileLoaded() const { return loadedFile != juce::File() && loadedFile.exists(); }

int AudioPlayer::getPreviewLength() const
{
    const juce::ScopedLock sl(getLock());
    return previewBuffer.getNumSamples();
}

int AudioPlayer::getPreviewChannels() const
{
    const juce::ScopedLock sl(getLock());
    return previewBuffer.getNumChannels();
}

float AudioPlayer::getPreviewSample(int channel, int index) const
{
    // The lock covers the range check and the read together, since an install between them could
    // swap in a shorter buffer.
    const juce::ScopedLock sl(getLock());
    if (channel < 0 || channel >= previewBuffer.getNumChannels() || index < 0 || index >= previewBuffer.getNumSamples())
        return 0.0f;
    return previewBuffer.getSample(channel, index);
}
