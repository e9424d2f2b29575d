#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

#include <vector>

class LumetraAP;
class MySharedData;

// The Lumetra history strip: the input and output levels as two filled traces and the gain change as a
// third trace in a strip at the top, one pixel column per history point the processor reports, the newest
// at the right edge. It runs only while the host plays and freezes while the mouse is held on it. The "i"
// button switches the information layer (read-out under the mouse, guide lines, labels and the draggable
// separator between the gain strip and the level area); the zoom button sets how often the processor takes
// a history point. Message thread; the queues it drains are filled by the audio thread.
class HistoryGraph : public SyncRepaintComponent
{
public:
    // Dragging sideways or up and down sets the processor's history rate; the magnifier grows with it.
    class ZoomButton : public juce::Component
    {
    public:
        explicit ZoomButton(LumetraAP* processor);
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

    private:
        LumetraAP* processor;
        float zoomAtPress = 600.0f;
    };

    static constexpr float minLevel = -60.0f;
    static constexpr float defaultSeparator = 0.15f;
    static constexpr float minSeparator = 0.1f, maxSeparator = 0.7f;
    static constexpr float minZoom = 20.0f, maxZoom = 2000.0f;

    explicit HistoryGraph(LumetraAP* processor);
    ~HistoryGraph() override;

    void refreshGraph();
    void paintInfo(juce::Graphics& g);

    //==== Mappings (the view's size) ==================================================================
    float levelToY(float db) const noexcept;
    float gainToY(float db) const noexcept;
    float getSeparator() const noexcept { return separator; }
    void setSeparator(float proportion);
    // The level area the curve editor is laid over: its top (0 dB) and its span down to -60 dB.
    float getLevelTop() const noexcept;
    float getLevelSpan() const noexcept;

    //==== What the view holds (tests) ==================================================================
    int getHistoryLength() const noexcept { return historyLength; }
    int getWritePosition() const noexcept { return writePosition; }
    void setWritePosition(int position) noexcept { writePosition = position; }
    // The ring values at an index; 0 outside the rings.
    float inputAt(int index) const noexcept { return ringValue(inRing, index); }
    float outputAt(int index) const noexcept { return ringValue(outRing, index); }
    float gainAt(int index) const noexcept { return ringValue(gainRing, index); }
    // The ring index of the newest column.
    int newestIndex() const noexcept;
    float getBandPosition() const noexcept { return bandPosition; }
    bool isFrozen() const;
    juce::TextButton& getInfoButton() noexcept { return infoButton; }
    ZoomButton& getZoomButton() noexcept { return zoomButton; }
    const juce::Image& getHistoryImage() const noexcept { return history; }
    // The read-outs the information layer drew last ("IN ...", "OUT ...", "GR ..."); empty when none.
    const juce::StringArray& getReadouts() const noexcept { return readouts; }

    //==== Component ===================================================================================
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent&) override { separatorDrag = false; }
    void lookAndFeelChanged() override { fullRedraw = true; }
    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    static float ringValue(const juce::Array<float>& ring, int index) noexcept;
    bool isHostPlaying() const;
    bool inSeparatorZone(juce::Point<int> p) const;
    void updateBandPosition();
    void drawColumns(int columns);
    void paintReadout(juce::Graphics& g, int mouseX);
    void paintGuides(juce::Graphics& g);

    juce::SharedResourcePointer<MySharedData> sharedData;
    LumetraAP* processor;
    juce::Image history { juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType() };
    juce::Array<float> inRing, outRing, gainRing;
    int historyLength = 500;
    int writePosition = 0;
    float lastInY = 100.0f, lastOutY = 100.0f, lastGainY = 100.0f;
    bool fullRedraw = true;
    float separator = defaultSeparator;
    bool separatorDrag = false;
    float bandLevelDb = -60.0f;
    float bandPosition = 0.72f;
    juce::StringArray readouts;
    // Where the last mouse event over the view was (the pointer of the event, not of the desktop).
    juce::Point<int> mousePosition;
    bool mouseInside = false;
    std::vector<float> scratch;
    ZoomButton zoomButton;
    juce::TextButton infoButton { "i", "info" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HistoryGraph)
};
