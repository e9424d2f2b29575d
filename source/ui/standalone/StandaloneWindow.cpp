#include "ui/standalone/StandaloneWindow.h"

#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/Screen.h"
#include "ui/standalone/StandaloneContent.h"

namespace
{
const juce::String windowXKey { "windowX" }, windowYKey { "windowY" };
constexpr int noPlace = -100;
} // namespace

StandaloneWindow::StandaloneWindow(const juce::String& title, juce::PropertySet* settingsToUse,
                                   const StandaloneHolder::DeviceTypes& addDeviceTypes)
    : juce::DocumentWindow(
        title, juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
        juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      settings(settingsToUse)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    juce::Component::addAndMakeVisible(optionsButton);
    optionsButton.addListener(this);
    optionsButton.setTriggeredOnMouseDown(true);

    holder = std::make_unique<StandaloneHolder>(settings, addDeviceTypes);
    updateContent();
    setBounds(initialBounds());
}

StandaloneWindow::~StandaloneWindow()
{
    if (settings != nullptr)
    {
        settings->setValue(windowXKey, getX());
        settings->setValue(windowYKey, getY());
    }
    optionsButton.removeListener(this);
    holder->stopPlaying();
    clearContentComponent();
    holder.reset();
}

StandaloneContent* StandaloneWindow::getContent() const
{
    return dynamic_cast<StandaloneContent*>(getContentComponent());
}

void StandaloneWindow::updateContent() { setContentOwned(new StandaloneContent(*holder), true); }

juce::Rectangle<int> StandaloneWindow::initialBounds() const
{
    const int w = getWidth(), h = getHeight();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const int x = settings != nullptr ? settings->getIntValue(windowXKey, noPlace) : noPlace;
    const int y = settings != nullptr ? settings->getIntValue(windowYKey, noPlace) : noPlace;

    if (x != noPlace && y != noPlace)
        if (const auto* display = displays.getDisplayForRect({ x, y, w, h }))
        {
            const auto limits = display->userArea;
            return { juce::jlimit(limits.getX(), juce::jmax(limits.getX(), limits.getRight() - w), x),
                     juce::jlimit(limits.getY(), juce::jmax(limits.getY(), limits.getBottom() - h), y), w, h };
        }

    // Without a display (a process with no screen) the window stays where it is.
    if (const auto* primary = displays.getPrimaryDisplay())
        return { primary->userArea.getCentreX() - w / 2, primary->userArea.getCentreY() - h / 2, w, h };
    return getBounds();
}

void StandaloneWindow::closeButtonPressed()
{
    holder->savePluginState();
    if (onClose)
        onClose();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::buttonClicked(juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem(audioSettingsItem, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem(saveStateItem, "Save current state...");
    menu.addItem(loadStateItem, "Load a saved state...");
    menu.addSeparator();
    menu.addItem(resetItem, "Reset to default state");

    juce::Component::SafePointer<StandaloneWindow> window(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton), [window](int result) {
        if (window != nullptr)
            window->handleMenuResult(result);
    });
}

void StandaloneWindow::handleMenuResult(int result)
{
    switch (result)
    {
        case audioSettingsItem:
            Screen::show(new AudioSettingsLayout(&holder->getDeviceManager()), "Audio & Midi");
            break;
        case saveStateItem: holder->askUserToSaveState(); break;
        case loadStateItem: holder->askUserToLoadState(); break;
        case resetItem:
            holder->stopPlaying();
            clearContentComponent();
            holder->resetToDefaultState();
            updateContent();
            break;
        default: break;
    }
}
