#pragma once

#include "ui/modulation/ModRow.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <array>

// One source of the strip: its editor while expanded (focused or pinned), a live trace of its output while
// collapsed, and five header buttons that switch it on and off, clear or remove it, arm link mode, show its
// links and pin it open. It draws itself and its editor in the source's colours from a private style sheet.
// It listens to every mouse movement of the desktop so that its header buttons fade in and out with the
// pointer. Message thread.
class ModRow::ModContainer : public SyncRepaintComponent, public juce::ChangeListener, private juce::Timer
{
public:
    static constexpr int fadeMs = 500;
    static constexpr int minEditorWidth = 240;

    explicit ModContainer(AutoMod::Ptr source);
    ~ModContainer() override;

    // Shows another source: moves the change listener and swaps the hosted editor.
    void setMod(AutoMod::Ptr source);
    void rebuildColours(juce::Colour colour);
    void updateButtonVisibility();
    bool hasValidEditor() const;

    AutoMod* getSource() const noexcept { return source.get(); }
    juce::Component* getEditor() const noexcept { return editor.get(); }
    StyleSheet& getStyleSheet() noexcept { return *styleSheet; }

    bool isFocused() const;
    bool isPinned() const { return pinButton.getToggleState(); }
    bool isExpanded() const { return isFocused() || isPinned(); }
    bool isActive() const;

    juce::DrawableButton& getIOButton() noexcept { return ioButton; }
    juce::DrawableButton& getClearButton() noexcept { return clearButton; }
    juce::DrawableButton& getLinkButton() noexcept { return linkButton; }
    juce::DrawableButton& getShowLinksButton() noexcept { return showLinksButton; }
    juce::DrawableButton& getPinButton() noexcept { return pinButton; }

    // The collapsed trace of the output history (oldest first), in the container's coordinates.
    static juce::Path buildTrace(const juce::Array<float>& history, int width, int height);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* broadcaster) override;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    bool showsTrace() const { return ! isFocused() && isActive() && ! isPinned(); }
    void notePointer(const juce::MouseEvent& e);
    void buildButtonImages(juce::Colour colour);
    void ioClicked();
    void clearClicked();
    void pinClicked();
    void linkClicked();
    // The click of link mode: links the focused source of this container to the clicked control.
    void linkStep(const juce::MouseEvent& e);
    // The header buttons fade out on their own clock rather than the desktop animator's, whose final
    // bounds would move a button back if the container is resized during the fade.
    void fadeOut(int buttonIndex);
    void cancelFades();
    void timerCallback() override;

    AutoMod::Ptr source;
    juce::DrawableButton ioButton { "IO", juce::DrawableButton::ImageFitted };
    juce::DrawableButton clearButton { "clearButton", juce::DrawableButton::ImageFitted };
    juce::DrawableButton linkButton { "link", juce::DrawableButton::ImageFitted };
    juce::DrawableButton showLinksButton { "showLinks", juce::DrawableButton::ImageFitted };
    juce::DrawableButton pinButton { "pin", juce::DrawableButton::ImageFitted };
    std::array<juce::DrawableButton*, 5> allButtons { &ioButton, &clearButton, &linkButton, &showLinksButton,
                                                      &pinButton };
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<StyleSheet> styleSheet;
    std::unique_ptr<juce::Component> editor;
    std::array<double, 5> fadeStarts {}; // 0: not fading
    juce::Array<float> latest;           // the source's display history, kept so that polling allocates nothing
    bool pointerOver = false;            // where the last mouse event of the desktop was

    JUCE_DECLARE_WEAK_REFERENCEABLE(ModContainer)
    JUCE_DECLARE_NON_COPYABLE(ModContainer)
};
