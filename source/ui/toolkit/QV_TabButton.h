#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A text button painted as a tab: the open tab joins the panel below it, the others stay faint behind
// their edges. An icon, when set, stands before the name, in the tint while the tab is open. Message thread.
class QV_TabButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paint(juce::Graphics& g) override;

    juce::Colour tint { 0x00000000 };
    juce::DrawablePath icon;
};
