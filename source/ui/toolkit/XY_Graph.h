#pragma once

#include "framework/params/MidiParam.h"
#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <array>

class MySharedData;

// The base of the animated two-dimensional views (scopes, wave and filter graphs, effect pads). A subclass
// draws each frame into one of two off-screen images; a child canvas repaints on the vertical blank and
// shows them with the edge fade, and while the plug-in is switched off it freezes on the first image. The
// mouse drives two parameters (horizontal and vertical), whose positions and modulation trail are drawn on
// top. Images are capped at 1280 x 720 and drawn scaled. Parameters are held weakly: one that goes simply
// stops being drawn and controlled. Message thread.
class XY_Graph : public ColorShiftingComponent
{
public:
    static constexpr int maxImageWidth = 1280, maxImageHeight = 720;
    static constexpr int minRescaleWidth = 41, minRescaleHeight = 11;
    static constexpr int trailLength = 48;

    // Repaints on the vertical blank and draws the owner's frames; takes no clicks (the graph does).
    class GraphCanvas : public SyncRepaintComponent
    {
    public:
        explicit GraphCanvas(XY_Graph& owner);
        void paint(juce::Graphics& g) override;
        void refreshCanvas() { repaint(); }

    protected:
        void describeFrame(FrameSignature& frame) override;

    private:
        XY_Graph& owner;
        JUCE_DECLARE_NON_COPYABLE(GraphCanvas)
    };

    // What the indicators would draw: the base dot, the modulated position and the link between them.
    struct Indicators
    {
        juce::Point<float> base, modulated;
        float distance = 0.0f, k = 0.0f;
        bool linkLine = false, modulatedDot = false, baseDot = false;
        juce::Colour linkColour;
    };

    XY_Graph(InternalPlugin* plugin, int xIndex, int yIndex);
    ~XY_Graph() override;

    void linkXY(MidiParam* x, MidiParam* y);
    void linkXY(InternalPlugin* plugin, int xIndex, int yIndex);
    MidiParam* getParamX() const noexcept { return paramX.get(); }
    MidiParam* getParamY() const noexcept { return paramY.get(); }

    virtual void refreshGraph() = 0;
    // What the next frame drawn by refreshGraph would show; the canvas repaints only while it changes. The
    // default cannot tell: such a graph is drawn at every opportunity.
    virtual void describeGraph(FrameSignature& frame) { frame.changesEveryFrame(); }
    virtual bool isGraphEnabled();
    virtual void paintInfo(juce::Graphics&) {}
    virtual float pixelXToParam(float px);
    virtual float pixelYToParam(float py);
    virtual float paramToPixelX(float v);
    virtual float paramToPixelY(float v);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void paint_XY_Indicators(juce::Graphics& g);
    // What the indicators and their trail would draw.
    void describeIndicators(FrameSignature& frame);
    // The base dot, modulated position and link; nullopt unless both parameters are bound.
    std::optional<Indicators> computeIndicators();
    // Calls f(point, i, k) for each trail entry drawn, oldest first.
    void forEachTrailPoint(const std::function<void(juce::Point<float>, int, int)>& f);

    juce::Image& getImage(int index) { return images[(size_t) juce::jlimit(0, 1, index)]; }
    // The image the canvas shows, and the one the next frame is drawn into.
    juce::Image& getShownImage() { return images[showSecond ? 1 : 0]; }
    juce::Image& getDrawingImage() { return images[showSecond ? 0 : 1]; }
    bool isShowingSecond() const noexcept { return showSecond; }
    bool hasDrawnOnce() const noexcept { return drawnOnce; }
    GraphCanvas& getCanvas() noexcept { return *canvas; }
    juce::TextButton& getInfoButton() noexcept { return infoButton; }
    float getFps() const noexcept { return fps; }

    bool showIndicators = true;
    bool showInfo = true;

protected:
    // What a press (with gestures) or a drag (without) sets: the two bound parameters from the position.
    void setFromMouse(const juce::MouseEvent& e, bool startGestures);
    void endGestures();

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::WeakReference<InternalPlugin> plugin;
    juce::Time lastPaintTime;
    float fps = 0.0f;
    juce::WeakReference<MidiParam> paramX, paramY;
    std::array<juce::Image, 2> images;
    bool showSecond = false;
    bool drawnOnce = false;
    juce::TextButton infoButton { "i" };

private:
    friend class GraphCanvas;
    void bindByIndex(InternalPlugin* p, int xIndex, int yIndex);

    std::unique_ptr<GraphCanvas> canvas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XY_Graph)
};
