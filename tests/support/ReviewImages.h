#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Pictures of what the screens draw, for a person to look at; no test compares them. They go to
// "review-images" beside the test binary, in the build folder, one PNG per name (replaced on each run).
namespace ReviewImages
{
juce::File folder();

// Writes the image as "<name>.png"; returns the file, or a default File when it could not be written.
juce::File write(const juce::Image& image, const juce::String& name);

// Paints the component over the style sheet's background and writes it as write() does.
juce::File writeComponent(juce::Component& c, const juce::String& name);
// Lays drawables out in a grid of square cells over the given background, each scaled into its cell
// with a margin, and its label (when given) under it.
juce::Image contactSheet(const juce::Array<const juce::Drawable*>& drawables, const juce::StringArray& labels,
                         juce::Colour background, int cellSize = 64, int columns = 12);
} // namespace ReviewImages
