#include "sampler/SkipFader.h"

#include "framework/util/ExactLerp.h"

#include <cmath>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{
constexpr int shortestFade = 50;
constexpr float silenceDb = -100.0f;

// out[j] += (1 - k / (n - 1)) * gain * x[j] for k = first + j, the falling gain taken from `ramp` (which holds
// its values) when there is one. Four samples at a time with the same operations in the same order, so the
// sums are those of the one-at-a-time loop; the compiler would not vectorise it at this optimisation level.
// Several tails overlap at every moment of a busy jump sequence, and this loop is most of their cost.
void addFallingRamp(float* out, const float* x, const float* ramp, float gain, float n, int first, int count) noexcept
{
    const float span = n - 1.0f;
    int j = 0;
#if defined(__SSE__) || defined(_M_X64)
    const __m128 g = _mm_set1_ps(gain);
    if (ramp != nullptr)
    {
        for (; j + 4 <= count; j += 4)
        {
            const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(ramp + first + j), g), _mm_loadu_ps(x + j));
            _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), v));
        }
    }
    else
    {
        const __m128 one = _mm_set1_ps(1.0f), divisor = _mm_set1_ps(span), four = _mm_set1_ps(4.0f);
        // Whole k below 2^24 step by exact float additions.
        __m128 k = _mm_setr_ps((float) first, (float) (first + 1), (float) (first + 2), (float) (first + 3));
        for (; j + 4 <= count && first + j + 4 < (1 << 24); j += 4)
        {
            const __m128 falling = _mm_mul_ps(_mm_sub_ps(one, _mm_div_ps(k, divisor)), g);
            _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), _mm_mul_ps(falling, _mm_loadu_ps(x + j))));
            k = _mm_add_ps(k, four);
        }
    }
#endif
    for (; j < count; ++j)
    {
        const float falling = ramp != nullptr ? ramp[first + j] : 1.0f - (float) (first + j) / span;
        out[j] += falling * gain * x[j];
    }
}
} // namespace

SkipFader::SkipFader() : fadeBuffer(2, 10 * 2000) { fadeBuffer.clear(); }

SkipFader::~SkipFader() = default;

void SkipFader::setFadeLength(int numSamples)
{
    // A buffer of at least one sample keeps the circular position arithmetic defined.
    fadeLength = numSamples;
    const int bufferLength = std::max(1, 10 * numSamples);
    if (fadeBuffer.getNumSamples() != bufferLength || fadeBuffer.getNumChannels() != 2)
        fadeBuffer.setSize(2, bufferLength);

    fadeBuffer.clear();
    position = 0;
    pendingLength = 0;

    fullFadeRamp.resize((size_t) std::max(0, numSamples));
    const auto n = (float) numSamples;
    for (size_t k = 0; k < fullFadeRamp.size(); ++k)
        fullFadeRamp[k] = 1.0f - (float) k / (n - 1.0f);

    rampLength = numSamples;
    currentDb = targetDb = 0.0f;
    countdown = 0;
    stepDb = 0.0f;
}

//==================================================================================================
// Audio thread

void SkipFader::addFade(double startPosition, const juce::AudioBuffer<float>& source, float gain, float speed,
                        int delay)
{
    const int sourceLength = source.getNumSamples();
    if (! (startPosition >= 0.0) || startPosition >= sourceLength || ! (gain >= 0.0001f)
        || ! (std::abs(speed) >= 0.001f))
        return;

    auto n = (float) fadeLength;
    if (startPosition + fadeLength >= sourceLength)
        n = (float) (sourceLength - startPosition);

    const int channels = std::min(2, source.getNumChannels());
    if (n < (float) shortestFade || channels == 0)
        return;

    const int bufferLength = fadeBuffer.getNumSamples();
    const int origin = (position + std::max(0, delay) % bufferLength) % bufferLength;
    pendingLength = std::min(bufferLength,
                             std::max(pendingLength, std::max(0, delay) % bufferLength + (int) std::ceil(n)));

    // A whole start read at speed 1 meets only whole samples: the general loop would read exactly these.
    if (speed == 1.0f && startPosition == std::floor(startPosition))
    {
        addWholeSampleFade((int) startPosition, source, n, gain, origin, channels);
        return;
    }

    // A double read position: from 2^23 samples on a float keeps only half samples.
    double r = startPosition;
    const auto lastReadable = (double) (sourceLength - 1);

    for (int k = 0; (float) k < n; ++k)
    {
        // Once the read leaves the source the rest of the fade stays silent.
        if (r < 0.0 || r + 1.0 > lastReadable)
            break;

        const float g = (1.0f - (float) k / (n - 1.0f)) * gain;
        const auto i = (int) r;
        const auto fraction = (float) (r - (double) i);
        const int slot = (origin + k) % bufferLength;

        for (int c = 0; c < channels; ++c)
        {
            const float* x = source.getReadPointer(c);
            const float value = fraction == 0.0f ? x[i] : exactLerp(x[i], x[i + 1], fraction);
            fadeBuffer.getWritePointer(c)[slot] += g * value;
        }

        r += (double) speed;
    }
}

void SkipFader::addWholeSampleFade(int start, const juce::AudioBuffer<float>& source, float n, float gain, int origin,
                                   int channels) noexcept
{
    // The general loop's k < n, and its stop once r + 1 passes the source's last sample.
    const int sourceLength = source.getNumSamples();
    const int count = std::min((int) std::ceil(n), sourceLength - 1 - start);
    const int bufferLength = fadeBuffer.getNumSamples();
    const int firstRun = std::min(count, bufferLength - origin);

    const bool fullLength = n == (float) fadeLength && count <= (int) fullFadeRamp.size();
    const float* ramp = fullLength ? fullFadeRamp.data() : nullptr;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = source.getReadPointer(c, start);
        float* out = fadeBuffer.getWritePointer(c);
        addFallingRamp(out + origin, x, ramp, gain, n, 0, firstRun);
        if (count > firstRun)
            addFallingRamp(out, x + firstRun, ramp, gain, n, firstRun, count - firstRun);
    }
}

float SkipFader::nextLinearGain() noexcept
{
    if (countdown > 0)
    {
        if (--countdown == 0)
            currentDb = targetDb;
        else
            currentDb += stepDb;
    }

    const float db = countdown > 0 ? currentDb : targetDb;
    return db <= silenceDb ? 0.0f : std::pow(10.0f, db * 0.05f);
}

void SkipFader::processFades(juce::dsp::AudioBlock<float> block)
{
    const auto numSamples = (int) block.getNumSamples();
    if (numSamples == 0)
        return;

    const int channels = std::min(2, (int) block.getNumChannels());
    const int bufferLength = fadeBuffer.getNumSamples();
    float* fades[2] = { fadeBuffer.getWritePointer(0), fadeBuffer.getWritePointer(1) };

    // Sample by sample while fades are pending or the ramp moves; after that the gain holds and nothing is
    // mixed in, so the rest of the block is at most one scaling.
    const int busy = std::min(numSamples, std::max(pendingLength, countdown));
    for (int k = 0; k < busy; ++k)
    {
        const float gain = nextLinearGain();
        for (int c = 0; c < channels; ++c)
        {
            float& out = block.getChannelPointer((size_t) c)[k];
            out = out * gain + fades[c][position];
            fades[c][position] = 0.0f;
        }
        position = (position + 1) % bufferLength;
    }
    pendingLength = std::max(0, pendingLength - numSamples);
    if (busy == numSamples)
        return;

    const int rest = numSamples - busy;
    position = (position + rest) % bufferLength;
    const float gain = nextLinearGain();
    if (gain != 1.0f)
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply(block.getChannelPointer((size_t) c) + busy, gain, rest);
}

void SkipFader::processFades(juce::AudioBuffer<float>& buffer) { processFades(juce::dsp::AudioBlock<float>(buffer)); }

void SkipFader::setGaindB(float levelDb)
{
    currentDb = targetDb = levelDb;
    countdown = 0;

    if (std::abs(levelDb) < std::numeric_limits<float>::min() || juce::approximatelyEqual(levelDb, 0.0f))
        return;

    if (rampLength <= 0)
    {
        currentDb = targetDb = 0.0f;
        return;
    }

    targetDb = 0.0f;
    countdown = rampLength;
    stepDb = (0.0f - levelDb) / (float) rampLength;
}
