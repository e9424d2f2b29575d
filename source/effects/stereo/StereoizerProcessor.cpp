#include "effects/stereo/StereoizerProcessor.h"

#include "dsp/fft/FFTCore.h"
#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/ValueRanges.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Offsets that differ from bin to bin spread a frame over its whole length, where the synthesis window
// takes a share of its energy: fully random offsets keep this fraction of a band's power. The part of the
// offsets that stays coherent, E[cos(W u)] for u uniform in [-pi, pi), keeps its power whole.
constexpr double scatteredPowerKept = 0.4725;

float bandGainFor(float width)
{
    const double x = juce::MathConstants<double>::pi * (double) width;
    const double coherent = x > 1.0e-6 ? std::sin(x) / x : 1.0;
    const double kept = coherent * coherent + (1.0 - coherent * coherent) * scatteredPowerKept;
    return (float) (1.0 / std::sqrt(kept));
}

float normalisedHz(float hz) { return AudioSpectrumMel.convertTo0to1(hz); }

void setUpFrequency(MidiParam& p, float initialHz, float defaultHz)
{
    p.setUnits("Hz");
    p.setParamValue(initialHz);
    // Normalised, so that a reset lands on the frequency along the mel scale.
    p.setDefaultValue(normalisedHz(defaultHz), true);
}
} // namespace

StereoizerProcessor::StereoizerProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    fft.setLoadDefaultPreset(false);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    fillRandomTable();

    ModulationAliases::addAlias(*this, getMixParam());

    auto& width = *addParam(new MidiParam("Width", juce::NormalisableRange<float>(0.0f, 1.0f)));
    width.setMaxRange(0.0f, 1.0f);
    width.setRange(0.0f, 1.0f);
    width.setParamValue(0.5f);
    width.setDefaultValue(0.5f, false);

    setUpFrequency(*addParam(new MidiParam("Min Freq", AudioSpectrumMel)), 20.0f, 200.0f);
    setUpFrequency(*addParam(new MidiParam("Max Freq", AudioSpectrumMel)), 20000.0f, 8000.0f);

    for (int c = 0; c < 2; ++c)
        displayQueues[c] = getLockFreeQueue(c);

    initParams();
}

StereoizerProcessor::~StereoizerProcessor() { stopLoadThreads(); }

void StereoizerProcessor::fillRandomTable()
{
    for (auto& r : randomTable)
        r = random.nextFloat() * twoPi - juce::MathConstants<float>::pi;
}

void StereoizerProcessor::setRandomSeed(juce::int64 seed)
{
    random.setSeed(seed);
    fillRandomTable();
}

//==== Frequency guard (the thread that changed the parameter) ========================================
void StereoizerProcessor::parameterValueChanged(int parameterIndex, float newValue)
{
    auto& minFreq = *getMidiParam(minFreqIndex);
    auto& maxFreq = *getMidiParam(maxFreqIndex);
    const bool isMax = parameterIndex == maxFreq.getParameterIndex();
    const bool isMin = parameterIndex == minFreq.getParameterIndex();
    if (! isMax && ! isMin)
        return;

    // The drag of one frequency changes the other, whose own handler must not drag back.
    if (guardDepth.fetch_add(1) > 0)
    {
        guardDepth.fetch_sub(1);
        return;
    }
    if (isMax && newValue < minFreq.getParamValueProp() + minimumGap)
        minFreq.updateValue(juce::jlimit(0.0f, 1.0f, newValue - minimumGap), true, 0.0);
    else if (isMin && newValue > maxFreq.getParamValueProp() - minimumGap)
        maxFreq.updateValue(juce::jlimit(0.0f, 1.0f, newValue + minimumGap), true, 0.0);
    guardDepth.fetch_sub(1);
}

//==== Preparation ====================================================================================
void StereoizerProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    const int block = juce::jmax(1, maximumBlockSize);
    const int wanted = juce::jmax(minimumSize, FFTCore::roundUpToPowerOfTwo(block));

    fft.prepareToPlay(sampleRate, block);
    fft.setResolution(wanted, true);
    fftSize = fft.fftSize.load();
    hopSize = fftSize / 4;
    delay = fftSize - hopSize;
    wholeHops = true;

    const auto n = (size_t) fftSize;
    window.assign(n, 0.0f);
    FFTCore::fillWindow(window.data(), fftSize, true);
    fifo.assign(n, 0.0f);
    leftFrame.assign(n, 0.0f);
    rightFrame.assign(n, 0.0f);
    for (auto* s : { &spectrum, &leftSpectrum, &rightSpectrum })
    {
        s->resize(fftSize);
        std::fill(s->begin(), s->end(), std::complex<float>());
    }
    mono.setSize(1, block);
    ring.setSize(2, 4 * fftSize);
    ring.clear();
    samplesIn = 0;
    pending = 0;
}

void StereoizerProcessor::clearAudio() noexcept
{
    std::fill(fifo.begin(), fifo.end(), 0.0f);
    ring.clear();
    pending = 0;
}

//==== Processing (audio thread) ======================================================================
void StereoizerProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (getEnabledParam().getParamValue() == 0.0f)
        return;
    phaseStereoize(buffer);
}

void StereoizerProcessor::phaseStereoize(juce::AudioBuffer<float>& buffer)
{
    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (fftSize == 0 || channels == 0)
        return;

    if (total % hopSize != 0)
    {
        if (wholeHops)
            delay = fftSize - 1;
        wholeHops = false;
    }

    const float width = getMidiParam(widthIndex)->getParamValue();
    // The rate this object was prepared at (a slot's is its chain's), not the one another instance in the
    // process published last; that only stands in before any preparation.
    const float sharedRate = getSharedData().getInternalSampleRate();
    const double sr = getInternalSampleRate() > 0.0 ? getInternalSampleRate()
                      : sharedRate > 0.0f           ? (double) sharedRate
                                                    : getSampleRate();
    const int capacity = mono.getNumSamples();

    for (int start = 0; start < total; start += capacity)
    {
        const int n = juce::jmin(capacity, total - start);
        float* m = mono.getWritePointer(0);
        if (buffer.hasBeenCleared())
            std::fill(m, m + n, 0.0f);
        else if (channels >= 2)
        {
            const float* l = buffer.getReadPointer(0, start);
            const float* r = buffer.getReadPointer(1, start);
            for (int i = 0; i < n; ++i)
                m[i] = 0.5f * (l[i] + r[i]);
        }
        else
            std::copy_n(buffer.getReadPointer(0, start), n, m);

        // New samples enter the FIFO's last hop; each full hop is analysed and the FIFO moves on by it.
        for (int i = 0; i < n;)
        {
            const int take = juce::jmin(hopSize - pending, n - i);
            std::copy_n(m + i, take, fifo.data() + (fftSize - hopSize + pending));
            pending += take;
            samplesIn += take;
            i += take;
            if (pending == hopSize)
            {
                runHop(width, sr);
                std::copy(fifo.begin() + hopSize, fifo.end(), fifo.begin());
                pending = 0;
            }
        }
        readOutput(buffer, start, n);
    }
    feedDisplay(buffer, total);
}

void StereoizerProcessor::runHop(float width, double sr) noexcept
{
    const int N = fftSize;
    const float fmin = getMidiParam(minFreqIndex)->getParamValue();
    const float fmax = getMidiParam(maxFreqIndex)->getParamValue();
    const float bandGain = bandGainFor(width);

    for (int i = 0; i < N; ++i)
        leftFrame[(size_t) i] = fifo[(size_t) i] * window[(size_t) i];
    fft.calculateFFT(leftFrame.data(), spectrum, false);

    // The left spectrum is the analysed one; the right one is the same turned by the bin's offset, which is
    // the magnitude kept with the phase moved.
    const std::complex<float>* x = spectrum.begin();
    std::complex<float>* left = leftSpectrum.begin();
    std::complex<float>* right = rightSpectrum.begin();
    const double binHz = sr / (double) N;
    for (int k = 0; k < N / 2; ++k)
    {
        left[k] = x[k];
        const auto fk = (float) (binHz * k);
        if (width != 0.0f && fk >= fmin && fk <= fmax)
        {
            const float table = k < randomTableSize ? randomTable[(size_t) k] : 0.0f;
            const float offset = width * table + 0.15f * width * std::sin(0.02f * (float) k + drift);
            right[k] = x[k] * std::complex<float>(bandGain * std::cos(offset), bandGain * std::sin(offset));
        }
        else
            right[k] = x[k];
    }
    // The Nyquist bin is real: it passes unturned, so that the resynthesis stays transparent at the top.
    left[N / 2] = right[N / 2] = x[N / 2];

    drift += driftStep;
    if (drift >= twoPi)
        drift -= twoPi;

    fft.inverseFFT(leftFrame.data(), leftSpectrum);
    fft.inverseFFT(rightFrame.data(), rightSpectrum);

    // The frame's first sample is input time samplesIn - N; it sounds `delay` later.
    const int R = ring.getNumSamples();
    int p = (int) ((samplesIn - N + delay) % R);
    if (p < 0)
        p += R;
    float* ringLeft = ring.getWritePointer(0);
    float* ringRight = ring.getWritePointer(1);
    for (int i = 0; i < N; ++i)
    {
        ringLeft[p] += leftFrame[(size_t) i] * window[(size_t) i];
        ringRight[p] += rightFrame[(size_t) i] * window[(size_t) i];
        if (++p == R)
            p = 0;
    }
}

void StereoizerProcessor::readOutput(juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int R = ring.getNumSamples();
    int p = (int) ((samplesIn - n) % R);
    float* ringLeft = ring.getWritePointer(0);
    float* ringRight = ring.getWritePointer(1);
    float* outLeft = buffer.getWritePointer(0, start);
    float* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1, start) : nullptr;
    for (int j = 0; j < n; ++j)
    {
        outLeft[j] = ringLeft[p];
        if (outRight != nullptr)
            outRight[j] = ringRight[p];
        ringLeft[p] = ringRight[p] = 0.0f;
        if (++p == R)
            p = 0;
    }
}

void StereoizerProcessor::feedDisplay(const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const int c = displayCounter;
    if (n - c >= displayDecimation)
    {
        const int count = (n - c) / displayDecimation;
        for (int channel = 0; channel < 2; ++channel)
            if (auto* queue = displayQueues[channel].get())
            {
                const float* y = buffer.getReadPointer(juce::jmin(channel, buffer.getNumChannels() - 1));
                for (int k = 0; k < count; ++k)
                    queue->writeTo(y + c + k * displayDecimation, 1);
            }
    }
    displayCounter = (c + n) % displayDecimation;
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* StereoizerProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
