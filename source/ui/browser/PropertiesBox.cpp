/*
 * Describes the selected search result in one line of text and loads it when the button is
 * clicked. setItem() keeps a reference to the result's tree and decides whether the button shows;
 * the text is built afresh at each paint, so it follows later changes to the tree. A click is
 * routed by the plug-in's browse mode to a preset or a clip. Both routes copy what they need under
 * the search lock and release it before they call the plug-in.
 */
#include "ui/browser/PropertiesBox.h"

#include "framework/util/SharedHelpers.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/SearchLayout.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Stops at the first key that exists, even if its value is empty. With "preset_name" empty and
// "name" set to "Bass" it returns an empty string, where firstNotEmpty() returns "Bass".
juce::String firstPresent(const juce::ValueTree& tree, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (tree.hasProperty(key))
            return tree[key].toString();
    return {};
}

juce::String firstNotEmpty(const juce::ValueTree& tree, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (const auto value = tree[key].toString(); value.isNotEmpty())
            return value;
    return {};
}
} // namespace

PropertiesBox::PropertiesBox(InternalPlugin* p) : plugin(p)
{
    addChildComponent(loadButton);
    loadButton.addListener(this);
}

void PropertiesBox::resized() { loadButton.setBounds(getWidth() - 110, 5, 100, getHeight() - 10); }

void PropertiesBox::setItem(juce::ValueTree newItem)
{
    item = newItem;
    // A result that has only "name" or "pack_name", as a pack may, gets no button unless its type
    // is "preset".
    const bool loadable = item.isValid()
                          && (item.hasProperty("preset_name") || item.hasProperty("presetName")
                              || item.hasProperty("title") || item.hasType("preset"));
    loadButton.setVisible(loadable);
    resized();
    repaint();
}

juce::String PropertiesBox::getLine() const
{
    // The result tree changes on the search threads.
    const juce::ScopedLock sl(SearchLayout::searchLock);
    if (item.getNumProperties() == 0)
        return {};
    const auto name = firstPresent(item, { "preset_name", "presetName", "title", "name", "pack_name" });
    // The parent's name stands in only when the item has no "pack" property at all; one that is
    // present but empty leaves the pack out of the line.
    auto pack = item.hasProperty("pack") ? item["pack"].toString() : juce::String();
    if (! item.hasProperty("pack") && item.getParent().isValid())
        pack = item.getParent()["name"].toString();
    const auto author = firstPresent(item, { "producer", "artist", "user" });

    auto line = name;
    if (pack.isNotEmpty())
        line << "     Pack: " << pack;
    if (author.isNotEmpty())
        line << "     By: " << author;
    return line;
}

void PropertiesBox::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId).brighter(0.04f));
    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.2f));
    g.drawHorizontalLine(0, 0.0f, (float) getWidth());

    const auto line = getLine();
    if (line.isEmpty())
        return;
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(StyleSheet::getFont({ 12.0f }, StyleSheet::standardKerning));
    // With the button shown the text ends at 15 + width - 130, so 5 pixels before the button,
    // which starts at width - 110. Without it the text keeps 15 pixels free on both sides.
    const int width = getWidth() - (loadButton.isVisible() ? 130 : 30);
    g.drawText(line, 15, 0, width, getHeight(), juce::Justification::centredLeft, true);
}

void PropertiesBox::buttonClicked(juce::Button* button)
{
    if (button != &loadButton || plugin == nullptr)
        return;
    // In other browse modes a click does nothing.
    if (plugin->getBrowseMode() == 2)
        loadPreset();
    else if (plugin->getBrowseMode() == 0)
        loadClip();
}

void PropertiesBox::loadPreset()
{
    juce::String name;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        name = firstNotEmpty(item, { "preset_name", "presetName", "name" });
    }
    if (name.isEmpty())
        return;
    // Called after the lock is released, so the search threads don't wait for a preset to load.
    plugin->loadPreset(name, false);
    hideBrowser();
}

void PropertiesBox::loadClip()
{
    juce::String address;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        if (! item.hasProperty("download_link") && ! item.hasProperty("preview_link"))
            return;
        // An owned clip loads in full, any other as its preview. A missing link reads as empty and
        // ends the call below, so a clip that isn't owned and has only a "download_link" does
        // nothing.
        address = bool(item["owned"]) ? item["download_link"].toString() : item["preview_link"].toString();
    }
    if (address.isEmpty())
        return;

    const juce::URL url(address);
    const auto file = getLocalFileForDownload(url);
    if (file.existsAsFile())
    {
        plugin->loadAudio(file);
        hideBrowser();
    }
    else
    {
        // Only starts the download and leaves the browser open; a later click loads the clip once
        // the file exists.
        plugin->getWebClient().download(url);
    }
}

void PropertiesBox::hideBrowser()
{
    if (auto* window = findParentComponentOfClass<PresetBrowserLayout>())
        window->setVisible(false);
}
