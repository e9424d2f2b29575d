#pragma once

#include "ui/analysis/FFTGraphView.h"
#include "ui/toolkit/XY_Graph.h"

#include <functional>
#include <vector>

class BalvaneEQAP;

// The parametric equaliser's frequency graph ("Magnitude"): the combined response over up to three live
// spectra (input, output, difference), one node per band in use with the band's own curve, and a frequency
// and level grid. A press on a node selects and moves the band, a drag keeps moving it, a double click on
// empty space takes the first free band into use there, and a right-click on a node opens the MIDI and
// modulation menus of its frequency and level parameters.
//
// Axes: x is the mel position of a plain frequency, whatever skew the band's frequency parameter has, so
// a press sets the frequency drawn under the pointer. y is a level between displayBottom and displayTop;
// a band's level parameter stands for 48 v - 24 dB through its normalised value v. The shown range widens
// at once and narrows slowly after a hold. Other editors (the compressor's side-chain equaliser) embed it
// as it is. Message thread; the views render on their own threads.
class ParaFreqGraph : public XY_Graph, public juce::ChangeBroadcaster
{
public:
    static constexpr float hitRadius = 16.0f;
    static constexpr int rangeHoldRedraws = 30;
    // The first and second sub-menus' item ids are raised by these.
    static constexpr int horizontalMenuBase = 10000, verticalMenuBase = 20000;
    // Menu items the raised ranges cannot carry (the parameter menu's own sub-menus) are numbered from here.
    static constexpr int mappedMenuBase = 1000000;

    explicit ParaFreqGraph(BalvaneEQAP* p);
    ~ParaFreqGraph() override;

    // Makes the band (or -1) the one being edited, and the effect's selected band.
    void setFocusedFilter(int band);
    int getFocusedFilter() const noexcept { return focusedFilter; }
    // Selects a band in the effect, taking it into use at 1 kHz when it is not; tells the effect's
    // listeners when the selection changed. Shared with the band selector.
    static void selectBand(BalvaneEQAP& eq, int band);

    //==== Axes ========================================================================================
    juce::Point<float> getFilterXY(int band, bool live);
    float getFilterY(int band) { return getFilterXY(band, false).y; }
    float getGainforY(float y) const;
    float levelToPixelY(float db) const;
    float frequencyToPixelX(float hz) const;
    float pixelXToParam(float x) override;
    float pixelYToParam(float y) override;
    // The normalised value of a band's frequency parameter that puts its plain frequency under x.
    static float frequencyValueAt(MidiParam& frequency, float positionOnAxis);

    //==== Drawing, events, options ====================================================================
    void refreshGraph() override;
    void describeGraph(FrameSignature& frame) override;
    void paintInfo(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // The band whose node lies within the hit radius of the point, or -1.
    int bandAt(juce::Point<float> p);
    // The right-click menu of the focused band's two parameters.
    juce::PopupMenu buildNodeMenu();
    static void FreqGraphMenuCallback(int result, ParaFreqGraph* graph);

    void onOptionsChanged(int type, int colour);
    // A stored option as the graph reads it: 0 .. 2.
    static int readOption(const juce::var& stored, int fallback);

    BalvaneEQAP* processor;
    int focusedFilter = 0;
    juce::TextButton fftButton { "fft", "info" };
    juce::Path responsePath;
    FFTGraphView::GraphOptions graphOptions;
    std::function<void()> onFocusChange;
    juce::Path scratchPath;
    FFTGraphView inputView, outputView, diffView;
    float displayTop = 24.0f, displayBottom = -24.0f;
    int rangeHold = rangeHoldRedraws;
    // The curves' transform as last drawn: dB curve coordinates to graph pixels.
    juce::AffineTransform curveTransform;

private:
    float span() const noexcept;
    void followLevelRange(float top, float bottom);
    juce::AffineTransform makeCurveTransform(const juce::Rectangle<float>& curveBounds) const;
    void drawBand(juce::Graphics& g, int band);
    void showNodeMenu();

    bool gesturesStarted = false;
    // What each mapped menu id stands for: the axis (0 horizontal, 1 vertical) and the parameter menu's id.
    std::vector<std::pair<int, int>> mappedMenuItems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParaFreqGraph)
};
