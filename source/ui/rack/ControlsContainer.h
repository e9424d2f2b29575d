#pragma once

#include "ui/rack/DynamicControl.h"

#include <memory>

// The panel that stands for a chain's control panels: the names the chain offers as a column of buttons, and,
// once one is pressed, that panel shown inside in place of the list. Its name (and component ID) is the list
// entry it shows, or "Control" while the list shows: the chain stores it to bring the same panel back.
// Message thread.
class ControlsContainer : public DynamicControl,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::AsyncUpdater
{
public:
    static constexpr int listWidth = 120;
    static constexpr int listHeight = 150;
    static constexpr int buttonWidth = 70;

    // The list form, on the chain's list of controls.
    explicit ControlsContainer(EffectsHost* host);
    // A container without a chain that shows the control at once; takes ownership.
    explicit ControlsContainer(juce::Component* control);
    ~ControlsContainer() override;

    // Shows the control and takes its name; ownership passes to the container. Null does nothing.
    void setControlToView(juce::Component* control);
    // The chain's control of that name: an entry of another case only leaves the view as it is, a name the
    // list does not hold returns to the list.
    void setControlToView(const juce::String& name);
    // The chain's control for a list index, named after that entry; nothing when the chain makes none.
    void setControlToView(int index);
    void clearUI();

    juce::Component* getShownControl() const noexcept { return shown.get(); }
    juce::TextButton* getSelectorButton(int index) const { return selectors[index]; }
    int getNumSelectorButtons() const noexcept { return selectors.size(); }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }

    juce::String getTooltip() override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override { resized(); }

private:
    void setUpCommon();
    void show(juce::Component* control, const juce::String& entryName);
    void layOutList();

    juce::OwnedArray<juce::TextButton> selectors;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Component> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlsContainer)
};
