#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// Turns JSON text (web answers) into a value tree, the form the rest of the plug-in reads:
// - an object's members, taken from the last to the first, become properties (scalars, with their own
//   type) or children named after the member (objects and arrays);
// - an array's elements, first to last, become children "object" or "array", or properties named by
//   their index holding the element as text.
// The conversion may also run on the reader's own thread ("json reader thread"), which nothing starts
// today. A reader serves one conversion at a time; the caller keeps other threads off the tree meanwhile.
class JsonToJuceReader : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    static inline const juce::Identifier objectType { "object" };
    static inline const juce::Identifier arrayType { "array" };

    // Deeper text is refused before it is parsed: JUCE's parser recurses once per level, so a few
    // hundred kilobytes of brackets from a hostile answer would otherwise overflow the stack.
    static constexpr int maxNestingDepth = 256;

    JsonToJuceReader();
    ~JsonToJuceReader() override;

    // Parses text and writes it into tree (the caller's own tree, not a copy). False, with the tree
    // untouched, when the text is not JSON (or nests deeper than maxNestingDepth).
    bool ReadJsonSynchronous(juce::String text, juce::ValueTree& tree);

    // Writes an object or array into tree; false for any other value, which leaves the tree unchanged.
    bool ReadObject(juce::var value, juce::ValueTree& tree, juce::uint16 depth);
    bool ReadArray(juce::var value, juce::ValueTree& tree, juce::uint16 depth);
    void AddPropertyToTree(juce::String name, juce::var value, juce::ValueTree& tree);

    // For the thread form: the lock held while run() converts, and what it converts.
    void setLock(juce::CriticalSection* newLock) noexcept { lock = newLock; }
    void setSource(juce::var parsed, juce::ValueTree target);

    void run() override;

    // True when the text nests objects and arrays no deeper than maxDepth (brackets inside strings are
    // not counted).
    static bool isNestingWithin(const juce::String& text, int maxDepth);

private:
    juce::CriticalSection* lock = nullptr;
    juce::ValueTree tree;
    juce::String path;
    juce::var json;

    JUCE_DECLARE_NON_COPYABLE(JsonToJuceReader)
};
