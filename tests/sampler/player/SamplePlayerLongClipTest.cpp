// Minutes of a clip through the player: the place the renderer carries from block to block, and the one the
// load-time rate conversion carries from chunk to chunk, keep their fraction, so the pitch has no step at any
// block edge however far into the clip. A quadrature tone is read sample by sample: the angle of its pair is
// its place in the clip.
#include "sampler/player/SamplerTestKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double toneCycles = 0.02; // cycles per sample of the clip, or of the file

// sin on the left and cos on the right at `cycles` per sample; amplitude 0.5.
juce::AudioBuffer<float> quadrature(int length, double cycles)
{
    juce::AudioBuffer<float> b(2, length);
    for (int i = 0; i < length; ++i)
    {
        const double angle = juce::MathConstants<double>::twoPi * std::fmod(cycles * i, 1.0);
        b.setSample(0, i, (float) (0.5 * std::sin(angle)));
        b.setSample(1, i, (float) (0.5 * std::cos(angle)));
    }
    return b;
}

double wrapped(double cycles) { return cycles - std::round(cycles); }

// The output's angle against a phase that advances by exactly `cyclesPerOutput` each sample, for output
// samples [from, to): the largest distance in cycles after the constant offset (the readers' filters delay
// the tone), which the first outputs measured give.
class PhaseMeter
{
public:
    PhaseMeter(double cyclesPerOutputToUse, juce::int64 fromSample, juce::int64 toSample)
        : cyclesPerOutput(cyclesPerOutputToUse), from(fromSample), to(toSample)
    {}

    void add(const juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i, ++count)
        {
            if (count < from || count >= to)
                continue;
            const double angle = std::atan2((double) block.getSample(0, i), (double) block.getSample(1, i))
                                 / juce::MathConstants<double>::twoPi;
            const double error = wrapped(angle - std::fmod(cyclesPerOutput * (double) (count - from), 1.0) - offset);
            // The offset is the first output's, refined by the mean of the next ones.
            if (count - from < offsetSamples)
            {
                offset += count == from ? error : error / offsetSamples;
                continue;
            }
            if (std::abs(error) > worst)
            {
                worst = std::abs(error);
                worstAt = count;
            }
        }
    }

    juce::int64 samplesSeen() const noexcept { return count; }

    double worst = 0.0; // cycles
    juce::int64 worstAt = -1;

private:
    static constexpr int offsetSamples = 1024;
    const double cyclesPerOutput;
    const juce::int64 from, to;
    juce::int64 count = 0;
    double offset = 0.0;
};

struct DeckAtConstantSpeed : FakeDeck
{
    DeckAtConstantSpeed(float speed, int blockSize) { speeds.insertMultiple(0, speed, blockSize); }
};

constexpr juce::int64 settled = 4096; // past the start's fade-in and the readers' filters settling
constexpr int margin = 2048;          // samples kept from either end of the clip and its fades
} // namespace

// Four minutes at 44.1 kHz (past 2^23 samples, where a float keeps only half samples), forwards at 1.1
// (the readers' pre-filtering path) and backwards at -0.7 (the interpolating path), from end to end.
TEST_F(SamplerTest, LongClipKeepsItsPhaseAtEveryBlockEdge)
{
    const int length = (int) (240.0 * rate);
    load(quadrature(length, toneCycles));
    ASSERT_EQ((int) player.clipLength(), length);

    for (const float speed : { 1.1f, -0.7f })
    {
        SCOPED_TRACE(speed);
        DeckAtConstantSpeed deck(speed, block);
        player.linkToTurntable(&deck);
        const int start = speed > 0.0f ? 0 : length - 1;
        player.play(start, 1.0f, false);

        const auto outputs = (juce::int64)((double) (length - 1 - margin) / std::abs((double) speed));
        PhaseMeter meter(toneCycles * (double) speed, settled, outputs);
        while (meter.samplesSeen() < outputs)
            meter.add(render());

        const double reached = (double) start + (double) speed * (double) meter.samplesSeen();
        EXPECT_NEAR(player.getPlayPosition(), reached, 1.0e-6);
        EXPECT_LT(meter.worst, 0.001) << "cycles, at output " << meter.worstAt << " of " << outputs;
        player.stop(0);
        render();
    }
}

// A 48 kHz file in the clip of a 44.1 kHz host (its internal rate, 88.2 kHz), two minutes long: the
// conversion's chunks of 32768 samples meet seamlessly, and the clip plays at the file's own pitch.
TEST_F(SamplerTest, ConvertedFileKeepsItsPhaseAcrossTheConversionsChunks)
{
    constexpr double fileRate = 48000.0, clipRate = 88200.0;
    const auto file = folders.getRoot().getChildFile("quadrature48k.wav");
    {
        const auto audio = quadrature((int) (120.0 * fileRate), toneCycles);
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        ASSERT_TRUE(stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer(
            juce::WavAudioFormat().createWriterFor(stream.get(), fileRate, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release(); // the writer owns it
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
    }

    player.getSharedData().setInternalSampleRate((float) clipRate);
    player.prepareToPlay(clipRate, block);
    ASSERT_TRUE(player.getClip().loadFileToClip(file, true));
    const int length = (int) player.clipLength();
    ASSERT_EQ(length, (int) std::ceil(120.0 * clipRate));

    constexpr float speed = 1.1f;
    DeckAtConstantSpeed deck(speed, block);
    player.linkToTurntable(&deck);
    player.play(0, 1.0f, false);

    const auto outputs = (juce::int64)((double) (length - 1 - margin) / (double) speed);
    PhaseMeter meter(toneCycles * fileRate / clipRate * (double) speed, settled, outputs);
    while (meter.samplesSeen() < outputs)
        meter.add(render());
    EXPECT_LT(meter.worst, 0.001) << "cycles, at output " << meter.worstAt << " of " << outputs;
}
