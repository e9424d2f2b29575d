#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reads an XML file from outside without letting it exhaust memory or the stack: JUCE 7.0.5's XmlDocument
// reads nested elements recursively, so a file of a few hundred kilobytes of opening tags overflows the
// stack. The file is refused (null) when it is missing, larger than maxBytes, nested deeper than maxDepth
// elements, or not well-formed XML.
std::unique_ptr<juce::XmlElement> parseBoundedXmlFile(const juce::File& file, juce::int64 maxBytes, int maxDepth);

// The deepest element nesting of the text, counted from its tags alone (comments, CDATA sections,
// processing instructions and declarations skipped; quoted attribute values may hold '>'). A rough
// count for refusing hostile input before parsing; it never undercounts well-formed XML.
int measureXmlNesting(const juce::String& text);
