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

// The link colour is a soft lavender pulled towards the text, so links read as text that can be clicked.
constexpr juce::uint32 linkLavender = 0xffaaaaee;
} // namespace

StyleSheet::StyleSheet()
{
    DBG(" ::::::: StyleSheet()");
    buildColors(defaultBaseColour());
    buildIcons();
    if (typefaces->regular != nullptr)
        setDefaultSansSerifTypeface(typefaces->regular);
}

StyleSheet::~StyleSheet() = default;

juce::Colour StyleSheet::defaultBaseColour()
{
    return juce::Colours::skyblue.withBrightness(0.1f).withSaturation(0.25f);
}

void StyleSheet::buildColors(juce::Colour base)
{
    DBG("COLOR " << base.toString());
    palette = buildPalette(base);
    DBG("PALETTE BUILT");
    setPaletteIds();
    setSchemeEntries();
    buildIcons(); // after the ids: one icon takes raisedColorId
    refreshComponentColors();
}

void StyleSheet::setPaletteIds()
{
    const auto& p = palette;
    setColour(backgroundColorId, p.background);
    setColour(panelColorId, p.panel);
    setColour(outlineColorId, p.outline);
    setColour(accentColorId, p.accent);
    setColour(textColorId, p.text);
    setColour(secondTextColorId, p.secondText);
    setColour(textAccent25ColorId, p.textAccent25);
    setColour(textAccent50ColorId, p.textAccent50);
    setColour(textAccent75ColorId, p.textAccent75);
    setColour(panelShadowColorId, p.panel.darker(0.4f));
    setColour(raisedColorId, p.raised);
    setColour(baseColorId, p.base);
    setColour(linkColorId, juce::Colour(linkLavender).interpolatedWith(p.text, 0.3f));
    setColour(redColorId, juce::Colours::red);
    setColour(greenColorId, juce::Colours::green);
    setColour(blueColorId, juce::Colours::blue);
    setColour(greyColorId, juce::Colours::grey);
    setColour(yellowColorId, juce::Colours::yellow);
    setColour(lightBlueColorId, juce::Colours::lightblue);
    setColour(orangeRedColorId, juce::Colours::orangered);
    setColour(headerFillColorId, p.textAccent25.withAlpha(0.15f));
    setColour(headerTextColorId, p.textAccent50.withLightness(0.9f));
    setColour(whiteColorId, juce::Colours::white);
    setColour(deepBackgroundColorId, p.deepBackground);
}

// The inherited scheme is updated but not re-applied: JUCE's widget colours come from the palette instead,
// and the scheme only serves code that asks it directly.
void StyleSheet::setSchemeEntries()
{
    auto& scheme = getCurrentColourScheme();
    using Ui = juce::LookAndFeel_V4::ColourScheme::UIColour;
    scheme.setUIColour(Ui::windowBackground, palette.background);
    scheme.setUIColour(Ui::widgetBackground, palette.background);
    scheme.setUIColour(Ui::menuText, palette.text);
    scheme.setUIColour(Ui::defaultText, juce::Colours::yellow);
    scheme.setUIColour(Ui::defaultFill, juce::Colours::green);
    scheme.setUIColour(Ui::menuBackground, juce::Colours::green);
}

void StyleSheet::refreshComponentColors()
{
    for (const auto& w : widgetColours(palette, findColour(linkColorId)))
        setColour(w.id, w.colour);
}

//==== Installation ======================================================================================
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
