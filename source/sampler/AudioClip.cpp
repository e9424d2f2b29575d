/*
 * Holds a sound file as two channels at the clip's own rate, with an overview of RMS levels per
 * bin, and saves and restores it. A load goes from loadFileToClip, directly or through the loader
 * thread's run, to loadToBuffer and readIntoBuffer, which reads, converts, fades, builds the
 * overview and tells the listeners. The loader holds the lock during the whole read, so whoever
 * stops it must not hold that lock. ScopedChange keeps resizing apart from the audio thread's
 * reads, and the file name has a lock of its own.
 */
#include "sampler/AudioClip.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/SimpleResampler.h"

#include <cmath>
#include <limits>

namespace
{
// In milliseconds. JUCE's stopThread ends a thread by force once its time-out has passed, so work
// on the loader has to check for a stop request often.
constexpr int stopTimeoutOnDestruction = 4000, stopTimeoutOnClear = 10000;
constexpr float defaultBinSize = 512.0f;

// The store's preview of a clip: same base name followed by "_p.mp3", beside it.
juce::File previewSiblingOf(const juce::File& file)
{
    return file.getSiblingFile(file.getFileNameWithoutExtension() + "_p.mp3");
}

// An unknown or absent extension gives 24-bit FLAC. JUCE writes 32-bit WAV as floating point.
std::unique_ptr<juce::AudioFormat> formatForTarget(const juce::File& target, int& bitsPerSample)
{
    const auto extension = target.getFileExtension();
    if (extension == ".wav")
    {
        bitsPerSample = 32;
        return std::make_unique<juce::WavAudioFormat>();
    }

    bitsPerSample = 24;
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::FlacAudioFormat>();
}
} // namespace

AudioClip::AudioClip() : juce::Thread("Clip Loader"), buffer(2, 0) {}

AudioClip::AudioClip(const juce::File& fileToLoad, float clipSampleRate) : AudioClip()
{
    // The rate goes first, because the load started next converts the file to it.
    setSampleRate(clipSampleRate);
    loadFileToClip(fileToLoad, false);
}

// The loader uses the members, so it has to end before they are destroyed.
AudioClip::~AudioClip() { stopThread(stopTimeoutOnDestruction); }

// Changes are counted, not flagged, because they nest: setBuffer holds one while addFades opens
// another on the same clip.
AudioClip::ScopedChange::ScopedChange(AudioClip& c) noexcept : clip(c)
{
    // The audio thread opens a read, then checks for changes; a writer announces its change, then checks
    // for reads: one of the two always sees the other. Reads last at most one audio block.
    clip.changes.fetch_add(1);
    while (clip.audioReads.load() > 0)
        juce::Thread::yield();
}

juce::File AudioClip::getFile() const
{
    // A separate lock, so that the name can be read while the loader holds the main one for a long
    // read.
    const juce::ScopedLock sl(fileLock);
    return file;
}

void AudioClip::setFile(const juce::File& newFile)
{
    const juce::ScopedLock sl(fileLock);
    file = newFile;
}

//==================================================================================================
// Loading

bool AudioClip::loadFileToClip(const juce::String& path) { return loadFileToClip(juce::File(path), false); }

// For a load handed to the loader, true means that it was started, not that it succeeded; a
// synchronous call returns the outcome. The file the clip already names is not read again, and a
// missing one empties the clip.
bool AudioClip::loadFileToClip(const juce::File& fileToLoad, bool synchronous)
{
    loading = true;

    if (fileToLoad == getFile())
    {
        loading = false;
        return true;
    }

    if (! fileToLoad.existsAsFile())
    {
        loading = false;
        clear();
        return false;
    }

    // Store previews live only below the maker's downloads; a user's own files are never deleted.
    const auto preview = previewSiblingOf(fileToLoad);
    if (preview.existsAsFile() && fileToLoad.isAChildOf(downloadDirectory()))
        preview.deleteFile();

    // The loader must not wait for its own end, so on its own thread it skips the stop and reads
    // directly.
    const bool onLoader = juce::Thread::getCurrentThread() == this;
    if (! onLoader)
        stopThread(stopTimeoutOnClear); // a load still running would otherwise keep the old file

    // Set a second time, because a loader that was just stopped lowers the flag as it gives up.
    loading = true;
    setFile(fileToLoad);

    if (synchronous || onLoader)
        return loadToBuffer();

    // The file and the flag are set before this, since run() reads both.
    startThread();
    return true;
}

bool AudioClip::loadToBuffer()
{
    const auto source = getFile();
    if (! source.existsAsFile())
    {
        loading = false;
        return false;
    }

    loading = true;
    LoadResult result;
    {
        const juce::ScopedLock sl(lock);
        result = readIntoBuffer(source);
    }

    // Emptied outside the lock: clear() may wait for the loader, which needs the lock to finish.
    if (result == LoadResult::unreadable)
    {
        // On the loader thread clear() returns early while this flag is up, so it is lowered
        // first. Clearing also forgets the file name, so that the same path can be tried again
        // later.
        loading = false;
        clear();
    }
    return result == LoadResult::loaded;
}

AudioClip::LoadResult AudioClip::readIntoBuffer(const juce::File& source)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(source));

    // Headers come from outside: a length or rate that cannot describe real audio counts as unreadable.
    const bool readable = reader != nullptr && reader->lengthInSamples > 0
                          && reader->lengthInSamples <= std::numeric_limits<int>::max()
                          && std::isfinite(reader->sampleRate) && reader->sampleRate > 0.0;
    if (! readable)
        return LoadResult::unreadable;

    // The check above keeps the length within an int.
    const auto length = (int) reader->lengthInSamples;
    const ScopedChange change(*this);
    try
    {
        buffer.setSize(2, length);
        buffer.clear();

        for (int start = 0; start < length; start += readChunk)
        {
            // Asked once per chunk, so a stop request waits for one chunk and not for the whole
            // file.
            if (juce::Thread::currentThreadShouldExit())
                return abandonLoad();
            // JUCE copies a mono file's channel into both channels here.
            reader->read(&buffer, start, std::min(readChunk, length - start), start, true, true);
        }

        if (reader->sampleRate != (double) sampleRate.load() && ! convertToClipRate(reader->sampleRate))
            return abandonLoad();
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory drops the samples and counts as unreadable, so loadToBuffer empties the
        // clip.
        buffer.setSize(2, 0);
        return LoadResult::unreadable;
    }

    // Faded after the conversion, because the fade length is counted in samples at the clip's
    // rate.
    addFades();
    // Lowered before the overview is built, since buildCachedArray does nothing while a load is
    // marked as running.
    loading = false;
    buildCachedArray(rmsBinSize);
    sendChangeMessage();
    return LoadResult::loaded;
}

AudioClip::LoadResult AudioClip::abandonLoad()
{
    // The loader may have marked itself loading after clear() cleared the flag; once it gives up
    // nothing is loading, or clear() would keep the abandoned file.
    loading = false;
    const ScopedChange change(*this);
    buffer.setSize(2, 0);
    return LoadResult::abandoned;
}

// Converts the buffer in place, on behalf of readIntoBuffer, which holds the lock and the change.
// False means a stop request or a length that does not fit an int.
bool AudioClip::convertToClipRate(double fileRate)
{
    const juce::AudioBuffer<float> copy(buffer);
    const int length = copy.getNumSamples();
    // Rounded up: 1000 samples at 44100 become 1088.4, so 1089, at 48000. The step is then 0.91875
    // and the last output reads at 1088 * 0.91875 = 999.6, still inside the file.
    const double newLength = std::ceil((double) length / fileRate * (double) sampleRate.load());
    // Written as a negated range so that a NaN fails it too.
    if (! (newLength >= 0.0 && newLength <= (double) std::numeric_limits<int>::max()))
        return false;

    buffer.setSize(2, (int) newLength);
    // A clip rate of 0 gives length 0 and leaves here, before the step would divide by it.
    if (buffer.getNumSamples() == 0)
        return true;

    // The step is the ratio of the rates, so that a file keeps its pitch whatever its length: the ratio of
    // the lengths, which the rounded-up length makes a little smaller, falls behind by up to one sample over
    // the file, a pitch error of up to one part in the file's length. The last output still reads within
    // the file.
    const double step = fileRate / (double) sampleRate.load();
    for (int c = 0; c < 2; ++c)
    {
        SimpleResampler resampler;
        resampler.reset(0.0f);

        // In chunks, so that a stop request is seen quickly. Position and step stay in double from chunk to
        // chunk: each chunk starts on the exact fraction its predecessor left.
        double position = 0.0;
        for (int start = 0; start < buffer.getNumSamples(); start += readChunk)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;
            const int count = std::min(readChunk, buffer.getNumSamples() - start);
            // The source pointer stays at the channel's start while position moves through it; the
            // call returns the distance covered, which is added on.
            position += resampler.resampleConstantRate(buffer.getWritePointer(c, start), copy.getReadPointer(c), length,
                                                       position, count, step, false);
        }
    }
    return true;
}

void AudioClip::run()
{
    bool empty;
    {
        const juce::ScopedLock sl(lock);
        empty = buffer.getNumSamples() == 0;
    }

    // The flag asks for a new file even while the buffer still holds the old samples; an empty
    // buffer asks for one when the flag is down.
    if ((loading || empty) && getFile().existsAsFile())
        loadToBuffer();

    sendChangeMessage();
}

void AudioClip::clear()
{
    if (juce::Thread::getCurrentThread() != this)
    {
        loading = false;
        stopThread(stopTimeoutOnClear); // without the lock: the loader holds it until it sees the request
    }

    const juce::ScopedLock sl(lock);
    // With the flag still up a load owns the buffer and the file name, so both are left alone.
    if (loading)
        return;

    if (buffer.getNumSamples() > 0)
    {
        const ScopedChange change(*this);
        buffer.setSize(2, 0);
    }
    // Zero means that no bin size is chosen; the next call that needs an overview picks one.
    rmsBinSize = 0.0f;
    leftRMS.clear();
    rightRMS.clear();
    setFile({});
    sendChangeMessage();
}

// Copies the samples in and leaves the file name as it is. A mono source fills both channels, and
// channels past the second are dropped.
void AudioClip::setBuffer(const juce::AudioBuffer<float>& source)
{
    {
        const juce::ScopedLock sl(lock);
        const ScopedChange change(*this);
        const int length = source.getNumSamples();
        buffer.setSize(2, length, false, false, true);
        // The resize may reuse memory holding old samples, so a source without channels has to be
        // silenced explicitly.
        if (source.getNumChannels() == 0)
            buffer.clear();
        for (int c = 0; c < 2 && source.getNumChannels() > 0; ++c)
            buffer.copyFrom(c, 0, source, std::min(c, source.getNumChannels() - 1), 0, length);
        addFades();
    }
    // Done after the block, so that the change has ended before the overview is computed; this
    // call takes the lock itself.
    rebuildCacheRegion(0, source.getNumSamples());
}

void AudioClip::setLength(int numSamples, bool discard)
{
    const juce::ScopedLock sl(lock);
    const ScopedChange change(*this);
    const int old = buffer.getNumSamples();
    // A negative length counts as 0. Growing from 100 to 150 keeps the first 100 samples and
    // silences 100 to 149. The overview is not updated here; refreshFullRMS does that.
    const int length = std::max(0, numSamples);
    buffer.setSize(2, length, ! discard, true, true);
    if (discard)
        buffer.clear();
    else if (length > old)
        buffer.clear(old, length - old);
}

void AudioClip::addFades()
{
    const juce::ScopedLock sl(lock);
    const ScopedChange change(*this);
    // Ten milliseconds: 480 samples at 48000.
    const auto fadeLength = (int) (sampleRate.load() * 10.0f / 1000.0f);
    const int length = buffer.getNumSamples();
    // At 48000 a clip under 960 samples is left alone, because its two fades would overlap.
    if (fadeLength < 1 || length < 2 * fadeLength || buffer.hasBeenCleared())
        return;

    // An end where both channels are already at zero is not faded. Both ends are tested before any
    // sample changes, so the two channels get the same treatment.
    const auto startsAtZero = buffer.getSample(0, 0) == 0.0f && buffer.getSample(1, 0) == 0.0f;
    const auto endsAtZero = buffer.getSample(0, length - 1) == 0.0f && buffer.getSample(1, length - 1) == 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        float* x = buffer.getWritePointer(c);
        for (int k = 0; k < fadeLength; ++k)
        {
            // With 480 samples the fade-in runs 0, 1/480 and so on up to 479/480, and the fade-out
            // from 1 down to 1/480.
            const float ramp = (float) k / (float) fadeLength;
            if (! startsAtZero)
                x[k] *= ramp;
            if (! endsAtZero)
                x[length - fadeLength + k] *= 1.0f - ramp;
        }
    }
}

//==================================================================================================
// Saving

bool AudioClip::saveClipToFile(const juce::File& target)
{
    int bitsPerSample = 0;
    const auto format = formatForTarget(target, bitsPerSample);

    if (! target.getParentDirectory().createDirectory())
        return false;

    // The sound is written to a temporary file first and replaces the target at the end, so a
    // failed write leaves the old file in place. The temporary file is deleted when this object
    // goes.
    const juce::TemporaryFile temporary(target);
    {
        const juce::ScopedLock sl(lock);
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile(), 16384);
        if (! stream->openedOk())
            return false;

        // JUCE's writer takes the stream over only when it is created, so until then the
        // unique_ptr still deletes it.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), (double) sampleRate.load(), 2, bitsPerSample, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now

        for (int start = 0; start < buffer.getNumSamples(); start += writeBlock)
        {
            if (threadShouldExit())
                return false; // the temporary file goes, the target stays as it was
            if (! writer->writeFromAudioSampleBuffer(buffer, start,
                                                     std::min(writeBlock, buffer.getNumSamples() - start)))
                return false;
        }
        // The writer is destroyed at the end of this block, which completes and closes the file
        // before it is moved.
        writer->flush();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return false;

    // From here the clip stands for the saved file, so saveScene stores this path and loading it
    // again returns at once.
    setFile(target);
    return true;
}

//==================================================================================================
// Overview

std::pair<float, float> AudioClip::binLevels(const juce::AudioBuffer<float>& audio, juce::Range<int> span) noexcept
{
    const int count = span.getLength();
    // An empty span reads as silence, which also avoids a division by zero.
    if (count < 1 || audio.getNumChannels() < 2)
        return { 0.0f, 0.0f };
    // Summed in double, so that small squares are not lost in a long span. Samples 0.6 and 0.8
    // give sqrt(1.0 / 2), about 0.707.
    double sumLeft = 0.0, sumRight = 0.0;
    const float* l = audio.getReadPointer(0, span.getStart());
    const float* r = audio.getReadPointer(1, span.getStart());
    for (int k = 0; k < count; ++k)
    {
        sumLeft += (double) l[k] * (double) l[k];
        sumRight += (double) r[k] * (double) r[k];
    }
    return { (float) std::sqrt(sumLeft / count), (float) std::sqrt(sumRight / count) };
}

juce::Range<int> AudioClip::binSpan(int length, float binSize, int index) noexcept
{
    // With 1000 samples and bins of 512, bin 0 covers 512 samples, bin 1 the remaining 488 from
    // 512 on, and bin 2 would have -24, so it is refused with a start of -1.
    const bool pastEnd = (float) (index + 1) * binSize > (float) length;
    const int samples = pastEnd ? (int) ((float) length - (float) index * binSize) : (int) binSize;
    if (samples < 0 || index < 0 || length <= 0)
        return { -1, -1 };
    // A bin that begins exactly at the end, such as bin 2 of 1024 samples, wraps to start 0 with
    // no samples.
    const int start = ((int) (binSize * (float) index)) % length;
    return juce::Range<int>::withStartAndLength(start, std::min(samples, length - start));
}

void AudioClip::computeBin(int index, int start, int count)
{
    // The cleared flag is not asked here: a recording writes the buffer on the audio thread while this runs
    // on the message thread, and every write sets that flag. A cleared buffer holds zeros anyway.
    const auto [left, right] = binLevels(buffer, juce::Range<int>::withStartAndLength(start, std::max(0, count)));
    // An index past the arrays is appended at their end, not placed at that index, so callers size
    // the arrays first.
    if (index >= leftRMS.size())
    {
        leftRMS.add(left);
        rightRMS.add(right);
    }
    else
    {
        leftRMS.set(index, left);
        rightRMS.set(index, right);
    }
}

// Takes in a bin whose levels were worked out elsewhere. It is dropped when the epoch or bin size
// no longer matches the clip's, or when it would start past the end.
void AudioClip::storeOverviewBin(int epoch, float binSize, int index, float left, float right)
{
    const juce::ScopedLock sl(lock);
    if (rmsBinSize == 0.0f)
        rmsBinSize = binSize;
    const int length = buffer.getNumSamples();
    if (epoch != shapeEpoch.load() || binSize != rmsBinSize || length == 0 || index < 0
        || (float) index * binSize >= (float) length)
        return;
    // Grows the arrays where needed but does not shrink them, so bins already stored are kept.
    leftRMS.resize(std::max(leftRMS.size(), (int) ((float) length / binSize + 1.0f)));
    rightRMS.resize(leftRMS.size());
    leftRMS.set(index, left);
    rightRMS.set(index, right);
}

void AudioClip::buildCachedArray(float binSize)
{
    // Bins below one sample would describe nothing and only cost memory.
    if (! (binSize >= 1.0f) || loading)
        return;

    {
        const juce::ScopedLock sl(lock);
        const int length = buffer.getNumSamples();
        if (length == 0)
            return;

        const float bins = (float) length / binSize;
        // 1000 samples in bins of 512 make 1.95 bins, so two entries, and the loop below fills
        // both.
        leftRMS.resize((int) (bins + 1.0f));
        rightRMS.resize((int) (bins + 1.0f));
        for (int b = 0; (float) b < bins; ++b)
        {
            const auto start = (int) ((float) b * binSize);
            const bool last = (float) (b + 1) * binSize >= (float) length;
            computeBin(b, start, last ? (int) ((float) length - (float) b * binSize - 1.0f) : (int) binSize);
        }
        rmsBinSize = binSize;
    }
    sendChangeMessage();
}

void AudioClip::rebuildCacheRegion(int startSample, int numSamples)
{
    const juce::ScopedLock sl(lock);
    if (rmsBinSize == 0.0f)
        rmsBinSize = defaultBinSize;

    const int length = buffer.getNumSamples();
    if (length == 0)
        return;

    const float binSize = rmsBinSize;
    leftRMS.resize((int) ((float) length / binSize + 1.0f));
    rightRMS.resize(leftRMS.size());

    // A negative start counts back from the end: -100 in a clip of 1000 samples means 900.
    if (startSample < 0)
        startSample += length;

    const auto first = (int) ((float) startSample / binSize);
    // At least one bin is redone, even when the region is smaller than a bin.
    const auto count = (int) std::max((float) numSamples / binSize, 1.0f);
    for (int b = first; b < first + count; ++b)
        if (const auto span = binSpan(length, binSize, b); span.getStart() >= 0)
            computeBin(b, span.getStart(), span.getLength());
}

void AudioClip::refreshFullRMS()
{
    // The calls below take this lock again, which JUCE's CriticalSection allows on the same
    // thread.
    const juce::ScopedLock sl(lock);
    if (buffer.getNumSamples() > 0)
        rebuildCacheRegion(0, buffer.getNumSamples());
    else
        clearRMS();
}

void AudioClip::clearRMS()
{
    // The bin size stays, unlike in clear(), so a later rebuild uses the same one.
    const juce::ScopedLock sl(lock);
    leftRMS.clear();
    rightRMS.clear();
}

int AudioClip::getNumRmsBins() const
{
    const juce::ScopedLock sl(lock);
    return leftRMS.size();
}

float AudioClip::getCachedRMS(int position, int windowSamples, int channel)
{
    if (loading || windowSamples < 1)
        return 0.0f;

    const auto window = (float) windowSamples;
    // Bins wider than the window cannot resolve it, so they are rebuilt at the window's size;
    // finer ones are kept and averaged below.
    if (rmsBinSize == 0.0f || rmsBinSize > window)
    {
        buildCachedArray(window);
        rmsBinSize = window;
    }

    const juce::ScopedLock sl(lock);
    if (position < 0 || position > buffer.getNumSamples())
        return 0.0f;

    // With finer bins the position snaps down to a whole window, so nearby positions give the same
    // level: 1500 with a window of 1024 becomes 1024. Bins of 512 then make count 5 and first 2,
    // averaging bins 2 to 6.
    const int start = rmsBinSize == window ? position : (position / windowSamples) * windowSamples;
    const float count = window / rmsBinSize + 3.0f;
    const float first = (float) start / rmsBinSize;

    float sum = 0.0f;
    for (int k = 0; (float) k < count; ++k)
    {
        const auto index = (int) (first + (float) k);
        // A missing bin still counts in the divisor, so it acts as silence.
        if (index >= leftRMS.size())
            continue;
        if (channel == 0)
            sum += leftRMS[index] / count;
        else if (channel == 1)
            sum += rightRMS[index] / count;
        else
            sum += (leftRMS[index] + rightRMS[index]) / (2.0f * count);
    }
    return sum;
}

void AudioClip::addToArray(float* dest, int centreSample, int numPoints, int spanSamples)
{
    const juce::ScopedLock sl(lock);
    // Whole samples per point: a span with fewer samples than points gives 0, and dest is left
    // untouched.
    const int step = numPoints > 0 ? spanSamples / numPoints : 0;
    if (step == 0 || numPoints < 1 || rmsBinSize <= 0.0f)
        return;

    for (int i = 0; i < numPoints; ++i)
    {
        // The points are spread around the centre: centre 10000, 100 points and span 5000 give a
        // step of 50, from sample 7500 to 12450.
        const int sample = i * step + centreSample - spanSamples / 2;
        const auto bin = (int) ((float) sample / rmsBinSize);
        // The sign is tested on the sample because the cast rounds toward zero and would put
        // sample -100 in bin 0. Points outside the overview add nothing.
        if (sample >= 0 && bin < leftRMS.size())
            dest[i] += leftRMS[bin] * 0.5f + rightRMS[bin] * 0.5f;
    }
}

//==================================================================================================
// Scenes

void AudioClip::saveScene(juce::ValueTree node)
{
    const auto current = getFile();
    if (current.existsAsFile())
    {
        node.setProperty(pathProperty, current.getFullPathName(), nullptr);
        node.setProperty(fileToLoadProperty, current.getFullPathName(), nullptr);
    }
    else
    {
        // Written even when empty, because loadScene then takes this property and ignores a
        // file-to-load left in the node.
        node.setProperty(pathProperty, juce::String(), nullptr);
    }
}

void AudioClip::loadScene(juce::ValueTree node)
{
    if (loading)
        return;

    const auto candidateFor = [](const juce::String& path) {
        // A path that is not absolute becomes an empty File, which does not exist, so it falls
        // through to the older child node.
        return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    };

    auto path = cleanFilePath(node.hasProperty(pathProperty) ? node[pathProperty].toString()
                                                             : node[fileToLoadProperty].toString());
    auto candidate = candidateFor(path);

    const auto legacy = node.getChildWithName(legacyChildType);
    if (! candidate.existsAsFile() && legacy.isValid() && legacy[pathProperty].toString().isNotEmpty())
    {
        path = cleanFilePath(legacy[pathProperty].toString());
        candidate = candidateFor(path);
    }

    // A scene that names no file leaves the clip as it is, while one that names a missing file
    // empties it below.
    if (path.isEmpty())
        return;

    if (candidate.existsAsFile())
        loadFileToClip(candidate, false);
    else
        clear();
}
