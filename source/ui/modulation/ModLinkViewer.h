#pragma once

#include "framework/params/MidiParam.h"
#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;
class ModSlider;
class QV_Slider;

// A small floating window of modulation links with one depth slider each. Parameter-centric, it lists
// every source that modulates one parameter and offers the object's sources to add; modulator-centric, it
// lists every parameter of one source beside that parameter's own control and offers the object's
// parameters. It deletes itself when it loses the keyboard focus, or fades out once the mouse has been
// away for more than three seconds. Message thread.
class ModLinkViewer : public ColorShiftingComponent, public juce::Timer, public juce::DeletedAtShutdown
{
public:
    static constexpr int tickMs = 100, idleTicksAllowed = 30, fadeMs = 333, deleteDelayMs = 350, grow = 7;
    static constexpr int columnWidth = 28, modColumnWidth = 42;

    ModLinkViewer(InternalPlugin* plugin, MidiParam* param);
    ModLinkViewer(InternalPlugin* plugin, AutoMod::Ptr source);
    ~ModLinkViewer() override;

    // Puts a new viewer on the desktop as a temporary window; it owns itself from then on.
    static ModLinkViewer* openFor(InternalPlugin* plugin, MidiParam& param, juce::Point<int> target,
                                  juce::Justification anchor);
    static ModLinkViewer* openFor(InternalPlugin* plugin, AutoMod::Ptr source, juce::Point<int> topLeft);
    // Makes the parameter controls' ctrl/cmd-click and menu item open the parameter-centric viewer.
    static void installOpener();

    void refreshUI();
    void showAddModMenu();
    void showAddParamMenu();
    // The add menus as shown, with what each item id stands for kept for their result handlers.
    juce::PopupMenu buildAddModMenu();
    juce::PopupMenu buildAddParamMenu();
    void addModMenuResult(int id);
    void addParamMenuResult(int id);

    bool isParamCentric() const { return param.get() != nullptr; }
    bool isClosing() const noexcept { return closing; }
    int getNumDepthSliders() const { return depthSliders.size(); }
    ModSlider* getDepthSlider(int index) const { return depthSliders[index]; }
    juce::DrawableButton* getIcon(int index) const { return icons[index]; }
    QV_Slider* getParamSlider(int index) const { return paramSliders[index]; }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }
    juce::Label& getTitle() noexcept { return title; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;
    void timerCallback() override;

private:
    void setUp(bool paramCentric);
    void clearRows();
    void buildParamCentric();
    void buildModCentric();
    void addDepthSlider(AutoMod::Ptr source, float depth);
    // The parameter a link of the parameter-centric form goes to: the master of the viewed one, if any.
    MidiParam* getTarget() const;
    void startClosing();
    void closeWhenFaded();
    void close();

    bool closing = false;
    int idleTicks = 0;
    InternalPlugin* plugin = nullptr;
    juce::WeakReference<MidiParam> param;
    AutoMod::Ptr source;
    juce::OwnedArray<ModSlider> depthSliders;
    juce::OwnedArray<juce::DrawableButton> icons;
    juce::OwnedArray<QV_Slider> paramSliders;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageFitted };
    juce::Label title;
    juce::ComponentDragger dragger;
    bool dragging = false;
    bool hadFocus = false;
    double closingStart = 0.0;

    // What the items of the last add menu stand for, by item id - 1.
    juce::ReferenceCountedArray<AutoMod> menuSources;
    juce::Array<juce::WeakReference<MidiParam>> menuParams;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ModLinkViewer)
    JUCE_DECLARE_NON_COPYABLE(ModLinkViewer)
};
