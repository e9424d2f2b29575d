/*
 * Shifts the pitch of up to two channels by moving spectral bins, one overlapping frame at a time.
 * processBlock_internal hands the block to phaseVocoder, which cuts it into chunks; processChunk
 * queues the input, calls runHop for both channels whenever a hop has gathered, and replaces the
 * block with finished samples. runHop windows a frame, has alterFFT rewrite its spectrum and
 * overlap-adds the result. The channels share the ring positions, while frames and phases are kept
 * per channel and carry over between hops. Preparation must come first, since it fixes the FFT
 * size and hop and sizes the arrays.
 */
#include "effects/vocoder/Vocoder.h"

#include "dsp/fft/FFTCore.h"
#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

#include <algorithm>
#include <cmath>

float wrap_phase(float x)
{
    // A product in place of the quotient: the two differ by an ulp of a double at most, and for every float of
    // magnitude up to 16384 (far beyond the phases here; checked one by one) they floor to the same turn.
    constexpr double twoPi = juce::MathConstants<double>::twoPi, turnsPerRadian = 1.0 / twoPi;
    const double v = (double) x;
    // Subtracts the nearest whole number of turns: for 4.0, 4.0 / 2 pi + 0.5 is 1.14, which floors
    // to 1 and leaves -2.28.
    return (float) (v - twoPi * std::floor(v * turnsPerRadian + 0.5));
}

namespace
{
void setUpSemitones(MidiParam& p)
{
    p.setMaxRange(-24.0f, 24.0f);
    p.setRange(-24.0f, 24.0f);
    // Half of the normalised range is no shift: -24 + 0.5 * 48 = 0.
    p.setDefaultValue(0.5f, true);
    p.setParamValue(0.0f);
    p.setUnits("semis");
}
} // namespace

Vocoder::Vocoder()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    analyser.setLoadDefaultPreset(false);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    ModulationAliases::addAlias(*this, getMixParam());
    // The order of adding has to match ParamIndex, because alterFFT fetches the shift by index.
    setUpSemitones(*addParam(new MidiParam("Pitch Shift", juce::NormalisableRange<float>(0.0f, 1.0f))));
    setUpSemitones(*addParam(new MidiParam("Pitch Shift 2", juce::NormalisableRange<float>(0.0f, 1.0f))));

    initParams();
}

Vocoder::~Vocoder() { stopLoadThreads(); }

void Vocoder::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    analyser.setPlayHead(newPlayHead);
}

void Vocoder::parameterValueChanged(int, float)
{
    if (getSharedData().getDeviceSampleRate() != 0.0)
        sendChangeMessage();
}

//==== Preparation ====================================================================================
void Vocoder::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    const int block = juce::jmax(1, maximumBlockSize);
    analyser.prepareToPlay(sampleRate, block);
    analyser.setResolution(juce::jmin(block, maximumSize), true);
    fftSize = analyser.fftSize.load();
    // At least 1: with a hop of 0 the loop over pending samples in processChunk would never end.
    hopSize = juce::jmax(1, fftSize / 4);

    window.assign((size_t) fftSize, 0.0f);
    FFTCore::fillWindow(window.data(), fftSize, true);

    inputRing.setSize(2, ringLength);
    outputRing.setSize(2, ringLength);
    inputRing.clear();
    outputRing.clear();
    inputWrite = inputRead = pending = outputWrite = outputRead = available = 0;
    for (auto& c : channels)
        c.prepare(fftSize);
}

//==== Processing (audio thread) ======================================================================
void Vocoder::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { phaseVocoder(buffer); }

void Vocoder::phaseVocoder(juce::AudioBuffer<float>& buffer)
{
    // Before preparation there is no frame to fill, so the block passes unchanged.
    if (fftSize == 0)
        return;
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += maximumChunk)
        processChunk(buffer, start, juce::jmin(maximumChunk, total - start));
}

void Vocoder::processChunk(juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int C = juce::jmin(2, buffer.getNumChannels());
    const bool silent = buffer.hasBeenCleared();

    for (int ch = 0; ch < C; ++ch)
    {
        float* ring = inputRing.getWritePointer(ch);
        const float* x = buffer.getReadPointer(ch, start);
        int w = inputWrite;
        for (int i = 0; i < n; ++i)
        {
            // A cleared block still feeds zeros, so that hops go on and the tail of earlier sound
            // comes out.
            ring[w] = silent ? 0.0f : x[i];
            if (++w == ringLength)
                w = 0;
        }
    }
    inputWrite = (inputWrite + n) % ringLength;
    pending += n;

    // With a hop of 256 and a first block of 300, one hop runs, 44 samples stay pending and 256
    // become available.
    while (pending >= hopSize)
    {
        for (int ch = 0; ch < C; ++ch)
            runHop(ch);
        // The shared positions move only after both channels have run, because runHop starts from
        // them for each channel.
        inputRead = (inputRead + hopSize) % ringLength;
        outputWrite = (outputWrite + hopSize) % ringLength;
        pending -= hopSize;
        available += hopSize;
    }

    // The input is already in the ring, so the block can be emptied. Channels past the second end
    // up silent, and so do samples for which no output is available yet.
    if (! silent)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear(ch, start, n);
    const int m = juce::jmin(available, n);
    for (int ch = 0; ch < C; ++ch)
    {
        const float* ring = outputRing.getReadPointer(ch);
        float* y = buffer.getWritePointer(ch, start);
        int r = outputRead;
        for (int i = 0; i < m; ++i)
        {
            y[i] = ring[r];
            if (++r == ringLength)
                r = 0;
        }
    }
    outputRead = (outputRead + m) % ringLength;
    available -= m;
}

void Vocoder::runHop(int channel) noexcept
{
    auto& s = channels[(size_t) channel];
    const int N = fftSize, H = hopSize;

    // Slides the frame by one hop: with N = 1024 and H = 256, samples 256 to 1023 move to 0 to 767
    // and new input fills the rest.
    std::copy(s.inputFrame.begin() + H, s.inputFrame.end(), s.inputFrame.begin());
    const float* ring = inputRing.getReadPointer(channel);
    int r = inputRead;
    for (int i = N - H; i < N; ++i)
    {
        s.inputFrame[(size_t) i] = ring[r];
        if (++r == ringLength)
            r = 0;
    }

    // The window goes onto a copy, as the raw samples are needed again by the following frames.
    for (int i = 0; i < N; ++i)
        s.windowedFrame[(size_t) i] = s.inputFrame[(size_t) i] * window[(size_t) i];
    analyser.calculateFFT(s.windowedFrame.data(), s.spectrum, false);
    alterFFT(s.spectrum, channel);
    analyser.inverseFFT(s.outputFrame.data(), s.outputSpectrum);

    float* acc = s.overlapAdd.data();
    for (int i = 0; i < N; ++i)
        acc[i] += s.outputFrame[(size_t) i] * window[(size_t) i] * synthesisGain;

    float* out = outputRing.getWritePointer(channel);
    int w = outputWrite;
    // The first H sums have had their share from every frame that overlaps them, so they are
    // final; the others move down and wait for later frames.
    for (int i = 0; i < H; ++i)
    {
        out[w] = acc[i];
        if (++w == ringLength)
            w = 0;
    }
    std::copy(acc + H, acc + N, acc);
    std::fill(acc + N - H, acc + N, 0.0f);
}

void Vocoder::alterFFT(juce::Array<std::complex<float>>& spectrum, int channel)
{
    auto& s = channels[(size_t) channel];
    const int K = juce::jmin(spectrum.size(), (int) s.magnitude.size());
    const double r = std::pow(2.0, (double) getMidiParam(pitchShiftIndex)->getParamValue() / 12.0);
    // Ratios within 0.001 of 1 count as no shift: 0.01 semitones gives 1.0006 and passes
    // unshifted, 0.02 gives 1.0012 and shifts.
    const bool shifting = std::abs(r - 1.0) >= 0.001;
    const auto rf = (float) r;

    // Magnitudes are summed per target bin below, so they start from zero each hop. synthesisPhase
    // is not cleared: it must run on from hop to hop.
    std::fill(s.synthesisMagnitude.begin(), s.synthesisMagnitude.end(), 0.0f);
    std::fill(s.synthesisFrequency.begin(), s.synthesisFrequency.end(), 0.0f);
    std::fill(s.outputSpectrum.begin(), s.outputSpectrum.end(), std::complex<float>());
    if (K < 2)
        return;

    const int N = fftSize, H = hopSize;
    const float binAdvance = juce::MathConstants<float>::twoPi / (float) N * (float) H;
    const float toBins = (float) N / ((float) H * juce::MathConstants<float>::twoPi);
    const std::complex<float>* x = spectrum.begin();
    std::complex<float>* y = s.outputSpectrum.begin();

    for (int k = 0; k < K / 2; ++k)
    {
        const float mag = std::abs(x[k]);
        if (mag < silentBin)
        {
            s.magnitude[(size_t) k] = s.phase[(size_t) k] = s.lastPhase[(size_t) k] = 0.0f;
            s.trueFrequency[(size_t) k] = (float) k;
            continue;
        }
        const float phi = std::arg(x[k]);
        // The phase advance beyond what bin k's centre would make in one hop. At a quarter hop
        // binAdvance is pi/2, so a tone at 10.2 bins leaves 0.314 in bin 10, and 0.314 * 0.637
        // gives back the 0.2. Wrapping is needed because phases are known only up to whole turns.
        const float d = phi - s.lastPhase[(size_t) k] - (float) k * binAdvance;
        s.magnitude[(size_t) k] = mag;
        s.phase[(size_t) k] = phi;
        s.trueFrequency[(size_t) k] = (float) k + wrap_phase(d) * toBins;
        s.lastPhase[(size_t) k] = phi;

        if (shifting)
        {
            // Downwards, several bins can share a target: at r = 0.5, bins 9 and 10 both land on
            // 5, their magnitudes add and the later one's frequency stays. Targets from K / 2 up
            // are stored but not synthesised, which drops what would pass Nyquist.
            const auto t = (int) std::floor(r * k + 0.5);
            if (t >= 0 && t < N && t < (int) s.synthesisMagnitude.size())
            {
                s.synthesisMagnitude[(size_t) t] += mag;
                s.synthesisFrequency[(size_t) t] = s.trueFrequency[(size_t) k] * rf;
            }
        }
        else
        {
            s.synthesisMagnitude[(size_t) k] = mag;
            s.synthesisFrequency[(size_t) k] = s.trueFrequency[(size_t) k];
            // Keeps the running phase equal to the input's, so that a shift switched on later
            // continues from it.
            s.synthesisPhase[(size_t) k] = phi;
            y[k] = std::polar(mag, phi);
            // The upper half mirrors the lower as conjugates, as a real signal requires; bin 0 has
            // no partner, and K - 0 would lie past the end.
            if (k > 0)
                y[K - k] = std::conj(y[k]);
        }
    }
    if (! shifting)
    {
        // Unshifted, the Nyquist bin passes too, so that no shift is an exact resynthesis.
        y[K / 2] = x[K / 2];
        return;
    }

    if (s.synthesisMagnitude[0] == 0.0f)
        y[0] = {};
    else
    {
        const float psi = wrap_phase(s.synthesisPhase[0] + binAdvance * s.synthesisFrequency[0]);
        y[0] = std::polar(s.synthesisMagnitude[0], psi);
        s.synthesisPhase[0] = psi;
    }
    for (int k = 1; k < K / 2 && K > 3; ++k)
    {
        const float m = s.synthesisMagnitude[(size_t) k];
        // An empty bin keeps its old synthesisPhase and resumes from there when energy returns.
        if (m == 0.0f)
        {
            y[k] = {};
            continue;
        }
        // Advances the phase by one hop at the shifted frequency: 20.4 bins add 32.04 radians,
        // which wraps to 0.63 from a phase of 0. Storing the wrapped value keeps the sum small, so
        // float precision does not wear away over time.
        const float psi = wrap_phase(s.synthesisPhase[(size_t) k]
                                     + binAdvance * (s.synthesisFrequency[(size_t) k] - (float) k)
                                     + binAdvance * (float) k);
        y[k] = std::polar(m, psi);
        y[K - k] = std::conj(y[k]);
        s.synthesisPhase[(size_t) k] = psi;
    }
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* Vocoder::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* Vocoder::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
