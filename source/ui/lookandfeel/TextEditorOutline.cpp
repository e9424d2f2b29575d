/*
 * Picks a text field's outline colour from its state; the disabled test comes first, so a disabled
 * field never takes the focused colour.
 */
#include "ui/lookandfeel/TextEditorOutline.h"

namespace TextEditorOutline
{
juce::Colour colourFor(const juce::TextEditor& editor, bool hasKeyboardFocus)
{
    const auto outline = editor.findColour(juce::TextEditor::outlineColourId);
    if (! editor.isEnabled())
        return outline.withAlpha(0.5f);
    if (hasKeyboardFocus && ! editor.isReadOnly())
        return editor.findColour(juce::TextEditor::focusedOutlineColourId);
    return outline;
}
} // namespace TextEditorOutline
