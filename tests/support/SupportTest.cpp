/*
 * Checks the test helpers on inputs whose answers can be worked out by hand. Signals fills the
 * buffers and Meters reads them back, first on plain tones and noise, then on a phase pair and on
 * deliberately bad samples. The fixture test then joins these helpers around the real processor,
 * feeding noise in and inspecting each block that comes out. The last test sorts skip reasons by
 * their wording alone and needs no display.
 */
#include "support/Meters.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/SkipLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Declared by hand, so the linker has to find the plug-in's factory; the caller owns what it
// returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST(TestSupport, MetersReadKnownSignals)
{
    // 44100 samples at 44100 Hz are one second, which holds 1000 whole cycles of the sine, so its
    // RMS is 0.5 / sqrt(2), about 0.3536, with no part cycle to disturb it.
    juce::AudioBuffer<float> in(1, 44100), out(1, 44100);
    Signals::sine(in, 1000.0, 44100.0, 0.5f);
    EXPECT_NEAR(Meters::rms(in), 0.5f / std::sqrt(2.0f), 1e-4);
    EXPECT_NEAR(Meters::peak(in), 0.5f, 1e-4);

    out.makeCopyOf(in);
    out.applyGain(0.25f);
    EXPECT_NEAR(Meters::gainAt(in.getReadPointer(0), out.getReadPointer(0), 44100, 1000.0, 44100.0), 0.25, 1e-6);
    // 20 log10(0.25) is -12.04.
    EXPECT_NEAR(Meters::gainInDecibelsAt(in.getReadPointer(0), out.getReadPointer(0), 44100, 1000.0, 44100.0), -12.04,
                0.01);

    // A sweep covers the band: its energy at a middle frequency is far above that of a 1 kHz sine there.
    juce::AudioBuffer<float> sweep(1, 44100);
    Signals::sweep(sweep, 20.0, 20000.0, 44100.0);
    // Whole cycles of 1 kHz leave next to nothing at 5 kHz in the reference, so the ratio is large
    // for any signal with real energy there.
    EXPECT_GT(Meters::gainAt(in.getReadPointer(0), sweep.getReadPointer(0), 44100, 5000.0, 44100.0), 10.0);

    // The impulse overwrites the scaled sine still in out, so the peak can only come from sample
    // 7.
    Signals::impulse(out, 7, 0.8f);
    EXPECT_EQ(Meters::peak(out), 0.8f);
    EXPECT_EQ(out.getSample(0, 7), 0.8f);

    juce::AudioBuffer<float> a(2, 64), b(2, 64);
    Signals::whiteNoise(a, 5);
    Signals::whiteNoise(b, 5);
    EXPECT_EQ(Meters::rms(a), Meters::rms(b)) << "the same seed gives the same noise";
    EXPECT_LE(Meters::peak(a), 1.0f);
}

TEST(TestSupport, QuadratureSpeedReadsThePairsPhaseWhateverItsGain)
{
    // 1 kHz at speeds 1.0, then -0.5 (the pair turning backwards), at a gain that changes halfway.
    constexpr double rate = 48000.0;
    std::vector<float> left, right;
    double phase = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        const double speed = i < 4800 ? 1.0 : -0.5;
        // The gain falls 16 to 1 at sample 2400, inside the forward half and well away from the
        // turn at 4800, so the two changes are tested apart.
        const float gain = i < 2400 ? 0.8f : 0.05f;
        left.push_back(gain * static_cast<float>(std::sin(phase)));
        right.push_back(gain * static_cast<float>(std::cos(phase)));
        // Phase is accumulated, not computed from i, so it stays continuous when the speed changes
        // sign.
        phase += juce::MathConstants<double>::twoPi * 1000.0 * speed / rate;
    }

    const auto speeds = Meters::quadratureSpeed(left.data(), right.data(), 9600, rate, 1000.0);
    // One period is 48 samples, so 9600 samples hold 200 periods and the readings are one fewer;
    // the turn at sample 4800 is where period 100 begins.
    ASSERT_EQ(speeds.size(), 199u);
    for (size_t w = 0; w < speeds.size(); ++w)
        EXPECT_NEAR(speeds[w], w < 100 ? 1.0 : -0.5, 1e-4) << w;
}

TEST(TestSupport, HealthCountsNonFiniteAndSubnormalSamples)
{
    juce::AudioBuffer<float> buffer(2, 8);
    // A new AudioBuffer's samples are not initialised, and leftovers could add to the counts
    // below.
    buffer.clear();
    buffer.setSample(0, 1, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 2, -std::numeric_limits<float>::infinity());
    buffer.setSample(1, 3, std::numeric_limits<float>::denorm_min());
    buffer.setSample(0, 4, std::numeric_limits<float>::min()); // smallest normal: clean
    const auto h = Meters::health(buffer);
    EXPECT_EQ(h.nans, 1);
    EXPECT_EQ(h.infinities, 1);
    EXPECT_EQ(h.subnormals, 1);
    EXPECT_FALSE(h.allClean());
}

TEST(TestSupport, FixtureDrivesTheProcessorInProcess)
{
    // Declared before the fixture, so it is destroyed after the fixture that was built on it.
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    ProcessorFixture fixture(*processor);
    fixture.getPlayHead().bpm = 60.0;
    ASSERT_TRUE(fixture.prepare(48000.0, 480));
    EXPECT_FALSE(fixture.prepare(48000.0, 480, 2, 7)) << "seven output channels are refused";
    // Prepared again after the refusal, so that the blocks below run on an accepted layout.
    ASSERT_TRUE(fixture.prepare(48000.0, 480));

    int inspected = 0;
    Meters::SampleHealth health;
    // The block index is the seed, so blocks differ from one another yet repeat on each run.
    fixture.processBlocks(
        100, [](juce::AudioBuffer<float>& block, int index) { Signals::whiteNoise(block, index); },
        [&](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int index) {
            // The counter proves that blocks arrive in order with none left out or repeated.
            EXPECT_EQ(index, inspected++);
            EXPECT_EQ(block.getNumSamples(), 480);
            health += Meters::health(block);
        });
    EXPECT_EQ(inspected, 100);
    EXPECT_TRUE(health.allClean());
    // 100 blocks of 480 are 48000 samples, one second at this rate; at 60 bpm that is one quarter
    // note, hence the position of 1.0.
    EXPECT_EQ(fixture.getPlayHead().timeInSamples, 48000);
    EXPECT_DOUBLE_EQ(fixture.getPlayHead().ppqPosition(), 1.0);
    const auto position = fixture.getPlayHead().getPosition();
    // Asserted, not expected, because the position is dereferenced next.
    ASSERT_TRUE(position.hasValue());
    EXPECT_EQ(*position->getBpm(), 60.0);
}

// Under CI the skips that mean the X server was missing or unsuitable fail; the others are only listed.
TEST(TestSupport, SkipsForWantOfADisplayAreToldApartFromTheOthers)
{
    // Each reason holds one of the matched words in some letter case, as "no DISPLAY" does.
    for (const auto* reason : { "no display", "needs a display at scale 1", "cannot open display :7", "no DISPLAY",
                                "the X server has no XTest extension", "libXtst.so.6 is not installed",
                                "the X server gives no keyboard focus", "another window took the keyboard focus",
                                "desktop scale is not 1", "the page is driven through its window" })
        EXPECT_TRUE(SkipLog::isForWantOfADisplay(reason)) << reason;

    // "is not installed" stands in both lists, so the name of the library has to decide, not the
    // phrase.
    for (const auto* reason :
         { "openssl is not installed", "port 40000 is in use", "8080 and 8081 are not both free on this machine",
           "the library folder stays writable on this machine",
           "the sanitizer owns malloc, so only operator new is counted" })
        EXPECT_FALSE(SkipLog::isForWantOfADisplay(reason)) << reason;
}
