#pragma once

// One spectrum value of an analysis frame: its magnitude and phase and their change against the frame
// before. Five floats, in this order; the vocoder reads them in place.
struct FFT_Bin
{
    float magnitude = 0.0f;
    float phase = 0.0f;           // atan2(imaginary, real), -pi .. pi
    float magnitudeChange = 0.0f; // this frame's magnitude minus the previous frame's
    float phaseChange = 0.0f;     // (phase - previous phase + 2 pi) mod 2 pi, 0 .. 2 pi
    // ((2 pi k hop / N) mod 2 pi - phaseChange) / pi: how far the bin's phase advance is from that of a
    // stationary sinusoid at the bin's centre.
    float phaseDeviation = 0.0f;
};
