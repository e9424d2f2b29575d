#include "host/BuiltInDefaults.h"

namespace BuiltInDefaults
{
namespace
{
// Value and default as the descriptions give them: p plain, n a host position, _ not stated.
Param pp(float v, float d) { return { plain(v), plain(d) }; }
Param pn(float v, float d) { return { plain(v), norm(d) }; }
Param np(float v, float d) { return { norm(v), plain(d) }; }
Param nn(float v, float d) { return { norm(v), norm(d) }; }
Param p_(float v) { return { plain(v), unstated }; }
Param n_(float v) { return { norm(v), unstated }; }

using Params = std::vector<Param>;

Params operator+(Params a, const Params& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Params repeat(const Params& rows, int times)
{
    Params all;
    for (int k = 0; k < times; ++k)
        all = all + rows;
    return all;
}

// The standard parameters of every object that effects re-expose: "Enabled" on with its default on, "Mix" at
// 100 % with its default there too.
const Param enabledOn = pp(1.0f, 1.0f);
const Param enabledOff = pp(0.0f, 1.0f);
const Param fullMix = pn(100.0f, 1.0f);

// An audio node's "Volume" (0 dB) and "Pan" (centre).
const Param nodeVolume = pp(0.0f, 0.0f);
const Param nodePan = pn(0.0f, 0.5f);

// The compressor's own parameters 3 to 9 as the effects that embed one address them.
const Param threshold = pp(-15.0f, -12.0f), ratio = pp(0.5f, 0.1f), attack = pp(1.0f, 5.0f),
            release = pp(50.0f, 100.0f), knee = pp(0.5f, 0.5f), lookahead = pp(0.0f, 0.0f), postGain = pp(0.0f, 0.0f);

Params compressor()
{
    return { enabledOn,      fullMix,        pp(0.0f, 0.0f), threshold,      ratio,
             attack,         release,        knee,           lookahead,      postGain,
             pp(0.0f, 0.0f), pp(0.0f, 0.0f), pp(0.0f, 0.0f), pp(0.0f, 0.0f), pp(0.0f, 0.0f),
             pp(0.0f, 1.0f), pp(0.0f, 0.0f), pp(0.0f, 0.0f), pp(0.0f, 0.0f), enabledOn };
}

// The envelope's parameters (attack, decay, sustain, release, attack slope, decay slope, release slope).
const Param envAttack = nn(0.3f, 0.05f), envDecay = nn(0.3f, 0.1f), envSustain = pn(50.0f, 0.5f),
            envRelease = pn(500.0f, 0.3f), envAttackSlope = nn(0.5f, 0.3f), envReleaseSlope = nn(0.5f, 0.7f);

// The filter effect's eleven parameters as it stands alone: low-pass "Clean", 1 kHz.
Params filter(const Param& freq, const Param& res, const Param& drive, const Param& slope)
{
    return { enabledOn,      pn(100.0f, 1.0f), freq,           res,           drive, slope, pn(0.0f, 0.0f),
             pn(1.0f, 0.5f), pp(50.0f, 50.0f), nn(0.5f, 0.5f), nn(0.5f, 0.5f) };
}
Params swerlin() { return filter(pp(1000.0f, 1000.0f), pp(1.0f, 0.707f), pp(0.0f, 0.0f), pp(24.0f, 12.0f)); }

// An LFO modulation source's rate, depth, skew and phase, which effects re-link some of their parameters to.
const Param sourceFreq = pn(1.0f, 0.5f), sourceAmp = pp(50.0f, 50.0f), sourceSkew = pp(0.0f, 0.0f),
            sourcePhase = pp(0.0f, 0.0f);

// The LFO's Warp, Tear and Tone as the modulation effects re-expose them.
const Param lfoWarp = pn(0.0f, 0.5f), lfoTear = pn(0.0f, 0.0f), lfoTone = pn(0.0f, 0.5f);

// A band gain of the equalisers: 0 dB, default 0 dB.
const Param flatBand = pp(0.0f, 0.0f);

std::vector<Effect> build()
{
    std::vector<Effect> t;

    t.push_back({ 1,
                  "Envelope Follower",
                  1000.0,
                  unchanged(),
                  { pp(0.0f, 0.0f), p_(-40.0f), envAttack, envDecay, envSustain, envRelease, envAttackSlope,
                    envReleaseSlope } });

    // Its low-pass at 1 kHz lets a 100 Hz tone through.
    t.push_back({ 2, "Swerlin", 100.0, near(0.0, 0.2), swerlin() });

    Params multiband = repeat({ fullMix }, 3);
    for (int band = 0; band < 3; ++band)
        multiband = multiband + Params { threshold, ratio, attack, release, lookahead, postGain, knee };
    // The tone (-15 dB RMS) sits at every band's threshold, inside the knee of the middle band's 2:1.
    t.push_back({ 3, "Multiband Compressor", 1000.0, near(-2.7, 0.3), multiband });

    const auto tap = [](float time, float sweep, const Param& res) {
        return Params {
            pp(-10.0f, -6.0f), pp(0.5f, 0.0f),  pp(time, 0.25f), pp(0.0f, 0.0f), nodePan, pp(sweep, 1000.0f), res,
            pp(0.5f, 0.0f),    pp(12.0f, 12.0f)
        };
    };
    t.push_back({ 4, "Delay", 100.0, near(0.0, 0.5),
                  Params { enabledOn, pn(0.0f, 0.7f), pn(0.0f, 1.0f) } + tap(0.5f, 3000.0f, pp(0.5f, 0.707f))
                      + tap(0.25f, 18000.0f, np(0.2f, 0.707f)) });

    // Flat bands; the tone lies well inside the lowest band, away from the crossovers' summing.
    t.push_back({ 5,
                  "MultiBand EQ",
                  100.0,
                  unchanged(),
                  { fullMix, flatBand, flatBand, flatBand, flatBand, p_(200.0f), p_(8000.0f) } });

    Params balvane { nn(1.0f, 1.0f), pp(0.0f, 0.0f) };
    for (int band = 0; band < 10; ++band)
        balvane = balvane
                  + Params { n_(band < 4 ? 0.2f * (float) (band + 1) : 0.5f), pp(2.0f, 0.70710677f), pp(0.5f, 0.5f),
                             pp(12.0f, 12.0f) };
    // Its four bells start boosted at 0.2 .. 0.8 of the travel; the 1 kHz tone meets the skirts of two.
    t.push_back({ 6, "Balvane EQ", 1000.0, near(2.5, 0.3), balvane });

    // The dry tone and its swept copy comb: the mean over the sweep, which where the window starts moves.
    t.push_back({ 8,
                  "Flanger",
                  1000.0,
                  near(-3.9, 0.8),
                  { p_(100.0f), pp(5.0f, 5.0f), pp(5.0f, 5.0f), np(0.1f, 0.17f), lfoWarp, lfoTear, lfoTone,
                    pn(150.0f, 0.5f) } });

    // The filter's 11 to 14 are re-linked to the reverb's own LFO source: rate and depth at 0, skew centred.
    // It starts fully wet; its "Mix" default of 20 % is only what a reset gives.
    t.push_back({ 10,
                  "Reverb",
                  1000.0,
                  near(-1.3, 0.3),
                  { pn(100.0f, 0.5f), pp(50.0f, 50.0f), pn(50.0f, 0.5f), pn(50.0f, 0.5f), pn(50.0f, 0.5f),
                    pp(0.0f, 0.0f), enabledOn, fullMix, pp(1000.0f, 1000.0f), pp(1.0f, 0.707f), pp(0.0f, 0.0f),
                    nn(0.0f, 0.0f), nn(0.0f, 0.0f), nn(0.5f, 0.5f), sourcePhase, nn(0.5f, 0.5f), nn(0.5f, 0.5f) } });

    t.push_back({ 11, "Glitch Machine", 1000.0, unchanged(),
                  Params { enabledOn, nodeVolume, nodeVolume, pn(0.5f, 0.5f), pn(8.0f, 0.5f), pn(0.2f, 0.5f), nodePan,
                           pn(0.0f, 0.5f), pn(0.0f, 0.5f), pn(0.0f, 0.5f), pn(50.0f, 0.0f) }
                      + swerlin()
                      + Params { { envAttack.value, norm(0.0f) },
                                 { envDecay.value, norm(0.5f) },
                                 { envSustain.value, norm(1.0f) },
                                 { envRelease.value, norm(1.0f) } } });

    t.push_back({ 12, "FFT Processor", 1000.0, unchanged(), {} });

    t.push_back({ 15, "Chorus", 1000.0, near(0.1, 0.3), { fullMix, p_(0.25f), n_(0.5f), pn(100.0f, 0.9f), p_(0.0f) } });

    t.push_back({ 17,
                  // It starts at 2 bits, whose steps of 0.25 round a tone of that peak towards zero, to nothing; its
                  // noise follows the signal's level, so none is added.
                  "BitCrusher",
                  1000.0,
                  below(-60.0),
                  { enabledOn, pn(100.0f, 0.5f), pn(-60.0f, 0.5f), pn(2.0f, 0.5f), pn(1.0f, 0.25f), pn(1.0f, 1.0f),
                    pn(150.0f, 0.5f), enabledOn, fullMix, pp(1000.0f, 1000.0f), pp(1.0f, 0.707f), pp(0.0f, 0.0f),
                    pp(24.0f, 12.0f), sourceFreq, sourceAmp, sourceSkew, sourcePhase, nn(0.5f, 0.5f) } });

    t.push_back({ 18,
                  "Grittel",
                  1000.0,
                  unchanged(),
                  { enabledOff, fullMix, pp(0.0f, 0.0f), p_(0.0f), p_(0.0f), p_(0.0f), p_(0.0f), p_(0.0f), flatBand,
                    flatBand, flatBand, flatBand, threshold, ratio, p_(0.0f) } });

    t.push_back({ 19,
                  "Lumetra",
                  1000.0,
                  near(4.6, 0.5),
                  { enabledOn, fullMix, pp(0.0f, 0.0f), pp(20.0f, 20.0f), pp(20000.0f, 20000.0f), p_(0.0f),
                    pp(0.0f, 0.0f), pp(10.0f, 10.0f), pp(100.0f, 100.0f), p_(1.0f), pp(0.0f, 0.0f), pn(0.0f, 0.0f),
                    pn(0.0f, 0.0f), pn(0.0f, 1.0f) } });

    t.push_back({ 21, "AudioVisual", 1000.0, unchanged(), {} });

    t.push_back({ 31, "Vocoder", 1000.0, near(0.0, 1.0), { fullMix, pn(0.0f, 0.5f), pn(0.0f, 0.5f) } });

    t.push_back({ 32, "Chance Gate", 1000.0, below(-60.0), { envAttack, { plain(500.0f), norm(0.3f) } } });

    // The sections start switched off; the flanger's rate, quantised in measures, is left as it comes.
    t.push_back({ 35,
                  "RingMod",
                  1000.0,
                  near(3.0, 0.2),
                  { enabledOn,       fullMix,        p_(0.25f),      lfoWarp,           pn(0.0f, 0.5f),
                    lfoTear,         pn(0.0f, 0.5f), enabledOff,     fullMix,           {},
                    pp(10.0f, 5.0f), enabledOff,     fullMix,        p_(0.25f),         pn(66.0f, 0.9f),
                    enabledOff,      fullMix,        pp(0.5f, 0.5f), pp(20.0f, 200.0f), pp(20000.0f, 8000.0f) } });

    // Its rate of 0.1 measures lands on the grid it quantises to: 1/8.
    // Its gain is (1 - d + d sin)/2 at depth d = 0.08: a mean power of ((1 - d)^2 + d^2 / 2) / 4, -6.73 dB.
    t.push_back({ 37, "Tremolo", 1000.0, near(-6.73, 0.1), { fullMix, pn(8.0f, 0.9f), p_(0.125f), lfoWarp } });

    t.push_back({ 38, "Vibrato", 1000.0, near(0.0, 1.0), { fullMix, n_(0.5f), p_(50.0f), p_(0.25f), lfoWarp } });

    t.push_back(
        { 39,
          "Tessarine",
          1000.0,
          near(-11.1, 0.5),
          { nn(0.85f, 0.85f), pp(0.0f, 0.0f), pn(0.0f, 0.0f), flatBand, flatBand, flatBand, flatBand, nodeVolume } });

    // The tone at the -15 dB threshold, inside the knee of 2:1, as its detector's equaliser hears it.
    t.push_back({ 40, "Compressor", 1000.0, near(-2.2, 0.3), compressor() });

    Params zindora { enabledOff, fullMix, p_(0.0f), pp(0.70710677f, 0.70710677f), pn(1.0f, 1.0f) };
    t.push_back({ 41, "Zindora", 1000.0, unchanged(), zindora + repeat({ flatBand }, 31) });

    // At Q 0.707 a band's neighbours overlap it: flat gains lift a 1 kHz tone by 3 dB.
    t.push_back({ 42, "Graphic Equalizer", 1000.0, near(3.1, 0.3),
                  Params { nn(1.0f, 1.0f), pp(0.70710677f, 0.70710677f) } + repeat({ flatBand }, 31) });

    t.push_back({ 43, "Gain", 1000.0, unchanged(), { pp(0.0f, 0.0f) } });

    t.push_back({ 52,
                  "Stutter",
                  1000.0,
                  unchanged(),
                  { enabledOn, fullMix, pp(0.125f, 0.125f), pp(0.125f, 0.125f), pp(0.0f, 0.0f), pp(0.0f, 0.0f),
                    pp(0.0f, 0.0f), pp(0.0f, 0.0f), nodeVolume, nodeVolume } });

    t.push_back({ 54,
                  // 20 log10 1.5: its squared Hann windows at four-fold overlap, unnormalised.
                  "Stereoizer",
                  1000.0,
                  near(3.52, 0.1),
                  { fullMix, pp(0.5f, 0.5f), pp(20.0f, 200.0f), pp(20000.0f, 8000.0f) } });
    return t;
}
} // namespace

const std::vector<Effect>& table()
{
    static const auto effects = build();
    return effects;
}
} // namespace BuiltInDefaults
