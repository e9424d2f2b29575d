#pragma once

#include "sampler/player/SamplePlayer.h"
#include "support/ScriptedPlayHead.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/sampler/WaveformViewer.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// A sample player that records what the sampler screens ask of it: cache reads per channel, play calls,
// rate bends, releases and file loads (recorded only, so that nothing loads behind the test's back).
struct RecordingPlayer : SamplePlayer
{
    struct Play
    {
        int position;
        float gain;
        bool focus;
    };

    float getCachedRMS(int position, int windowSamples, int channel) override
    {
        ++rmsReads[(size_t) juce::jlimit(0, 2, channel + 1)];
        return SamplePlayer::getCachedRMS(position, windowSamples, channel);
    }
    void play(int position, float gain, bool focus) override
    {
        plays.push_back({ position, gain, focus });
        SamplePlayer::play(position, gain, focus);
    }
    void adjustFreqToGetTo(int target) override { bends.push_back(target); }
    void releaseSample() override
    {
        ++releases;
        SamplePlayer::releaseSample();
    }
    using SamplePlayer::loadAudio;
    void loadAudio(juce::File file) override { loads.push_back(file); }

    // Stands for a preset or state load in progress.
    bool isLoading() override { return loadingShown || SamplePlayer::isLoading(); }
    bool loadingShown = false;

    int reads(int channel) const { return rmsReads[(size_t) channel + 1]; }
    void forgetCalls()
    {
        rmsReads = {};
        plays.clear();
        bends.clear();
        releases = 0;
        loads.clear();
    }

    std::array<int, 3> rmsReads {};
    std::vector<Play> plays;
    std::vector<int> bends;
    int releases = 0;
    std::vector<juce::File> loads;
};

// One recording player prepared at 44.1 kHz and 256 samples, and a waveform view of it painted into images
// with the toolkit's readiness forced (no window, no vertical blank).
struct WaveformTest : ::testing::Test
{
    static constexpr double rate = 44100.0;
    static constexpr int block = 256;

    WaveformTest()
    {
        player.getSharedData().setInternalSampleRate((float) rate);
        head.playing = false;
        player.setPlayHead(&head);
        player.getSharedPlayHead().updateFromDAW(&head);
        player.prepareToPlay(rate, block);
    }

    static juce::AudioBuffer<float> sine(int length, float amplitude, float hz = 441.0f)
    {
        juce::AudioBuffer<float> b(2, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample(c, i,
                            amplitude * std::sin(juce::MathConstants<float>::twoPi * hz * (float) i / (float) rate));
        return b;
    }

    // A WAV of silence named as given, inside folder.
    static juce::File writeWav(const juce::File& folder, const juce::String& name, int length = 5000)
    {
        auto file = folder.getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> silence(2, length);
        silence.clear();
        writer->writeFromAudioSampleBuffer(silence, 0, length);
        return file;
    }

    void load(const juce::AudioBuffer<float>& audio)
    {
        player.getClip().setSampleRate((float) rate);
        player.getClip().setBuffer(audio);
    }

    void render(int blocks = 1)
    {
        juce::AudioBuffer<float> b(2, block);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            b.clear();
            player.processBlock_internal(b, midi);
        }
    }

    // A view of the player at a size, refreshed as a ready view would be.
    std::unique_ptr<WaveformViewer> makeView(int w = 400, int h = 100)
    {
        auto view = std::make_unique<WaveformViewer>(&player);
        view->setVisible(true);
        view->setSize(w, h);
        view->refreshUI();
        return view;
    }

    // Delivers the change messages and async updates posted so far.
    static void pump(int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    static juce::Image paintInto(juce::Component& c)
    {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(image);
        c.paintEntireComponent(g, false);
        return image;
    }

    // Only the view's own paint, without its children.
    static juce::Image paintOnly(WaveformViewer& view)
    {
        juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g(image);
        view.paint(g);
        return image;
    }

    RefreshReadiness::ScopedForce ready;
    TemporaryMakerFolders folders;
    ScriptedPlayHead head;
    RecordingPlayer player;
};
