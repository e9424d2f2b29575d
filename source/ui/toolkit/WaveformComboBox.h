#pragma once

#include "modulation/oscillators/WaveGenerator.h"
#include "modulation/oscillators/WavetableManager.h"
#include "ui/toolkit/QV_IconComboBox.h"

#include <array>
#include <atomic>
#include <memory>

// The wave-type selector of an oscillator or LFO: six icons drawn from the generator itself, so they show
// the waves as its skew, overtone depth and tone offset shape them. When those settings change the icons
// are rendered again on one detached worker, which works on a copy of the settings; the result comes back
// through the message thread, and a worker that outlives its selector drops it. Message thread.
class WaveformComboBox : public QV_IconComboBox, private juce::Timer, private juce::ChangeListener
{
public:
    static constexpr int numWaves = 5;
    using WavePaths = std::array<juce::Path, numWaves>;

    explicit WaveformComboBox(juce::String name);
    ~WaveformComboBox() override;

    void setWaveGenerator(std::shared_ptr<WaveGenerator> generator);
    WaveGenerator* getWaveGenerator() const noexcept { return waveGenerator.get(); }

    void setSkew(float skew);
    void setPhase(float phase);
    void setStereo(bool on);
    void setHardSync(bool on);
    void setToneOffset(float semitones);

    // Renders the five waves here and now, at the given width (the selector's own when below 1).
    void redrawIcons(int width);
    // The six items from the latest waves: the five shapes and the noise icon.
    void swapIcons();

    const WavePaths& getWavePaths() const noexcept { return wavePaths; }
    bool isRendering() const noexcept { return rendering.load(std::memory_order_acquire); }
    int getRendersStarted() const noexcept { return rendersStarted; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    // One tick of the 33 ms timer (tests drive it).
    void timerCallback() override;

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void startRender();

    std::shared_ptr<WaveGenerator> waveGenerator;
    std::shared_ptr<WavetableManager> wavetableManager;
    float lastOvertoneDepth = 50.0f, lastSkew = 0.0f, lastToneOffset = 0.0f;
    WavePaths wavePaths;
    std::atomic<bool> rendering { false };
    int refreshCountdown = 0;
    int rendersStarted = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(WaveformComboBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveformComboBox)
};

// Renders one cycle of each of the five wave types into paths of width x height centred on y = 0 (positive
// samples upwards), from max(2 width, 64) samples. Any thread, for a generator no other thread changes.
void renderWaveformPaths(WaveGenerator* generator, int width, int height, WaveformComboBox::WavePaths& paths);

// An almost flat wave (bounds less than 0.1 high, not empty) gets a short upright stroke, so that fitting
// its icon to a box does not blow the flat line up into noise.
void markFlatWave(juce::Path& path);
