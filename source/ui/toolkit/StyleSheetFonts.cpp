#include "ui/toolkit/StyleSheet.h"

#include <CommonBinaryData.h>

namespace
{
// A text button's font follows its height, up to this size.
constexpr float largestButtonFont = 16.0f;
constexpr float buttonFontPerPixel = 0.7f;
constexpr float widgetFontHeight = 12.0f;
} // namespace

StyleSheet::Typefaces::Typefaces()
    : regular(juce::Typeface::createSystemTypefaceFor(CommonBinaryData::PoppinsSemiBold_ttf,
                                                      static_cast<size_t>(CommonBinaryData::PoppinsSemiBold_ttfSize))),
      italic(
          juce::Typeface::createSystemTypefaceFor(CommonBinaryData::PoppinsSemiBoldItalic_ttf,
                                                  static_cast<size_t>(CommonBinaryData::PoppinsSemiBoldItalic_ttfSize)))
{}

juce::Typeface::Ptr StyleSheet::getTypefaceForFont(const juce::Font& font)
{
    auto face = font.isItalic() ? typefaces->italic : typefaces->regular;
    // Should an embedded cut ever fail to load, the system's fonts still draw the text.
    return face != nullptr ? face : juce::LookAndFeel_V4::getTypefaceForFont(font);
}

juce::Font StyleSheet::getFont(FontOptions options, float kerning)
{
    return juce::Font(options.height, options.styleFlags).withExtraKerningFactor(kerning);
}

juce::Font StyleSheet::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return juce::Font(juce::jmin(buttonFontPerPixel * static_cast<float>(buttonHeight), largestButtonFont),
                      juce::Font::plain);
}

juce::Font StyleSheet::getPopupMenuFont() { return getFont({ widgetFontHeight, juce::Font::plain }, standardKerning); }

// The widget's own font setting is not used: every label and combo box of the system reads the same.
juce::Font StyleSheet::getComboBoxFont(juce::ComboBox&)
{
    return getFont({ widgetFontHeight, juce::Font::plain }, standardKerning);
}

juce::Font StyleSheet::getLabelFont(juce::Label&)
{
    return getFont({ widgetFontHeight, juce::Font::plain }, standardKerning);
}
