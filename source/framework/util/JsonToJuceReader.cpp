/*
 * Converts JSON into a ValueTree, either at once through ReadJsonSynchronous or on the thread,
 * where setSource stores the input and run converts it. ReadObject and ReadArray call each other
 * down the value: objects and arrays become child trees, other values become properties. Both
 * routes use the members json and tree, so setSource must come before the thread starts, and
 * neither it nor ReadJsonSynchronous may be called while run is working.
 */
#include "framework/util/JsonToJuceReader.h"

namespace
{
// JUCE's parser takes only an object or an array at the top; a lone string, number, boolean or null is
// JSON too. Wrapped in brackets it is checked by the same parser, trailing text included.
bool parseScalar(const juce::String& text, juce::var& result)
{
    const auto trimmed = text.trimStart();
    // Such text gets here only after the first parse refused it, so wrapping is not tried.
    if (trimmed.startsWithChar('{') || trimmed.startsWithChar('['))
        return false;

    juce::var wrapped;
    // The size test refuses lists: "5" becomes [5] and passes, "1, 2" becomes [1, 2] and fails.
    if (juce::JSON::parse("[" + text + "]", wrapped).failed() || wrapped.size() != 1)
        return false;
    result = wrapped[0];
    return true;
}
} // namespace

JsonToJuceReader::JsonToJuceReader() : juce::Thread("json reader thread") {}

JsonToJuceReader::~JsonToJuceReader() { stopThread(1000); }

bool JsonToJuceReader::ReadJsonSynchronous(juce::String text, juce::ValueTree& target)
{
    // Both handles now share one node, so filling tree fills the caller's target. The target needs
    // a type beforehand, since an invalid tree has no node to share. What it already holds is not
    // cleared.
    tree = target;
    // JUCE's parser takes empty text as an empty answer; it is no JSON.
    if (text.trim().isEmpty() || ! isNestingWithin(text, maxNestingDepth))
        return false;

    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed() && ! parseScalar(text, parsed))
        return false;

    json = parsed;
    // For a lone value such as 5, ReadObject adds nothing, yet the call succeeds and json keeps
    // the value.
    ReadObject(json, tree, 0);
    return true;
}

bool JsonToJuceReader::ReadObject(juce::var value, juce::ValueTree& target, juce::uint16 depth)
{
    if (value.isArray())
        return ReadArray(value, target, depth);

    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    // Last member first: the order the service's answers have always been read in.
    const auto& members = object->getProperties();
    for (int i = members.size(); --i >= 0;)
    {
        const auto name = members.getName(i);
        const auto& member = members.getValueAt(i);

        if (member.isArray() || member.getDynamicObject() != nullptr)
        {
            juce::ValueTree child(name);
            // Attached while still empty; child refers to the same node, so what ReadObject adds
            // next appears in target.
            target.appendChild(child, nullptr);
            ReadObject(member, child, static_cast<juce::uint16>(depth + 1));
        }
        else
        {
            target.setProperty(name, member, nullptr);
        }
    }
    return true;
}

bool JsonToJuceReader::ReadArray(juce::var value, juce::ValueTree& target, juce::uint16 depth)
{
    const auto* elements = value.getArray();
    if (elements == nullptr)
        return true;

    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = elements->getReference(i);

        if (element.isArray() || element.getDynamicObject() != nullptr)
        {
            juce::ValueTree child(element.isArray() ? arrayType : objectType);
            target.appendChild(child, nullptr);
            ReadObject(element, child, static_cast<juce::uint16>(depth + 1));
        }
        else
        {
            // The property name is the position in the array, so [7, {}, 9] gives properties "0"
            // and "2" and one child between them in the count.
            AddPropertyToTree(juce::String(i), element, target);
        }
    }
    return true;
}

void JsonToJuceReader::AddPropertyToTree(juce::String name, juce::var value, juce::ValueTree& target)
{
    // Array elements are stored as text, so 7 becomes "7", whereas object members keep their own
    // type.
    target.setProperty(name, value.toString(), nullptr);
}

void JsonToJuceReader::setSource(juce::var parsed, juce::ValueTree target)
{
    json = parsed;
    tree = target;
}

void JsonToJuceReader::run()
{
    if (lock == nullptr)
    {
        ReadObject(json, tree, 0);
        return;
    }
    // Held for the whole conversion, so other users of this lock wait until the tree is complete.
    const juce::ScopedLock sl(*lock);
    ReadObject(json, tree, 0);
}

// Works on the plain text so that it can run before JUCE's recursive parser. Brackets inside
// strings do not count: {"a":"[["} has depth 1.
bool JsonToJuceReader::isNestingWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and a doubled backslash does not escape what follows.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return true;
}
