#pragma once

#include "ui/standalone/StandaloneHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class StandaloneContent;

// The stand-alone program's window: the holder's processor with its editor, and in the title bar the
// "Options" menu (audio settings, saving and loading the processor's state, its default state). The window
// keeps its place between runs in the program's settings. Message thread.
class StandaloneWindow : public juce::DocumentWindow, private juce::Button::Listener, private juce::Timer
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
    // Follows the content's size where the window stands on the screen, framed by a window manager or not.
    void childBoundsChanged(juce::Component* child) override;
    // Puts back a framed window that JUCE's own request dropped by the frame's title bar.
    void moved() override;

private:
    void buttonClicked(juce::Button*) override;
    void timerCallback() override;
    void updateContent();
    juce::Rectangle<int> initialBounds() const;

    juce::PropertySet* const settings;
    juce::TextButton optionsButton { "Options" };
    std::unique_ptr<StandaloneHolder> holder;
    // Where the frame and the window stood after the last move (equal while nothing frames the window).
    std::optional<juce::Point<int>> lastFramePlace, lastWindowPlace;
    bool puttingBack = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};
