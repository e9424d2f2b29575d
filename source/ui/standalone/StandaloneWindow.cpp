#include "ui/standalone/StandaloneWindow.h"

#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/Screen.h"
#include "ui/standalone/StandaloneContent.h"
#include "ui/standalone/WindowManagerFrame.h"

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
#if JUCE_LINUX || JUCE_BSD
    startTimer(1000);
#endif
}

StandaloneWindow::~StandaloneWindow()
{
    stopTimer();
    if (settings != nullptr)
    {
        // Where the next run asks to be: the frame's place when a window manager frames the window.
        const auto place = WindowManagerFrame::positionKeepingPlace(*this).value_or(getPosition());
        settings->setValue(windowXKey, place.x);
        settings->setValue(windowYKey, place.y);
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

void StandaloneWindow::childBoundsChanged(juce::Component* child)
{
    if (child == nullptr || child != getContentComponent())
    {
        juce::DocumentWindow::childBoundsChanged(child);
        return;
    }
    const auto border = getContentComponentBorder();
    const int width = child->getWidth() + border.getLeftAndRight();
    const int height = child->getHeight() + border.getTopAndBottom();
    if (width == getWidth() && height == getHeight())
        return;
    // The window's own position, which JUCE would ask for again, is taken by a framing window manager
    // as its frame's: the window would end up a title bar lower at each resize.
    const auto position = WindowManagerFrame::positionKeepingPlace(*this).value_or(getPosition());
    setBounds(position.x, position.y, width, height);
}

void StandaloneWindow::moved()
{
    juce::DocumentWindow::moved();
    if (puttingBack)
        return;
    const auto frame = WindowManagerFrame::positionKeepingPlace(*this);
    // JUCE asks again for the window's own position at times (at its first paint after it dropped an idle
    // window's back buffer, which a stalled message thread can still let happen), and a framing manager puts
    // its frame there: the window drops by the title bar. Such a move puts the frame where the window stood
    // with the frame's offset unchanged (a frame that only now took the window in changes it), and is undone
    // by asking for the frame's place again; so is a user's drag by exactly that offset.
    const auto offset = getPosition() - frame.value_or(getPosition());
    if (frame && lastFramePlace && lastWindowPlace && *lastFramePlace != *lastWindowPlace && *frame == *lastWindowPlace
        && *lastWindowPlace - *lastFramePlace == offset)
    {
        const juce::ScopedValueSetter<bool> scope(puttingBack, true);
        setTopLeftPosition(*lastFramePlace);
        return;
    }
    lastFramePlace = frame;
    lastWindowPlace = getPosition();
}

void StandaloneWindow::timerCallback()
{
    // JUCE drops a window's back buffer after a few seconds without a paint, and at its next paint asks
    // for the window's bounds again: the same move as a resize's under a framing window manager. While a
    // manager frames the window (its frame stands elsewhere than the window), a pixel painted every second
    // keeps the buffer; an unframed window is left still.
    const auto framePlace = WindowManagerFrame::positionKeepingPlace(*this);
    if (framePlace && *framePlace != getPosition())
        repaint(0, 0, 1, 1);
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
