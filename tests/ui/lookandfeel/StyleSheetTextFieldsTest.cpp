/*
 * Checks how a StyleSheet draws labels, text editors and combo boxes. Each component is tied to
 * the sheet by a StyledComponent, painted into an image and compared by pixel, either with a
 * colour from the sheet or with a second label that shows the expected text. Where a paint can't
 * produce the state, the rule behind it is called directly, as with PasswordMask and
 * TextEditorOutline. State set on a component carries over to the checks after it, so their order
 * matters.
 */
#include "ui/lookandfeel/LookAndFeelFixture.h"
#include "ui/lookandfeel/PasswordMask.h"
#include "ui/lookandfeel/TextEditorOutline.h"

using namespace LookAndFeelFixture;

namespace
{
// The name decides whether the text is masked, so two labels that differ in name and text but give
// equal images show the same characters.
juce::Image labelShowing(StyleSheet& sheet, const juce::String& name, const juce::String& text, int h = 24)
{
    juce::Label label(name, text);
    const StyledComponent styled(label, sheet);
    label.setBounds(0, 0, 140, h);
    return paint(label);
}

} // namespace

TEST(StyleSheetLabel, APasswordFieldMasksEverythingButItsPlaceholders)
{
    struct Case
    {
        const char* shown;
        const char* drawnAs;
    };
    // The masked forms have one asterisk per character: \"MyPassword1\" has 11. The placeholders
    // match as whole texts, not as parts of a longer one.
    const Case cases[] = {
        { "abc", "***" },
        { "password", "password" },
        { "Password (Confirm)", "Password (Confirm)" },
        { "MyPassword1", "***********" }, // holding the word does not make a password a placeholder
        { "", "" },
    };
    for (const auto& base : bases())
    {
        StyleSheet sheet;
        sheet.buildColors(base.colour);
        for (const auto& c : cases)
            EXPECT_TRUE(
                samePixels(labelShowing(sheet, "passwordField", c.shown), labelShowing(sheet, "plain", c.drawnAs)))
                << base.name << " " << c.shown;
        // Any case of the word in the name makes a password field; other fields show their text.
        EXPECT_TRUE(samePixels(labelShowing(sheet, "newPASSWORD", "abc"), labelShowing(sheet, "plain", "***")));
        // Guards the comparisons above: if labels drew no text at all, those would pass, but this
        // one would fail.
        EXPECT_FALSE(samePixels(labelShowing(sheet, "user", "abc"), labelShowing(sheet, "plain", "***")));
    }
    // The a-umlaut takes two bytes in UTF-8, so the text is five bytes but four characters, and
    // four asterisks are expected: the mask counts characters.
    EXPECT_EQ(PasswordMask::displayText("password", juce::String(juce::CharPointer_UTF8("p\xc3\xa4ss"))), "****");
}

TEST(StyleSheetLabel, UnderTenPixelsEitherWayOnlyTheBackgroundIsDrawn)
{
    StyleSheet sheet;
    // Each size falls short on one side only, so a check that needed both sides to be small would
    // fail.
    for (auto size : { juce::Point<int>(140, 9), juce::Point<int>(9, 24) })
    {
        juce::Label label("l", "Text");
        const StyledComponent styled(label, sheet);
        label.setColour(juce::Label::backgroundColourId, juce::Colours::red);
        label.setBounds(0, 0, size.x, size.y);
        const auto image = paint(label);
        // With a tolerance of 0, a single glyph pixel would bring the count below the full area,
        // 140 * 9 = 1260 in the first case.
        EXPECT_EQ(countPixels(image, image.getBounds(), juce::Colours::red, 0), size.x * size.y) << size.toString();
    }
}

TEST(StyleSheetTextEditor, ADisabledEditorTakesThePanelColour)
{
    for (const auto& base : bases())
    {
        StyleSheet sheet;
        sheet.buildColors(base.colour);
        juce::TextEditor editor;
        const StyledComponent styled(editor, sheet);
        editor.setBounds(0, 0, 100, 24);
        EXPECT_EQ(paint(editor).getPixelAt(50, 12), sheet.findColour(juce::TextEditor::backgroundColourId));
        editor.setEnabled(false);
        EXPECT_EQ(paint(editor).getPixelAt(50, 12), sheet.findColour(StyleSheet::panelColorId)) << base.name;
    }
}

// The focus itself is the X server's: taking it in a test would race the other window tests on the display,
// so the rule is checked with the focus given, and the paint without it.
TEST(StyleSheetTextEditor, OnlyAnEditableFocusedEditorTakesTheFocusedOutline)
{
    StyleSheet sheet;
    juce::TextEditor editor;
    const StyledComponent styled(editor, sheet);
    editor.setBounds(0, 0, 100, 24);
    const auto outline = sheet.findColour(juce::TextEditor::outlineColourId);
    const auto focused = sheet.findColour(juce::TextEditor::focusedOutlineColourId);
    // If the two colours were equal, the checks below could not tell which one was chosen.
    ASSERT_NE(outline, focused);

    EXPECT_EQ(paint(editor).getPixelAt(50, 0), outline); // no focus here
    EXPECT_EQ(TextEditorOutline::colourFor(editor, true), focused);
    editor.setReadOnly(true);
    EXPECT_EQ(TextEditorOutline::colourFor(editor, true), outline);
    // Made editable again, so that the next result comes from the disabled state alone. It is
    // passed as focused, yet gets the plain outline at half alpha.
    editor.setReadOnly(false);
    editor.setEnabled(false);
    EXPECT_EQ(TextEditorOutline::colourFor(editor, true), outline.withAlpha(0.5f));
    // A disabled editor is filled with the panel colour, and the translucent outline is blended
    // over that, not over the normal background.
    EXPECT_TRUE(near(paint(editor).getPixelAt(50, 0),
                     sheet.findColour(StyleSheet::panelColorId).overlaidWith(outline.withAlpha(0.5f)), 2));
}

TEST(StyleSheetComboBox, ATranslucentBodyAndAnArrowThatDimsWhenDisabled)
{
    for (const auto& base : bases())
    {
        StyleSheet sheet;
        sheet.buildColors(base.colour);
        juce::ComboBox box;
        const StyledComponent styled(box, sheet);
        box.setBounds(0, 0, 120, 24);
        EXPECT_TRUE(near(paint(box).getPixelAt(20, 12),
                         sheet.findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.25f), 4))
            << base.name;
        EXPECT_EQ(box.getJustificationType().getFlags(), juce::Justification::centred);

        // Calls drawComboBox() directly to read the arrow's colour from the last fill recorded;
        // anything filled after the arrow would be measured in its place.
        const auto arrowAlpha = [&] {
            juce::Image image(juce::Image::ARGB, 120, 24, true);
            RecordingRenderer recorder(image);
            juce::Graphics g(recorder);
            sheet.drawComboBox(g, 120, 24, false, 0, 0, 0, 0, box);
            return recorder.fills.back().colour.getFloatAlpha();
        };
        const auto enabled = arrowAlpha();
        EXPECT_NEAR(enabled, 0.15f, 0.005f);
        box.setEnabled(false);
        // In eight bits 0.15 is about 38 steps and 0.3 of that about 11.5. Rounding to 11 or 12
        // gives 0.29 or 0.32, which is why the ratio needs a tolerance of 0.03.
        EXPECT_NEAR(arrowAlpha() / enabled, 0.3f, 0.03f) << base.name;
    }
}
