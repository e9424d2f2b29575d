#pragma once

#include "ui/effects/dynamics/LumetraUI.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <vector>

// The strip across the top of the Lumetra panel: the spectrum of the effect's input as a band of colour
// whose brightness follows the level of each frequency region (one bin per 6 px, on the mel axis the
// crossover parameters use), guide lines, and the region between the two crossovers kept clear while the
// rest is darkened. Dragging an edge moves that crossover; dragging between them moves both (up draws
// them together, down spreads them). Message thread.
class LumetraUI::FFTBand : public SyncRepaintComponent
{
public:
    static constexpr int pixelsPerBin = 6;
    static constexpr float peakDecay = 0.66f;
    static constexpr float minGap = 0.01f;

    explicit FFTBand(LumetraAP* processor);
    ~FFTBand() override;

    void paint_line_at(juce::Graphics& g, float frequency, bool labelled);
    // A frequency's place across the band, 0..W.
    float frequencyToX(float hz) const noexcept;
    static juce::String labelFor(float hz);

    //==== What the band holds (tests) =================================================================
    int getNumBins() const noexcept { return (int) spectrum.size(); }
    const std::vector<float>& getPeaks() const noexcept { return peaks; }
    // The spectrum gradient of the last paint.
    const juce::ColourGradient& getSpectrumGradient() const noexcept { return spectrumGradient; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    enum class Grip
    {
        none,
        low,
        high,
        both
    };
    Grip gripAt(float x) const;
    void readSpectrum();
    void buildSpectrumGradient(float w);
    void paintCrossovers(juce::Graphics& g);

    std::vector<float> spectrum, peaks;
    LumetraAP* processor;
    float loAtPress = 0.0f, hiAtPress = 1.0f;
    Grip grip = Grip::none;
    bool gesturesOpen = false;
    juce::ColourGradient spectrumGradient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FFTBand)
};
