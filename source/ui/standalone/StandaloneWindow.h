#pragma once

#include "ui/standalone/StandaloneHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class StandaloneContent;

// The stand-alone program's window: the holder's processor with its editor, and in the title bar the
// "Options" menu (audio settings, saving and loading the processor's state, its default state). The window
// keeps its place between runs in the program's settings. Message thread.
class StandaloneWindow : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    enum MenuItems
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetItem
    };

    // settings: as the holder's, and the window's place; not owned, may be null.
    StandaloneWindow(const juce::String& title, juce::PropertySet* settings,
                     const StandaloneHolder::DeviceTypes& addDeviceTypes = {});
    ~StandaloneWindow() override;

    StandaloneHolder& getHolder() noexcept { return *holder; }
    StandaloneContent* getContent() const;

    // Saves the processor's state, then quits the application; tests replace what follows the save.
    void closeButtonPressed() override;
    std::function<void()> onClose = [] { juce::JUCEApplicationBase::quit(); };

    void handleMenuResult(int result);
    void resized() override;

    // The window draws its own title bar, so JUCE takes it for undecorated and asks the X server for its
    // own position with each resize; a window manager that frames it anyway and names no frame extents
    // puts the frame there, and the window stands a title bar lower after every resize (a toolbar action
    // that grows the frame). The first move that a resize of ours brings about within settleMs is taken
    // back once; moves by the user stay where they go.
    static constexpr int settleMs = 2000;
    static constexpr int largestFrameOffset = 64;
    void childBoundsChanged(juce::Component* child) override;
    void moved() override;

private:
    void buttonClicked(juce::Button*) override;
    void updateContent();
    juce::Rectangle<int> initialBounds() const;

    juce::PropertySet* const settings;
    juce::TextButton optionsButton { "Options" };
    std::unique_ptr<StandaloneHolder> holder;
    juce::Point<int> heldAt;
    juce::uint32 holdUntilMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};
