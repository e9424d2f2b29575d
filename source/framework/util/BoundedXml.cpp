#include "framework/util/BoundedXml.h"

#include <cstring>

namespace
{
// Moves p past the first occurrence of the terminator, or to the end of the text.
void skipPast(juce::String::CharPointerType& p, const char* terminator)
{
    const auto found = p.indexOf(juce::CharPointer_ASCII(terminator));
    if (found < 0)
    {
        p = p.findTerminatingNull();
        return;
    }
    p += found + static_cast<int>(std::strlen(terminator));
}

// Moves p past the '>' that closes a start or end tag, skipping quoted attribute values. Returns whether
// the tag closed itself ("/>").
bool skipTag(juce::String::CharPointerType& p)
{
    juce::juce_wchar quote = 0;
    juce::juce_wchar previous = 0;
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return previous == '/';
        previous = c;
    }
    return false;
}
} // namespace

int measureXmlNesting(const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;

        const auto next = *p;
        if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) == 0)
            skipPast(p, "-->");
        else if (p.compareUpTo(juce::CharPointer_ASCII("![CDATA["), 8) == 0)
            skipPast(p, "]]>");
        else if (next == '?')
            skipPast(p, "?>");
        else if (next == '!')
            skipPast(p, ">");
        else if (next == '/')
        {
            skipTag(p);
            depth = juce::jmax(0, depth - 1);
        }
        else
        {
            ++depth;
            deepest = juce::jmax(deepest, depth);
            if (skipTag(p))
                --depth;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parseBoundedXmlFile(const juce::File& file, juce::int64 maxBytes, int maxDepth)
{
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;

    juce::FileInputStream in(file);
    if (! in.openedOk())
        return nullptr;

    // Read one byte more than allowed, so a file that grew since its size was taken is still refused.
    juce::MemoryBlock data;
    if (in.readIntoMemoryBlock(data, static_cast<ssize_t>(maxBytes + 1)) > static_cast<size_t>(maxBytes))
        return nullptr;

    const auto text = juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
    if (measureXmlNesting(text) > maxDepth)
        return nullptr;

    return juce::XmlDocument(text).getDocumentElement();
}
