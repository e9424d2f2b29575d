#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class CompressorProcessor;
class MySharedData;

// The compressor's scrolling history: input and output level over the lower level area, gain reduction in
// the strip above it, one pixel column per value the compressor publishes (its history rate). The drawn
// curves live in one image that scrolls by the columns that arrived, so a frame draws only those. It
// scrolls only while the host plays and the mouse is up; then the read-outs follow the mouse. The threshold
// line and the strip's lower border can be dragged, and the zoom button changes the history rate.
// Settings "infoEnabled" and "graph_separator_prop" are read when built and written when destroyed.
// Message thread.
class CompHistGraph : public SyncRepaintComponent
{
public:
    // Drag up or right to show more history per second, down or left for less.
    class ZoomButton : public juce::Component
    {
    public:
        explicit ZoomButton(CompressorProcessor* c);
        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;

    private:
        CompressorProcessor* compressor;
        float dragStartRate = 0.0f;
    };

    static constexpr float minSeparator = 0.1f, maxSeparator = 0.7f;
    static constexpr float minHistoryRate = 20.0f, maxHistoryRate = 2000.0f;

    explicit CompHistGraph(CompressorProcessor* c);
    ~CompHistGraph() override;

    void triggerRefresh() { needsFullRedraw = true; }

    //==== Scales ======================================================================================
    float get_Y_for_dB(float dB) const;
    float get_dB_for_Y(int y) const;
    float get_Y_for_GR(float gr) const;
    float getThresholdY() const;
    // The reduction at the strip's bottom (negative) and the deepest reduction the grid labels.
    float getFullScaleReduction() const;
    float getGridReduction() const;

    void refreshGraph();
    void paint(juce::Graphics& g) override;
    void paintInfo(juce::Graphics& g);
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override { needsFullRedraw = true; }

    //==== Read by the editor and tests ================================================================
    ZoomButton& getZoomButton() noexcept { return zoomButton; }
    juce::TextButton& getInfoButton() noexcept { return infoButton; }
    float getSeparatorProportion() const noexcept { return separatorProportion; }
    int getHistoryLength() const noexcept { return historyLength; }
    int getWritePos() const noexcept { return writePos; }
    // The y of the newest column of each curve.
    float getLastInputY() const noexcept { return lastInputY; }
    float getLastOutputY() const noexcept { return lastOutputY; }
    float getLastGrY() const noexcept { return lastGrY; }
    bool isLive() const;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    struct Scale
    {
        float top, span;
    };
    Scale levelScale() const;
    float thresholdDb() const;
    float gainFor(float dB) const;
    void drawNewColumns(int n);
    void shadeLevelArea(juce::Graphics& g);
    void paintGlare(juce::Graphics& g);
    void paintReadouts(juce::Graphics& g);
    void paintGrids(juce::Graphics& g);
    juce::Colour colour(int id) const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    CompressorProcessor* compressor;
    juce::Image historyImage;
    juce::Array<float> inputHistory, outputHistory, grHistory;
    int historyLength = 500;
    int writePos = 0;
    float lastInputY = 100.0f, lastOutputY = 100.0f, lastGrY = 100.0f;
    bool needsFullRedraw = true;
    float minDB = -60.0f;
    float thresholdDragStart = -1.0f;
    float separatorProportion = 0.33f;
    bool draggingSeparator = false;
    bool mouseHeld = false;
    juce::Point<int> mousePosition { -1, -1 };
    ZoomButton zoomButton;
    juce::TextButton infoButton { "i" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompHistGraph)
};
