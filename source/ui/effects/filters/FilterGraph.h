#pragma once

#include "ui/analysis/FFTGraphView.h"
#include "ui/toolkit/QV_ComboBox.h"
#include "ui/toolkit/QV_IconComboBox.h"
#include "ui/toolkit/XY_Graph.h"

#include <vector>

class SwerlinProcessor;

// The magnitude response of a swept filter as a filled curve over the live spectrum of its analyser, with
// a handle on the cutoff (horizontal) and the second filter slot (vertical), a character selector and a
// response-type selector. The frequency axis is mel-scaled for the curve, the grids, the handle and the
// pointer alike, whatever skew the linked frequency parameter has: a press at x sets the plain frequency
// drawn at x. The vertical axis is a level: a normalised value p stands for 48 p - 24 dB. The shown level
// range widens slowly after a short hold, so the axes do not jump with small response changes.
// Embedding editors may hide the info layer (infoButtonAllowed), turn the selector fades off (fadeCombos)
// and relink the axes before the first refreshUI. Message thread.
class FilterGraph : public XY_Graph, public juce::ChangeListener
{
public:
    static constexpr int minInfoSize = 150;

    explicit FilterGraph(SwerlinProcessor* p);
    ~FilterGraph() override;

    // Brings the selectors in line with the effect and repaints.
    void refreshUI();
    // Rebuilds the response-type list for the character in force and keeps the effect's type within it.
    void topologyChanged();
    void setFilter(SwerlinProcessor* p);
    SwerlinProcessor* getFilter() const noexcept { return processor; }

    //==== Axes ========================================================================================
    float pixelXToParam(float px) override;
    float paramToPixelX(float v) override;
    float pixelYToParam(float py) override;
    float paramToPixelY(float v) override;
    // The x of a frequency and the y of a level as the curve and the grids draw them.
    float frequencyToPixelX(float hz) const;
    float levelToPixelY(float db) const;

    // The level range the current response and handle ask for; the shown range (maxDb, minDb) follows it.
    struct LevelRange
    {
        float top = 24.0f, bottom = -24.0f;
    };
    LevelRange computeLevelRange() const;
    // The curve's points in the graph's coordinates, as last drawn.
    const std::vector<juce::Point<float>>& getCurvePoints() const noexcept { return curvePoints; }

    //==== Drawing and events ==========================================================================
    void refreshGraph() override;
    void describeGraph(FrameSignature& frame) override;
    void paintInfo(juce::Graphics& g) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    FFTGraphView spectrumView;
    juce::TextButton fftButton { "FFT" };
    QV_IconComboBox responseTypeBox { {} };
    QV_ComboBox topologyBox { "topology", nullptr };
    int cachedTopology = -1;
    bool fadeCombos = true;
    juce::ComponentAnimator animator;
    bool infoButtonAllowed = true;
    float maxDb = 24.0f, minDb = -24.0f;
    int holdCount = 10;

private:
    void fillTopologyBox();
    void onTopologyChosen();
    void onResponseTypeChosen();
    void onOptionsChanged(int type, int colour);
    void updateShowInfo();
    void followLevelRange(const LevelRange& computed);
    void drawCurve(juce::Graphics& g, float width, float height);
    int characterInForce() const;
    float levelSpan() const noexcept;

    SwerlinProcessor* processor = nullptr;
    std::vector<juce::Point<float>> curvePoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilterGraph)
};
