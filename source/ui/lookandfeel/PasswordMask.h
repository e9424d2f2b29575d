#pragma once

#include <juce_core/juce_core.h>

// What a text field shows of its text. A field whose name holds "password" (any case) hides what the user
// typed behind one "*" per character; only its own placeholders ("password", "password (confirm)", any
// case) are shown in clear, so a password that merely contains the word is masked too.
namespace PasswordMask
{
bool isPasswordField(const juce::String& componentName);
bool isPlaceholder(const juce::String& text);
juce::String displayText(const juce::String& componentName, const juce::String& text);
} // namespace PasswordMask
