#pragma once

#include <juce_core/juce_core.h>

// The short form a control's caption takes where its layout gives it too little width for the whole name
// at the least legible height: a form a user reads at once, never a word cut in the middle. Only the drawn
// caption changes; the parameter keeps its name, which hosts and stored states use.
namespace CaptionShortForms
{
// The short form of a caption, or an empty string where it has none.
juce::String of(const juce::String& caption);
} // namespace CaptionShortForms
