#pragma once

#include "framework/params/MidiParam.h"
#include "framework/params/ParamLinkableComponent.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/SharedKnobCache.h"

#include <array>
#include <functional>
#include <memory>

class MySharedData;

// The one continuous control of the interface: every knob, bar and fader is a QV_Slider bound to one
// parameter. It keeps no value of its own: it draws the parameter's normalised value and writes every user
// change back through MidiParam::updateValue inside a host gesture, so automation, MIDI learn, modulation
// and linked parameters all show on it. Its look follows its proportions (a knob when roughly square, a bar
// when at least twice as long as thick) unless told otherwise. The parameter is held weakly: once it is gone
// the control turns inert and draws its placeholder. Message thread.
class QV_Slider : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public ParamLinkableComponent,
                  public juce::SettableTooltipClient,
                  public juce::Timer,
                  public juce::Label::Listener,
                  public juce::AsyncUpdater
{
public:
    static constexpr int shapeFollowingStyle = 7; // juce::Slider::RotaryHorizontalVerticalDrag's number
    static constexpr int linearVerticalStyle = 1;
    static constexpr int historySize = 48;
    static constexpr int timerIntervalMs = 33;
    static constexpr int maxLayerImageSize = 120;
    static constexpr float arcStart = juce::MathConstants<float>::pi * 1.25f;
    static constexpr float arcSweep = juce::MathConstants<float>::pi * 1.5f;

    // Results of the parameter menu that the control carries out itself.
    enum MenuResults
    {
        linkViewerResult = 11,
        invertResult = 12,
        // No menu entry carries it: the parameter editor in its overlay.
        parameterEditorResult = 13,
        debugFlagResult = 1120
    };

    // One layer of the knob's artwork: 0 track, 1 body, 2 fixed highlight, 3 turning highlight.
    struct KnobLayer
    {
        KnobLayer();
        bool dirty = true;
        std::unique_ptr<juce::Drawable> svg;
        std::unique_ptr<juce::Drawable> drawable;
        juce::Image image;
        juce::Image tinted;
        int lastFrame = -1;
        juce::uint32 lastColour = 0xffffffff;
        juce::Path outline;
        int renderCount = 0; // renders since construction, so that a cached layer can be seen to stay cached
    };

    // Opens the modulation link viewer of a parameter at a screen point: the viewer's top centre
    // (Justification::centredTop) or its top-left corner (topLeft) goes there. Installed by the screens,
    // which find the plug-in of the editor frame around the control; unset, a Ctrl/Cmd-click and the
    // menus' link-viewer item do nothing.
    using LinkViewerOpener = std::function<void(juce::Component& control, MidiParam& param, juce::Point<int> target,
                                                juce::Justification anchor)>;
    static inline LinkViewerOpener openLinkViewer;

    explicit QV_Slider(MidiParam* param);
    ~QV_Slider() override;

    //==== Binding ====================================================================================
    void setMidiParam(MidiParam* param, bool rename);
    MidiParam* getMidiParam() const noexcept { return param.get(); }
    void referTo(ParameterValueObject* valueObject);
    // Takes the parameter's name and repaints, once the control is on a shown window (RefreshReadiness).
    void refreshUI();
    void refreshLabel();
    void hideLabels();
    NameAndValueLabel& getLabel() noexcept { return label; }
    const juce::String& getDisplayName() const noexcept { return displayName; }

    //==== Values =====================================================================================
    // A plain value, mapped linearly into the parameter's maximum range.
    void setValue(juce::var value, juce::NotificationType notification);
    void setSkewFactor(double skew);
    juce::String getCustomPrefix() const;
    juce::String getUnits() const;
    double valueToProportionOfLength(double value) const;
    // A 0..1 proportion of the travel as a plain value, through the parameter's normalisable range.
    double proportionOfLengthToValue(double proportion) const;
    // Sets the parameter from a normalised value and returns the plain value it took.
    double snapValue(double normalisedValue, juce::Slider::DragMode dragMode);
    // Flips whether the parameter runs the other way, and repaints.
    void toggleInverted();
    bool isButtonMode() const;
    float getDragStartValue() const noexcept { return dragStartValue; }
    // Applies the mouse position to the parameter (the drag rules).
    void updateValue(const juce::MouseEvent& e);

    //==== Public switches ============================================================================
    int style = shapeFollowingStyle;
    bool forceKnob = false;
    bool labelMode = false;
    bool alwaysRefreshName = false;
    bool inverted = false;

    //==== Component ==================================================================================
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void setVisible(bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void moved() override;
    void labelTextChanged(juce::Label*) override {}
    void editorHidden(juce::Label* l, juce::TextEditor& editor) override;
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    //==== What the painters and the timer keep (read by tests and review pictures) ===================
    const KnobLayer& getKnobLayer(int index) const { return knobLayers[(size_t) juce::jlimit(0, 3, index)]; }
    int getModHistoryCount() const noexcept { return modHistoryCount; }
    int getModTrailLength() const noexcept { return modTrailLength; }
    float getModTrailAlpha() const noexcept { return modTrailAlpha; }
    std::pair<float, float> getModTrailEntry(int i) const
    {
        const auto k = (size_t) juce::jlimit(0, historySize - 1, i);
        return { modTrailLow[k], modTrailHigh[k] };
    }
    juce::Colour getMainColour() const noexcept { return mainColour; }
    juce::Colour getMidColour() const noexcept { return midColour; }
    float getKnobAngle() const noexcept { return knobAngle; }

private:
    //==== Painting (QV_SliderPaint.cpp, QV_SliderKnob.cpp) =============================================
    void paint_button(juce::Graphics& g, float v);
    void paint_bar_horizontal(juce::Graphics& g, float v, float d, float m, float length, float thickness);
    void paint_bar_vertical(juce::Graphics& g, float v, float d, float m);
    void paint_linear(juce::Graphics& g, float d);
    void paint_rotary(juce::Graphics& g, float v, float d, float m);
    void paint_rotary_SVG(juce::Graphics& g, float v, float d, float m);
    void paint_render_layer(int index, juce::Colour colour, juce::Rectangle<float> area, float angle);
    void paintLinkOverlay(juce::Graphics& g, bool hover);
    void paintTrailSpans(const std::function<void(float low, float high, float alpha)>& span, float alphaScale);
    void refreshSVGs(bool force);
    void markLayersDirty(bool all);
    juce::Colour paletteColour(int id) const;
    juce::Colour topMasterColour() const;
    juce::Colour modulationColour() const;
    // The parameter with its value object, or null: every operation checks both first.
    MidiParam* boundParam() const;

    void showValueNamesMenu();
    void copyColoursToLabel();

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::SharedResourcePointer<SharedKnobCache> knobCache;
    bool labelVisible = true;

    std::array<KnobLayer, 4> knobLayers;
    float knobAngle = 0.0f;
    float lastScreenX = 0.0f, lastScreenY = 0.0f;
    juce::Path valueArcPath;
    std::array<float, 4> valueArcKey { -1.0f, 0.0f, 0.0f, 0.0f };
    std::array<float, historySize> modHistoryHigh {}, modHistoryLow {};
    int modHistoryCount = 0;
    std::array<float, historySize> modTrailHigh {}, modTrailLow {};
    int modTrailLength = 0;
    float modTrailAlpha = 0.0f;
    int lastLayer3Frame = -1;
    float lastPaintedValue = -1.0f;     // host automation sends no change message: the timer compares with it
    float lastPaintedModulation = 0.0f; // and modulation moves the drawn arcs without one
    juce::Colour unhoveredMain { 0 };   // the main colour before the hover brightening, compared on each paint

    juce::WeakReference<MidiParam> param;
    float dragStartValue = 0.0f;
    NameAndValueLabel label;
    juce::String displayName;
    juce::Colour darkColour { 0 }, midColour { 0 }, mainColour { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_Slider)
};

// Carries out a result of the slider's parameter menu on its parameter; nothing below 1 or without one.
void myMenuCallback(int result, QV_Slider* slider);
// Applies a choice (1 to N) of the value-names menu: number names set the value they spell, other names
// their place along the travel. Nothing for 0 (dismissed).
void enumMenuCallback(int result, QV_Slider* slider);
