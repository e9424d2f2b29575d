#include "ui/toolkit/StyleSheet.h"

namespace
{
// Holds the installed style sheet until JUCE's shutdown, when windows and the desktop still exist, so
// that nothing is left pointing at it when it goes.
class InstalledStyleSheet : private juce::DeletedAtShutdown
{
public:
    static void create()
    {
        new InstalledStyleSheet(); // deleted at shutdown
    }

private:
    InstalledStyleSheet() { juce::LookAndFeel::setDefaultLookAndFeel(&sheet); }

    ~InstalledStyleSheet() override
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &sheet)
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    StyleSheet sheet;
};
} // namespace

StyleSheet::StyleSheet() { buildPalette(); }

void StyleSheet::buildPalette()
{
    setColour(panelBackgroundColourId, juce::Colour(0xff2a3338));
    setColour(panelFrameColourId, juce::Colour(0xff5a6a72));
    setColour(highlightColourId, juce::Colour(0xffe8c35a));
}

void StyleSheet::installAsDefault()
{
    if (! isDefault())
        InstalledStyleSheet::create();
}

bool StyleSheet::isDefault()
{
    return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

juce::Colour StyleSheet::paletteColour(const juce::Component& component, int colourId, juce::Colour fallback)
{
    return component.getLookAndFeel().isColourSpecified(colourId) ? component.getLookAndFeel().findColour(colourId)
                                                                  : fallback;
}
