/*
 * Works out what a cell shows and which link or file its item stands for. The text starts as a
 * dash, is replaced by the node's own value where there is one, and is then reworked by the kind
 * of column. The two link functions read the same three properties in different orders: one
 * prefers the local path, the other a web address.
 */
#include "framework/util/ServiceAddress.h"
#include "ui/store/CellComponent.h"
#include "ui/store/StoreFormat.h"

namespace
{
bool is(const juce::String& name, const char* kind) { return name.equalsIgnoreCase(kind); }

juce::String priceText(const juce::ValueTree& node, const juce::String& value)
{
    // A missing price and a price of zero both read as "Owned", as does an item marked so.
    if ((bool) node["owned"] || value == "-" || value.getDoubleValue() == 0.0)
        return "Owned";
    const auto amount = value.getDoubleValue();
    // Whole amounts lose their decimals: 5.0 becomes "$5", while 4.5 becomes "$4.50".
    if (amount == std::floor(amount))
        return "$" + juce::String((juce::int64) amount);
    return "$" + juce::String(amount, 2);
}

// The dash is the sign for a missing value. The first key the node has wins, even if its text is
// empty, so the order of the keys is the order of preference.
juce::String replacedWhenMissing(const juce::ValueTree& node, const juce::String& value,
                                 std::initializer_list<const char*> keys)
{
    if (value != "-")
        return value;
    for (const auto* key : keys)
        if (node.hasProperty(key))
            return node[key].toString();
    return value;
}

juce::String firstUpper(const juce::String& text)
{
    if (text.isEmpty())
        return text;
    return juce::String::charToString(juce::CharacterFunctions::toUpperCase(text[0])) + text.substring(1);
}
} // namespace

juce::String CellComponent::getCellTextValue() const
{
    const auto key = is(columnName, "user") ? juce::String("user_name") : columnName;

    juce::String value = "-";
    // A property comes before a child of the same name. A child supplies its first property,
    // whatever that is called, and one without properties leaves the dash.
    if (node.hasProperty(key))
        value = node[key.toRawUTF8()].toString();
    else if (const auto child = node.getChildWithName(key); child.isValid())
        value = child.getNumProperties() > 0 ? child[child.getPropertyName(0)].toString() : juce::String("-");

    // Kinds that convert numbers let the dash through untouched, since it would otherwise be read
    // as 0. A bpm of "127.8" is cut to 127.
    const auto& name = columnName;
    if (is(name, "name"))
        value = replacedWhenMissing(node, value, { "title" });
    else if (is(name, "preset"))
        value = replacedWhenMissing(node, value, { "preset", "preset_name", "presetName" });
    else if (is(name, "bpm"))
        value = value == "-" ? value : juce::String((int) value.getDoubleValue());
    else if (is(name, "price"))
        value = priceText(node, value);
    else if (is(name, "length"))
        value = value == "-" ? value : StoreFormat::lengthText((int) value.getDoubleValue());
    else if (is(name, "creator") || is(name, "user") || is(name, "user_name") || is(name, "producer")
             || is(name, "artist"))
        value = replacedWhenMissing(node, value, { "producer", "artist", "producer_name", "username", "user_name" });
    else if (is(name, "pack") && (node.hasProperty("pack_name") || node.hasProperty("pack_subdir")))
        value = StoreFormat::firstPresent(node, { "pack_name", "pack_subdir" });
    else if (is(name, "group")
             && (node.hasProperty("group_subdir") || node.hasProperty("group_name") || node.hasProperty("group")))
        value = StoreFormat::firstPresent(node, { "group_subdir", "group_name", "group" });

    // Done last so that it also covers texts taken from the fallback keys.
    return firstUpper(value);
}

juce::String CellComponent::getPath() const
{
    // The path comes first, so an item with a local copy is dragged as that file and not as its
    // link.
    return StoreFormat::firstPresent(node, { "path", "download_link", "preview_link" });
}

juce::String CellComponent::getNodeAssetURL() const
{
    juce::String last;
    // Only a web address ends the search. When none is found, "last" holds the text of "path", the
    // final key.
    for (const auto* key : { "download_link", "preview_link", "path" })
    {
        last = node[key].toString();
        if (StoreFormat::isWebAddress(last))
            return last;
    }
    // An id of 1 or more outranks a local path: an item with id 7 and only a file path gets the
    // service address ending in 7. The path is returned only for an item without such an id.
    if (const int id = node.getProperty("id", -1); id >= 1)
        return ServiceAddress::endpoint("audioclip/download/") + juce::String(id);
    return last;
}
