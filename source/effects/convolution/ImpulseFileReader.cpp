/*
 * Turns an audio file into samples in memory through a chain of checks, returning at the first
 * that fails with the reason in the result. The header's claims are tested before any of them
 * sizes the buffer, and the decoded samples are scanned last. The sample rate is filled in only on
 * success, while a late failure can leave samples in the response, so a caller must look at the
 * result first.
 */
#include "effects/convolution/ImpulseFileReader.h"

#include <cmath>

namespace
{
// The smallest header an uncompressed file can have in front of its samples (a RIFF/WAVE file's 44 bytes;
// an AIFF file's is larger): a file shorter than that plus the samples its header claims has been cut.
constexpr juce::int64 smallestPcmHeader = 44;

juce::Result failure(const juce::File& file, const juce::String& reason)
{
    return juce::Result::fail(file.getFullPathName() + ": " + reason);
}

// Tells whether the byte count follows from the header. A compressed file is normally smaller than
// its decoded samples, so the length test in problemWith would wrongly refuse it.
bool isUncompressed(const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    return format.containsIgnoreCase("WAV") || format.containsIgnoreCase("AIFF");
}

// Returns an empty string when the header is acceptable.
juce::String problemWith(const juce::AudioFormatReader& reader, const juce::File& file)
{
    if (reader.lengthInSamples <= 0)
        return "it holds no audio";
    // Written as a negated range so that a rate that is not a number fails too.
    if (! (reader.sampleRate >= ImpulseFileReader::lowestRate && reader.sampleRate <= ImpulseFileReader::highestRate))
        return "its sample rate is out of range";
    if (reader.numChannels < 1 || reader.numChannels > ImpulseFileReader::mostChannels)
        return "its channel count is out of range";
    if (reader.bitsPerSample < 1 || reader.bitsPerSample > 64)
        return "its sample size is out of range";
    if (isUncompressed(reader))
    {
        // In doubles: a damaged header may claim more than a 64-bit count holds.
        const double claimed = (double) reader.lengthInSamples * (double) reader.numChannels
                               * (double) reader.bitsPerSample / 8.0;
        // A 16-bit stereo file claiming 1000 samples needs 4000 bytes of audio, so anything under
        // 4044 bytes is refused.
        if ((double) file.getSize() < (double) smallestPcmHeader + claimed)
            return "it ends before the audio its header announces";
    }
    return {};
}
} // namespace

namespace ImpulseFileReader
{
Response read(const juce::File& file, juce::int64 maxSamples)
{
    Response response;
    if (! file.exists())
    {
        response.result = failure(file, "not found");
        return response;
    }
    if (! file.existsAsFile())
    {
        response.result = failure(file, "not a readable audio file (it is a folder)");
        return response;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        response.result = failure(file, "not a readable audio file");
        return response;
    }
    if (const auto problem = problemWith(*reader, file); problem.isNotEmpty())
    {
        response.result = failure(file, "not a readable audio file (" + problem + ")");
        return response;
    }

    // The rate was checked above, so this bound is at most 7,680,000 samples and the length fits
    // the int casts below. At 48 kHz it is 480,000; a maxSamples of 240,000 would then win for a
    // longer file.
    const auto ownTimeBound = (juce::int64)(longestSeconds * reader->sampleRate);
    const auto length = juce::jmin(reader->lengthInSamples, juce::jmax((juce::int64) 0, maxSamples), ownTimeBound);
    if (length <= 0)
    {
        response.result = failure(file, "not a readable audio file (nothing of it may be read)");
        return response;
    }

    response.samples.setSize(1, (int) length);
    response.samples.clear();
    if (! reader->read(&response.samples, 0, (int) length, 0, true, false))
    {
        response.result = failure(file, "not a readable audio file (its audio cannot be read)");
        return response;
    }

    const auto* s = response.samples.getReadPointer(0);
    float peak = 0.0f;
    for (int i = 0; i < (int) length; ++i)
    {
        // This has to come before the peak: comparisons with NaN are false, so jmax would pass
        // over one unnoticed.
        if (! std::isfinite(s[i]))
        {
            response.result = failure(file, "not a readable audio file (it holds samples that are not numbers)");
            return response;
        }
        peak = juce::jmax(peak, std::abs(s[i]));
    }
    // The peak covers only the part that was read, so a file whose sound starts after it counts as
    // silent.
    if (peak < silenceThreshold)
    {
        response.result = failure(file, "silent");
        return response;
    }

    response.sampleRate = reader->sampleRate;
    return response;
}
} // namespace ImpulseFileReader
