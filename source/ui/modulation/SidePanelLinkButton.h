#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace SidePanelLinkButton
{
// The side panels' link button: the link icon in grey, and in white while armed.
void setImages(juce::DrawableButton& button);
// The link button as both side panels set it up: a toggle over a clear face, hidden until a source is
// selected. Call it once the button is a child.
void setUp(juce::DrawableButton& button, const juce::String& tooltip);
// The panels' collapse toggle: a clear face with grey text, white while collapsed.
void setUpCollapseButton(juce::TextButton& button);
} // namespace SidePanelLinkButton
