#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class InternalPlugin;

// What every built-in effect's createEditor does: the palette from the effect's own colour on the default
// look-and-feel, the panel at the size the effect chooses (or its own when none is given), and the editor
// window around it. Message thread.
namespace EffectEditorWindow
{
// The modulation effects' colours: a base colour taken 80 % of the way to violet, darkened to 0.1.
juce::Colour towardViolet(juce::Colour base);

// Takes ownership of panel; returns nullptr (and deletes nothing) when panel is null.
juce::AudioProcessorEditor* open(InternalPlugin& effect, juce::Colour palette, juce::Component* panel,
                                 juce::Point<int> panelSize = {});
} // namespace EffectEditorWindow
