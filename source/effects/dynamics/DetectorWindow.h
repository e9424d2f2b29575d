#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The dynamics detectors' level windows over the last W samples: the RMS (sum of squares in double precision) and
// the largest magnitude. The RMS is kept sample by sample; the peak is looked up only when asked, since the
// detector needs it only for peak detection and the automatic release. One thread uses it.
class DetectorWindow
{
public:
    // Room for windows up to the given length; allocates, so call it while preparing.
    void setCapacity(int length)
    {
        if (length > samples.size())
        {
            samples.resize(length);
            squares.resize(length);
        }
    }
    int getCapacity() const noexcept { return samples.size(); }

    // Restarts over a new window when it differs; allocates only beyond the capacity.
    void setWinSize(int newWindow)
    {
        if (newWindow < 1 || newWindow == window)
            return;
        setCapacity(newWindow);
        window = newWindow;
        clear();
    }
    int getWinSize() const noexcept { return window; }

    void clear() noexcept
    {
        juce::FloatVectorOperations::clear(samples.data(), window);
        std::fill(squares.begin(), squares.begin() + window, 0.0);
        position = 0;
        sumOfSquares = 0.0;
    }

    void addSamples(const float* x, int n) noexcept
    {
        const int w = window;
        if (w == 0)
            return;
        float* ring = samples.data();
        double* squareRing = squares.data();
        double sum = sumOfSquares;
        int at = position;
        for (int i = 0; i < n; ++i)
        {
            const double square = (double) x[i] * (double) x[i];
            sum += square - squareRing[at];
            squareRing[at] = square;
            ring[at] = x[i];
            if (++at == w)
            {
                // Once per window the sum is taken afresh, so rounding never builds up nor leaves a
                // remainder after silence.
                at = 0;
                sum = sumOf(squareRing, w);
            }
        }
        sumOfSquares = sum;
        position = at;
    }

    // The same samples addSamples would take, into two windows at once (a meter's input and output): their
    // running sums then overlap where two calls would wait out each in turn. Windows of one length and
    // position, as a pair of meters that always move together has, share the loop; others take two calls.
    static void addSamplesBeside(DetectorWindow& a, const float* x, DetectorWindow& b, const float* y, int n) noexcept
    {
        const int w = a.window;
        if (w == 0 || b.window != w || b.position != a.position)
        {
            a.addSamples(x, n);
            b.addSamples(y, n);
            return;
        }
        float *ringA = a.samples.data(), *ringB = b.samples.data();
        double *squaresA = a.squares.data(), *squaresB = b.squares.data();
        double sumA = a.sumOfSquares, sumB = b.sumOfSquares;
        int at = a.position;
        for (int i = 0; i < n; ++i)
        {
            const double squareA = (double) x[i] * (double) x[i];
            const double squareB = (double) y[i] * (double) y[i];
            sumA += squareA - squaresA[at];
            sumB += squareB - squaresB[at];
            squaresA[at] = squareA;
            squaresB[at] = squareB;
            ringA[at] = x[i];
            ringB[at] = y[i];
            if (++at == w)
            {
                at = 0;
                sumA = sumOf(squaresA, w);
                sumB = sumOf(squaresB, w);
            }
        }
        a.sumOfSquares = sumA;
        b.sumOfSquares = sumB;
        a.position = b.position = at;
    }

    float getRms() const noexcept
    {
        return window > 0 ? (float) std::sqrt(juce::jmax(sumOfSquares, 0.0) / (double) window) : 0.0f;
    }

    float getPeak() const noexcept
    {
        if (window == 0)
            return 0.0f;
        const auto range = juce::FloatVectorOperations::findMinAndMax(samples.data(), window);
        return juce::jmax(-range.getStart(), range.getEnd());
    }

private:
    // In four parts, so that no addition waits on the one before.
    static double sumOf(const double* x, int n) noexcept
    {
        double parts[4] {};
        int k = 0;
        for (; k + 4 <= n; k += 4)
            for (int j = 0; j < 4; ++j)
                parts[j] += x[k + j];
        for (; k < n; ++k)
            parts[0] += x[k];
        return (parts[0] + parts[1]) + (parts[2] + parts[3]);
    }

    juce::Array<float> samples;
    juce::Array<double> squares;
    int window = 0, position = 0;
    double sumOfSquares = 0.0;
};
