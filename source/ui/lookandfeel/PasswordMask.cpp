/*
 * Decides from a field's name and its current text what to show, and keeps no state between calls.
 */
#include "ui/lookandfeel/PasswordMask.h"

namespace PasswordMask
{
bool isPasswordField(const juce::String& componentName) { return componentName.containsIgnoreCase("password"); }

bool isPlaceholder(const juce::String& text)
{
    return text.equalsIgnoreCase("password") || text.equalsIgnoreCase("password (confirm)");
}

juce::String displayText(const juce::String& componentName, const juce::String& text)
{
    // In a field named "Password", the text "password" stays readable, while "password1" becomes
    // nine asterisks.
    if (! isPasswordField(componentName) || isPlaceholder(text))
        return text;
    return juce::String::repeatedString("*", text.length());
}
} // namespace PasswordMask
