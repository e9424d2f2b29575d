#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/rack/PluginRow.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

// The full-size panel of one slot in a row of controls. Empty, it shows a large load button that opens the
// plug-in menu. Loaded, it shows a built-in effect's own panel or, for another maker's plug-in (or a built-in
// without a panel), a grid of knobs on the slot's parameters; along the top the slot's preset selector with
// save and browse buttons, the button that opens the plug-in's window and the load button, now the unload
// switch; at the right edge the slot's level meter. Rows that show a built-in's panel are kept in a
// process-wide list, so that an instance about to be deleted is taken out of them first. Message thread.
class EffectRowUI : public PluginRow, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    static constexpr int expandedRowWidth = 250;
    static constexpr int automationWidth = 250;
    static constexpr int maxPanelRowWidth = 450;
    // Narrower than this the row is folded: no buttons, no knobs.
    static constexpr int minOpenWidth = 51;
    // From this width on the preset selector with its save and browse buttons fits along the top.
    static constexpr int presetsWidth = 141;

    explicit EffectRowUI(PluginReferencer* slot);
    ~EffectRowUI() override;

    // For every row of the list, last to first, whose slot's loaded instance is this one: the slot unloads it,
    // the row lets go of the effect's panel, its load button goes off and it refreshes. Nothing for null.
    static void clearEffectRowsFor(juce::AudioPluginInstance* instance);
    static int getNumRowsWithPanels();

    void refreshUI() override;
    void unloadEffect();

    juce::String getTooltip() override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox*) override {}

    juce::Component* getEffectPanel() const noexcept { return effectPanel.get(); }
    AudioLevelIndicator& getMeter() noexcept { return meter; }
    PresetsComboBox& getPresets() noexcept { return presets; }
    QV_Slider& getMixSlider() noexcept { return mixSlider; }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }
    juce::DrawableButton& getViewButton() noexcept { return viewButton; }
    juce::DrawableButton& getAutomationButton() noexcept { return automationButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    const juce::OwnedArray<QV_Slider>& getKnobs() const noexcept { return knobs; }

    // The menu the empty row's load button opens: the effect selector's.
    juce::PopupMenu getEffectMenu() const;

private:
    static juce::Array<EffectRowUI*>& rowsWithPanels();

    void setUpButtons();
    void bindToEffect();
    void takePanel(juce::Component* panel, juce::AudioPluginInstance* owner);
    void dropPanel();
    void layOutLoaded(int w);
    // False when a hosted plug-in has no parameters: the layout ends there.
    bool layOutKnobs(int w, int h);
    void hideKnobs(int from = 0);
    // Whether the slot holds a plug-in that is not on its way out.
    bool showsLoaded() const;
    void showEffectMenu();
    void openPresetWindow(bool saving);

    std::unique_ptr<juce::Component> effectPanel;
    juce::AudioPluginInstance* panelOwner = nullptr; // compared only: the instance the panel was made by
    // Compared only: an instance whose removal was announced, which the row shows as gone until its slot's
    // change message arrives.
    juce::AudioPluginInstance* leavingInstance = nullptr;
    AudioLevelIndicator meter { nullptr, "name" };
    PresetsComboBox presets;
    QV_Slider mixSlider;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted };
    juce::DrawableButton automationButton { "automation", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::OwnedArray<QV_Slider> knobs;
    juce::SharedResourcePointer<MySharedData> sharedData;
    // Held while the meter reads it: a slot's effect can be replaced before the row's refresh runs.
    PluginEffect::Ptr meteredEffect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectRowUI)
};
