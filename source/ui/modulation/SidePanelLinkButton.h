#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace SidePanelLinkButton
{
// The side panels' link button: the link icon in grey, and in white while armed.
void setImages(juce::DrawableButton& button);
} // namespace SidePanelLinkButton
