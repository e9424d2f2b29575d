#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>

// The floating panel in which the screens show a secondary panel: a rounded frame with a title bar, a close
// button "X" and a pop-out button around one content component, which it owns and draws at a scale. It
// starts embedded in the component its caller puts it in (usually a Screen overlay) and becomes a desktop
// window of its own when the user presses its title bar or pop-out button, or when the host gives the
// plug-in no keyboard focus. Hiding the content closes it. Message thread.
class SettingsWindow : public ColorShiftingComponent,
                       public juce::ComponentListener,
                       private juce::Timer,
                       public juce::FocusChangeListener
{
public:
    static constexpr int titleHeight = 24;
    static constexpr int dragZoneHeight = 30;
    static constexpr int buttonSize = 20;
    static constexpr int popOutCheckMs = 100;

    // Takes ownership of content, which must not be null. The scale multiplies the desktop's own.
    SettingsWindow(juce::String title, juce::Component* content, float scale);
    ~SettingsWindow() override;

    // Makes the panel a desktop window of its own where it stands; nothing when it already is one.
    void placeOnDesktop();
    // Deletes every panel placed on the desktop and every open overlay with its panel: run when the master
    // processor goes, since the panels point into it.
    static void closeAllSettingsWindows();
    // The panels placed on the desktop, in the order they were placed.
    static juce::Array<SettingsWindow*> getFloatingWindows();

    // Whether the host process has the foreground; under a bare X server the real test is always false.
    using ForegroundTest = std::function<bool()>;
    // Returns the test it replaced; an empty test restores juce::Process::isForegroundProcess.
    static ForegroundTest setForegroundTest(ForegroundTest test);

    // Run by closeAllSettingsWindows first: the overlays register how they close themselves.
    using Closer = std::function<void()>;
    static void setOverlayCloser(Closer closer);

    juce::Component* getContent() const noexcept { return content; }
    const juce::String& getTitle() const noexcept { return title; }
    float getScale() const noexcept { return scale; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Button& getDesktopButton() noexcept { return desktopButton; }
    bool isPopOutTimerRunning() const { return isTimerRunning(); }

    // Deletes the panel from the message loop, once, so no caller up the stack is left holding it.
    void closeSoon();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void componentBeingDeleted(juce::Component& component) override;
    void globalFocusChanged(juce::Component*) override {}

private:
    void timerCallback() override;
    juce::Point<int> scaledSize(int extraHeight) const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::String title;
    juce::Component* content = nullptr;
    juce::TextButton closeButton;
    juce::DrawableButton desktopButton { "Desktop", juce::DrawableButton::ImageFitted };
    // Where the press that started a drag was on screen, and where the window was then.
    juce::Point<int> dragStartMouse, dragStartWindow;
    float scale = 1.0f;
    bool closing = false;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsWindow)
};
