#pragma once

#include "framework/util/LockFreeQueue.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <vector>

class CompressorProcessor;

// A compressor's static curve, output level against input level, both from 0 dB (right, top) down to -60 dB
// (left, bottom) on a scale compressed towards the loud end, under the live level pairs the compressor
// publishes: a trail of fading dots, a heat strip of recent input levels at the left edge and of output
// levels at the right, a marker on the newest pair with a bar for its gain change, and the threshold line.
// A press or drag sets Threshold from the height and Ratio from the width. The trail lives in two images
// that swap on every paint, so it costs no stored history of points; each paint drains the pairs that
// arrived since the last. Message thread.
class TransferCurve : public SyncRepaintComponent
{
public:
    static constexpr int ringSize = 512;
    static constexpr int heatBands = 60;

    explicit TransferCurve(CompressorProcessor* processor);
    ~TransferCurve() override;

    //==== Level scale =================================================================================
    float get_dB_for_prop(float p) const;
    float get_prop_for_db(float dB) const;
    float get_dB_for_X(float x) const;
    float get_X_for_db(float dB) const;
    float get_dB_for_Y(float y) const;
    float get_Y_for_db(float dB) const;

    void refreshCurve();

    void paint(juce::Graphics& g) override;
    virtual void paintInfo(juce::Graphics&) {}
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    //==== Read by the editors and tests ===============================================================
    const juce::Path& getCurvePath() const noexcept { return curvePath; }
    // The live marker's centre in pixels: the newest pair drawn so far.
    juce::Point<float> getMarkerPosition() const;
    // The opacity factor the newest dot of the last paint took (0 when no pair arrived).
    float getLastDotAlpha() const noexcept { return lastDotAlpha; }
    int getLevelReadIndex() const noexcept { return levelReadIndex; }
    const juce::Array<float>& getInputLevels() const noexcept { return inputLevels; }
    const juce::Array<float>& getOutputLevels() const noexcept { return outputLevels; }
    const juce::Array<float>& getInputHeat() const noexcept { return inputHeat; }
    const juce::Array<float>& getOutputHeat() const noexcept { return outputHeat; }
    int getPairsInLastPaint() const noexcept { return pairsInLastPaint; }

    float minDb = -60.0f;
    float dbSkew = 1.5f;

protected:
    // The dots and heat fade on every frame: the view stands still once no pair has come for as long as that
    // takes, and the curve and threshold have not moved.
    void describeFrame(FrameSignature& frame) override;

private:
    static constexpr int framesToFade = 64;

    // Moves exactly n values of a queue into a ring from levelReadIndex on; of more than the ring holds,
    // only the newest are kept.
    void readPairs(LockFreeQueue* in, LockFreeQueue* out, int n);
    void drawPairs(juce::Graphics& work, int n, float thresholdY, juce::Colour c5);
    void drawHeatStrips(juce::Graphics& work, juce::Colour c5);
    void drawMarker(juce::Graphics& g, juce::Colour c5) const;
    float paramDb(int index) const;

    CompressorProcessor* processor;
    juce::Image imageA, imageB;
    bool imageFlip = false;
    juce::Array<float> inputLevels, outputLevels;
    int levelReadIndex = 0;
    juce::Array<float> inputHeat, outputHeat;
    juce::ColourGradient inputHeatGradient, outputHeatGradient;
    juce::Path curvePath;

    // The newest pair as proportions: x of the input level, y of the output level. Until the first pair
    // arrives, silence in and out (the lower left corner).
    float markerX = 0.0f, markerY = 1.0f;
    float lastDotAlpha = 0.0f;
    int pairsInLastPaint = 0;
    int framesPainted = 0, framesWithoutPairs = framesToFade;
    std::vector<float> discard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransferCurve)
};
