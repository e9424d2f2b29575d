#pragma once

#include "framework/params/MidiParam.h"
#include "framework/params/ParamLinkableComponent.h"
#include "ui/learn/MidiGlowEffect.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>
#include <memory>

class MySharedData;

// The on/off control of every screen: a button bound to a parameter whose value is 0 or 1, a toggle or,
// for a momentary parameter, on only while pressed, each press one host gesture. It draws the parameter's
// icon (or its name) over the shared button face in the parameter's colour, glows while MIDI learn is armed
// or modulation moves the value, and offers the learn menu on a right-click. Message thread.
class QV_Button : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public juce::SettableTooltipClient,
                  public juce::KeyListener,
                  public ParamLinkableComponent
{
public:
    explicit QV_Button(MidiParam* param);
    ~QV_Button() override;

    // The bound parameter; a button without one makes its own "button" parameter (0..1) and keeps it.
    MidiParam* getMidiParam();
    void setMidiParam(MidiParam* param);
    void setAsButton(bool momentary);
    void setConnectedEdges(int edges);
    int getConnectedEdges() const noexcept { return connectedEdges; }

    // Keys are stored but never act on the button.
    void addShortcut(const juce::KeyPress& key);
    void clearShortcuts() {}
    bool isShortcutPressed() const noexcept { return false; }
    const juce::Array<juce::KeyPress>& getShortcuts() const noexcept { return shortcuts; }
    void waitForKeyPress();

    // The colour of the icon or name: the parameter's colour made to stand out from the background, and
    // dimmed while off (turned as well with the off-colour flag).
    juce::Colour getContentColour(bool hasIcon) const;

    // The glow and the face colours from the parameter, once the button is on a shown window.
    void refreshUI();
    const MidiGlowEffect& getGlow() const noexcept { return glow; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    bool keyStateChanged(bool, juce::Component*) override { return false; }
    bool keyPressed(const juce::KeyPress&, juce::Component*) override { return false; }

    // Called after the value change of a mouse-down.
    std::function<void()> onClick;

protected:
    // The parameter when it has its value object, else null.
    MidiParam* boundParam() const;

private:
    bool showLearnMenuIfAsked(MidiParam& p, const juce::MouseEvent& e);

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::Array<juce::KeyPress> shortcuts;
    MidiGlowEffect glow;
    int connectedEdges = juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
    juce::WeakReference<MidiParam> param;
    std::unique_ptr<MidiParam> ownParam;
    juce::Component::SafePointer<juce::Component> keyListenerHost; // where addShortcut registered us
    bool waitingForKey = false;
    bool gestureOpen = false;
    // The icon as last drawn; its path and fills are set again only when they change.
    juce::DrawablePath iconDrawable;
    bool iconStrokeSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_Button)
};
