#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The plug-in's look-and-feel, installed once per process as the default by the shared data; it
// outlives the shared data. JUCE's own dark scheme with the palette colours below; the rest of the palette,
// the fonts and the drawn icons arrive with the interface toolkit.
class StyleSheet : public juce::LookAndFeel_V4
{
public:
    // Palette colours beyond JUCE's own ids, looked up with findColour. Readers fall back to JUCE's
    // colours when the default look-and-feel is not a style sheet.
    enum PaletteColourIds
    {
        panelBackgroundColourId = 10000, // plug-in list window and plug-in container
        panelFrameColourId = 10002,      // outline of the plug-in container
        highlightColourId = 10005        // titles and selections
    };

    StyleSheet();

    // Makes a new style sheet the process's default look-and-feel unless the default already is one.
    // It stays the default until JUCE shuts down, and is deleted then. Message thread.
    static void installAsDefault();

    static bool isDefault();

    // The component's palette colour, or the fallback when its look-and-feel does not define the id.
    static juce::Colour paletteColour(const juce::Component& component, int colourId, juce::Colour fallback);

private:
    void buildPalette();

    JUCE_DECLARE_NON_COPYABLE(StyleSheet)
};
