#pragma once

#include "framework/fx/PluginReferencer.h"
#include "framework/shared/MySharedData.h"
#include "ui/rack/EffectSelector.h"
#include "ui/rack/XY_EffectPad.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

// One slot of an effects chain in the rack: the selector naming its effect, the enable switch, up to four of
// the slot's parameters as sliders or two of them as a pad, and buttons that open the effect's window and a
// built-in effect's presets. Its layout follows its shape: a mini view when short, sliders when tall or
// wide, the pad when roughly square. A known plug-in dropped on it loads into the slot. Message thread.
class EffectPanel : public ColorShiftingComponent,
                    public juce::ChangeListener,
                    public juce::AsyncUpdater,
                    public juce::DragAndDropTarget
{
public:
    enum class View
    {
        none,
        mini,
        sliders,
        xy
    };

    static constexpr int maxSliders = 4;
    static constexpr int miniHeight = 99;

    explicit EffectPanel(juce::ReferenceCountedObjectPtr<PluginReferencer> slot);
    ~EffectPanel() override;

    // Shows another slot; the selector, buttons, pad and sliders stay bound to what they were built with.
    void setPluginReferencer(PluginReferencer* slot);
    PluginReferencer* getPluginReferencer() const noexcept { return slot.get(); }
    void refreshUI();
    bool hasEffect() const;

    // The view a size takes: mini up to 99 high, sliders for an aspect of at most 0.5 or at least 1.5, else
    // the pad; none without a slot.
    static View viewFor(int width, int height, bool hasSlot);
    View getView() const noexcept { return view; }

    EffectSelector& getSelector() noexcept { return selector; }
    QV_Button& getEnableButton() noexcept { return enableButton; }
    juce::DrawableButton& getViewButton() noexcept { return viewButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    XY_EffectPad& getPad() noexcept { return pad; }
    int getNumSliders() const noexcept { return sliders.size(); }
    QV_Slider* getSlider(int index) const { return sliders[index]; }

    // Opens the preset browser of a built-in effect; nothing for a hosted plug-in or an empty slot.
    void browsePresets();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override { repaint(); }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override { refreshUI(); }

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragMove(const SourceDetails&) override {}
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails& details) override;

private:
    std::unique_ptr<juce::PluginDescription> describedBy(const SourceDetails& details);
    void setDragActive(bool active);
    QV_Slider* sliderFor(int index);
    void setButtonsVisible(bool visible);
    void layOutMini();
    void layOutSliders();
    void layOutXY();

    PluginReferencer::Ptr slot;
    EffectSelector selector;
    juce::OwnedArray<QV_Slider> sliders;
    QV_Button enableButton;
    juce::DrawableButton viewButton { "viewPlugin", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::SharedResourcePointer<MySharedData> sharedData;
    XY_EffectPad pad;
    View view = View::none;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPanel)
};
