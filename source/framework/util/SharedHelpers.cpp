#include "framework/util/SharedHelpers.h"

namespace
{
    bool isNameSeparator (juce::juce_wchar c)
    {
        return c == '_' || juce::CharacterFunctions::isWhitespace (c);
    }
}

juce::String toProperName (const juce::String& name)
{
    if (name.isEmpty())
        return {};

    juce::String result;
    auto appendUpper = [&result] (juce::juce_wchar c) { result += juce::CharacterFunctions::toUpperCase (c); };

    auto text = name.getCharPointer();
    auto previous = text.getAndAdvance();

    if (! isNameSeparator (previous))
        appendUpper (previous);

    while (! text.isEmpty())
    {
        const auto c = text.getAndAdvance();

        // A capital after a lower-case letter starts a new word inside camel case.
        if (juce::CharacterFunctions::isUpperCase (c)
            && juce::CharacterFunctions::isLowerCase (result.getLastCharacter()))
            result += " ";

        if (! isNameSeparator (c))
        {
            if (isNameSeparator (previous))
            {
                if (! juce::CharacterFunctions::isWhitespace (result.getLastCharacter()))
                    result += " ";

                appendUpper (c);
            }
            else
            {
                result += c;
            }
        }

        previous = c;
    }

    return result;
}

juce::String cleanFilePath (juce::String path)
{
    if (! path.containsChar ('\\'))
        return path;

    const auto separator = juce::File::getSeparatorString();
    path = path.replaceCharacter ('\\', juce::File::getSeparatorChar());

    if (path.startsWith ("C:"))
        path = path.replace ("C:" + juce::String (separator), separator);

    return path;
}
