#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "framework/params/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"

#include <memory>

// The base of the panels lined up in a row of controls (the chain's control-panel container, the slot rows,
// the pad panels): a rounded, named panel that folds to a 20-pixel strip and unfolds again when clicked in a
// CollapsingRowUI, with an optional enable button and a resize corner. It knows its chain through an effects
// reference of its own, which holds the chain weakly. Message thread.
class DynamicControl : public ColorShiftingComponent,
                       public juce::ChangeBroadcaster,
                       public juce::TooltipClient,
                       public juce::KeyListener
{
public:
    static constexpr int collapsedWidth = 20;
    static constexpr int animationMs = 100;
    // A press that travels this far is a drag, not a click.
    static constexpr int clickTravel = 15;
    static constexpr int minExpandedSize = 50;

    // A panel without a chain (the slot rows, the pad panels).
    explicit DynamicControl(juce::String name);
    // A panel of a chain; the chain is held weakly.
    DynamicControl(juce::String name, EffectsHost* host);
    ~DynamicControl() override;

    juce::String getTooltip() override;
    // The chain of the effects reference; null without one or once it is gone.
    virtual EffectsHost* getEffectsHost();
    // The delete key and backspace from the panel itself take it out of its CollapsingRowUI. Returns false.
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    void addEnableButton(MidiParam* param);
    void setAlwaysEnabled();
    QV_Button* getEnableButton() const noexcept { return enableButton.get(); }

    bool isInRow() const;
    bool isInColumn() const { return false; }

    int getExpandedWidth() const noexcept { return expandedWidth; }
    void setExpandedWidth(int width) noexcept { expandedWidth = width; }
    bool isCollapsed() const noexcept { return getWidth() == collapsedWidth; }

    EffectsReferencer* getEffectsReferencer() const noexcept { return reference.get(); }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }
    juce::ComponentBoundsConstrainer& getConstrainer() noexcept { return constrainer; }
    juce::ResizableCornerComponent& getResizeCorner() noexcept { return corner; }

    // What a narrow panel writes vertically: its name, or the reference's value text when it has none.
    juce::String getCollapsedTitle() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}

protected:
    static bool isDeleteKey(const juce::KeyPress& key);

private:
    // What both constructors set up: names, focus, mouse handling, size limits, the corner and colours.
    void setUp(const juce::String& name, int minWidth, int minHeight, int maxWidth, int maxHeight, float shiftLow,
               float shiftHigh);

    // Hears the presses on the panel's children, which the panel's own callbacks never see.
    struct ChildPresses : juce::MouseListener
    {
        explicit ChildPresses(DynamicControl& o) : owner(o) {}
        void mouseDown(const juce::MouseEvent& e) override;
        DynamicControl& owner;
    };

    void focusChain();
    void animateToWidth(int width);

    EffectsReferencer::Ptr reference;
    juce::ComponentAnimator animator;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent corner { this, &constrainer };
    std::unique_ptr<QV_Button> enableButton;
    ChildPresses childPresses { *this };
    int expandedWidth = 400;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DynamicControl)
};
