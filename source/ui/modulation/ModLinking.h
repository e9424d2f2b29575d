#pragma once

#include "modulation/sources/AutoMod.h"

#include <functional>

class MidiParam;
class MySharedData;
class QV_Slider;

// The one rule by which the screens make and break modulation links. Message thread.
namespace ModLinking
{
// The keyboard modifiers that count for a link click: shift, ctrl, alt and command.
constexpr int modifierMask = 15;

// Reads the modifier flags at the moment of a link click. Tests put their own in place of the keyboard;
// an empty function restores the keyboard.
using ModifierQuery = std::function<int()>;
void setModifierQuery(ModifierQuery query);
int currentModifiers();
bool isModifierHeld();

// Every strip container and side panel hears every mouse-down of the desktop, so with a modifier held
// each of them would toggle the same link in turn. The first one to link claims the mouse-down; later
// listeners of the same event find it claimed. Any mouse-up releases the claim.
bool claimClick(const juce::MouseEvent& e);
void releaseClick();

// The parameter control that a click in link mode landed on: the clicked component or the nearest
// control around it; null when the click was on anything else.
QV_Slider* findClickedControl(const juce::MouseEvent& e);

// The link step of the strip's side panels: links the focused source to the clicked control. An audio
// source is refused on a control that takes no audio-rate modulation, and a click on a control inside
// the panel does nothing while ownSource (when given) is focused. A source of the strip's own containers
// is left to its container, which keeps it focused. Without a modifier held, link mode ends and the focus
// is cleared. Returns true when the click ended link mode.
bool sidePanelLinkStep(MySharedData& shared, const juce::MouseEvent& e, const juce::Component& panel,
                       const AutoMod* ownSource);
} // namespace ModLinking

// Links source to param's master parameter (or to param itself when it has none). A plain click makes or
// resets the link at 0.5; with a modifier held it removes a link that has depth, and brings one that was
// turned down to 0 back to 0.5. Returns the link's index afterwards, or -1 when there is none.
int linkModTo(MidiParam* param, AutoMod::Ptr source);
