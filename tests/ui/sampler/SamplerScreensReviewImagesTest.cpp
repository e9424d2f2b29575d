/*
 * Puts players into the states empty, armed, one-shot, looping and recording, and renders the
 * pads, the transport panel and the cue panel to image files. The only check is that each file
 * exists; how the pictures look is left to whoever opens them.
 */
#include "support/ReviewImages.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/sampler/PadsContainer.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/sampler/WaveformTestKit.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
// A tone whose level swells and fades, so that the waveforms have a shape.
juce::AudioBuffer<float> swelling(int length)
{
    juce::AudioBuffer<float> b(2, length);
    for (int i = 0; i < length; ++i)
    {
        const float t = (float) i / (float) length;
        // The absolute sine gives five swells over the length, from 0.05 up to 0.65, the first
        // peak being at t = 0.1. The second channel runs one radian ahead, so the two differ.
        const float level = 0.05f + 0.6f * std::abs(std::sin(juce::MathConstants<float>::pi * 5.0f * t));
        for (int c = 0; c < 2; ++c)
            b.setSample(c, i, level * std::sin(0.05f * (float) i + (float) c));
    }
    return b;
}

void write(juce::Component& c, const juce::String& name)
{
    EXPECT_TRUE(ReviewImages::writeComponent(c, name).existsAsFile()) << name;
}
} // namespace

TEST_F(WaveformTest, ReviewImagesOfTheTransportPadsAndCuePanel)
{
    RecordingPlayer empty, armed, looping, recording;
    armed.setArmToRecord(true);
    looping.getClip().setSampleRate((float) rate);
    looping.getClip().setBuffer(swelling(88200));
    looping.setPlayMode(SamplePlayer::Loop);
    looping.setPlayState(SamplePlayer::Playing);
    // This recording stays open until the last line of the test, since both the pads and the
    // transport pictures show it.
    recording.recordNewClip();
    recording.setPlayState(SamplePlayer::Playing);

    load(swelling(100000));
    player.setPlayMode(SamplePlayer::OneShot);
    player.play(30000, 1.0f, false);
    render();

    PadsContainer pads({ &empty, &armed, &player, &looping, &recording }, 1);
    pads.setSize(300, 120);
    write(pads, "sampler-pads-empty-armed-shot-loop-recording");

    struct Shown
    {
        SamplePlayer* p;
        const char* name;
    };
    for (auto s : { Shown { &empty, "empty" }, Shown { &armed, "armed" }, Shown { &player, "shot-playing" },
                    Shown { &looping, "loop-playing" }, Shown { &recording, "recording" } })
    {
        SamplePlayerUI transport(s.p);
        transport.getWaveform().refreshUI();
        write(transport, juce::String("sampler-transport-") + s.name);
    }

    auto& cues = player.getCues();
    // Clears the cues already there, so that only the two set below appear.
    for (int i = 0; i < cues.getNumCues(); ++i)
        cues.clearCue(i);
    cues.setCuePoint(0, 0.2f);
    cues.setCuePoint(1, 0.5f);
    CueControlUI panel(&player);
    panel.setSize(400, 150);
    auto& wave = panel.getWaveform();
    wave.setVisible(true);
    wave.refreshUI();
    wave.RebuildPath();
    // Lands on the cue at 0.5 and selects it; the later press at 0.75 hits no cue.
    wave.mouseDown(ToolkitEvents::at(wave, { 0.5f * 400.0f, 30.0f }));
    write(panel, "sampler-cues-selected");
    wave.mouseDown(ToolkitEvents::at(wave, { 0.75f * 400.0f, 30.0f }));
    write(panel, "sampler-cues-pending");
    recording.stopRecording();
}
