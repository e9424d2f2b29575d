/*
 * Computes a band-limited step residual and stretches it to a chosen cutoff. The master kernel
 * goes through a windowed sinc, its cepstrum, a minimum-phase impulse and a running sum, and is
 * then kept in a function-local static. Each generator resamples that master into its own buffer
 * whenever its limiting frequency is set. Separately, a generator holds a small locked queue of
 * step requests, which does not touch the kernel.
 */
#include "modulation/oscillators/MinBlepGenerator.h"

#include <complex>

namespace
{
using Complex = std::complex<double>;

// Direct O(n^2) transform: the kernel is 161 points and built once per process, so clarity wins.
std::vector<Complex> dft(const std::vector<Complex>& in, bool inverse)
{
    const auto n = in.size();
    std::vector<Complex> out(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t k = 0; k < n; ++k)
    {
        Complex sum = 0.0;
        for (size_t j = 0; j < n; ++j)
        {
            // Reducing j * k modulo n keeps the angle within one turn, so the sine and cosine lose
            // no precision at large products.
            const double angle = sign * juce::MathConstants<double>::twoPi * (double) (j * k % n) / (double) n;
            sum += in[j] * Complex(std::cos(angle), std::sin(angle));
        }
        out[k] = inverse ? sum / (double) n : sum;
    }
    return out;
}

std::vector<double> realCepstrum(const std::vector<double>& signal)
{
    std::vector<Complex> spectrum = dft(std::vector<Complex>(signal.begin(), signal.end()), false);
    // The floor stops a spectral bin of exactly zero from turning into minus infinity, which would
    // spread through the whole inverse transform.
    for (auto& x : spectrum)
        x = std::log(std::max(std::abs(x), 1.0e-300));
    const auto cepstrum = dft(spectrum, true);
    std::vector<double> result(cepstrum.size());
    for (size_t i = 0; i < cepstrum.size(); ++i)
        result[i] = cepstrum[i].real();
    return result;
}

// Folds the cepstrum onto positive quefrencies, which turns the spectrum's phase minimum.
std::vector<double> minimumPhase(const std::vector<double>& cepstrum)
{
    const auto n = cepstrum.size();
    std::vector<Complex> folded(n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        if (i == 0 || (n % 2 == 0 && i == n / 2))
            folded[i] = cepstrum[i];
        else if (i < n / 2)
            folded[i] = 2.0 * cepstrum[i];
    }

    // The folded cepstrum transforms into a complex log spectrum: the real part is the log
    // magnitude and the imaginary part the phase, so exponentiating gives the spectrum itself.
    auto spectrum = dft(folded, false);
    for (auto& x : spectrum)
        x = std::exp(x.real()) * Complex(std::cos(x.imag()), std::sin(x.imag()));
    const auto impulse = dft(spectrum, true);
    std::vector<double> result(n);
    for (size_t i = 0; i < n; ++i)
        result[i] = impulse[i].real();
    return result;
}
} // namespace

std::vector<float> MinBlepGenerator::buildBlep(int crossings, float oversampling)
{
    // Ten crossings at 8 times oversampling give 10 * 2 * 8 + 1 = 161 points. Fewer than 2 points
    // would make the divisions by n - 1 below fail.
    const int n = (int) ((float) crossings * 2.0f * oversampling + 1.0f);
    if (n < 2)
        return { 1.0f };
    const double a = 0.9 * crossings;
    std::vector<double> windowedSinc((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // With 10 crossings x runs from -9 to 9. The middle point, i = 80 of 161, lands on 0,
        // where sin(px) / px needs its limit of 1.
        const double x = -a + (double) i / (n - 1) * 2.0 * a;
        const double px = juce::MathConstants<double>::pi * x;
        const double sinc = std::abs(px) < 1.0e-12 ? 1.0 : std::sin(px) / px;
        const double phase = juce::MathConstants<double>::twoPi * i / (n - 1);
        windowedSinc[(size_t) i] = sinc * (0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase));
    }

    const auto impulse = minimumPhase(realCepstrum(windowedSinc));

    std::vector<double> integral((size_t) n);
    double sum = 0.0;
    for (size_t i = 0; i < (size_t) n; ++i)
        integral[i] = (sum += impulse[i]);

    // A residual: 1 at the jump, decaying to (almost) 0, so that adding it scaled by the jump's height
    // to the samples after a naive jump turns the jump into a band-limited step.
    std::vector<float> kernelSamples((size_t) n);
    // The first sample is exactly 1, and the last is integral[0] / total, the small remainder that
    // never quite reaches 0.
    const double total = integral[(size_t) n - 1];
    for (size_t i = 0; i < (size_t) n; ++i)
        kernelSamples[i] = (float) (1.0 + (integral[0] - integral[i]) / total);
    return kernelSamples;
}

const std::vector<float>& MinBlepGenerator::sharedKernel()
{
    static const std::vector<float> kernelSamples = buildBlep(10, 8.0f);
    return kernelSamples;
}

MinBlepGenerator::MinBlepGenerator()
{
    const auto& shared = sharedKernel();
    kernel.setSize(1, (int) shared.size());
    kernel.copyFrom(0, 0, shared.data(), (int) shared.size());
    // addBlep accepts a request while 10 are waiting, so the queue can reach 11 entries within
    // this storage.
    pending.ensureStorageAllocated(maxPendingBleps + 1);
}

void MinBlepGenerator::setLimitingFreq(float fractionOfNyquist)
{
    // The lower clamp bounds the kernel length, which grows as the frequency falls. The kernel is
    // rebuilt before this returns.
    limitingFreq = juce::jlimit(0.001f, 1.0f, fractionOfNyquist);
    filterBlep();
}

void MinBlepGenerator::filterBlep()
{
    const auto& shared = sharedKernel();
    const int sourceLength = (int) shared.size();
    // The length is inversely proportional to the frequency and the ratio, and at least 1 so that
    // the buffer is not empty.
    const int length = std::max((int) ((float) sourceLength / (limitingFreq * 0.5f * ratio)), 1);

    kernel.setSize(1, length, false, true, true);
    auto* out = kernel.getWritePointer(0);
    for (int j = 0; j < length; ++j)
    {
        // Linear interpolation at the stretched position: for 89 output samples, j = 1 reads
        // source position 1.81, between samples 1 and 2. The index clamps keep the last reads
        // inside the source.
        const float p = (float) sourceLength * (float) j / (float) length;
        const int i = std::min((int) p, sourceLength - 1);
        const float f = p - (float) i;
        out[j] = shared[(size_t) i] * (1.0f - f) + f * shared[(size_t) std::min(sourceLength - 1, i + 1)];
    }
}

juce::Array<float> MinBlepGenerator::getMinBlepArray()
{
    const auto& shared = sharedKernel();
    return juce::Array<float>(shared.data(), (int) shared.size());
}

juce::Array<float> MinBlepGenerator::getMinBlepDerivArray() { return {}; }

void MinBlepGenerator::addBlep(BlepOffset request)
{
    const juce::ScopedLock sl(pendingLock);
    if (pending.size() > maxPendingBleps)
        return;
    // Overwrites the caller's freqMultiple with the generator's settings at the time of queuing;
    // addBlepArray keeps the values it is given.
    request.freqMultiple = ratio * limitingFreq;
    pending.add(request);
}

void MinBlepGenerator::addBlepArray(const juce::Array<BlepOffset>& requests)
{
    const juce::ScopedLock sl(pendingLock);
    pending.addArray(requests);
}

juce::Array<MinBlepGenerator::BlepOffset> MinBlepGenerator::getNextBleps()
{
    const juce::ScopedLock sl(pendingLock);
    juce::Array<BlepOffset> result;
    // The swap hands over the waiting entries and empties the queue in one step under the lock, so
    // no request is delivered twice.
    result.swapWith(pending);
    return result;
}

void MinBlepGenerator::clear()
{
    const juce::ScopedLock sl(pendingLock);
    pending.clear();
}

bool MinBlepGenerator::isClear() const
{
    const juce::ScopedLock sl(pendingLock);
    return pending.isEmpty();
}
