/*
 * Fills a form from the plug-in's current metadata and, on a click of the button, writes the form
 * back and saves the preset. Until then the fields are only text in the editors. A save checks the
 * title, fills the metadata tree, and then goes through assets, library entry, preset file, web
 * upload and preset tree in that order, because the later steps use what the earlier ones
 * produced. Sign-in decides whether the button works, and administrator rights decide whether the
 * pack can be chosen.
 */
#include "ui/browser/PresetSavePanel.h"

#include "framework/state/PresetFiles.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "ui/account/UserInfoBox.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/UiReport.h"

namespace
{
constexpr int margin = 10;
} // namespace

PresetSavePanel::PresetSavePanel(InternalPlugin* p) : plugin(p), userCard(std::make_unique<UserInfoBox>(-1))
{
    if (plugin != nullptr)
    {
        metadata = plugin->getCurrentMetadata();
        // A preset without the service's owner was never matched with its shared copy: ask once, so a
        // save keeps the server's ids of a preset that is only being updated.
        if (! metadata.hasProperty("userId"))
            plugin->refreshPresetMeta(true);
    }

    // "preset_name" wins over "name". A missing property reads as an empty string, so a missing
    // and an empty "preset_name" both fall back.
    auto title = metadata.getProperty("preset_name").toString();
    if (title.isEmpty())
        title = metadata.getProperty("name").toString();
    addAndMakeVisible(titleEditor);
    showWithHint(titleEditor, title, unnamedTitle);
    titleEditor.addListener(this);

    addAndMakeVisible(packBox);
    fillPackBox();

    addAndMakeVisible(tagsEditor);
    showWithHint(tagsEditor, metadata.getProperty("tags").toString(), tagsHint);
    addAndMakeVisible(commentsEditor);
    commentsEditor.setMultiLine(true, true);
    showWithHint(commentsEditor, metadata.getProperty("comments").toString(), commentsHint);
    tagsEditor.addListener(this);
    commentsEditor.addListener(this);

    addAndMakeVisible(saveButton);
    saveButton.addListener(this);
    saveButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addChildComponent(shareToggle);
    shareToggle.setToggleState(static_cast<bool>(metadata.getProperty("shared", true)), juce::dontSendNotification);

    addAndMakeVisible(*userCard);
    userCard->setUser(sharedData->getUserData());

    // Calls resized() at once, which places every control and reads the sign-in state, so the
    // children, the user card included, have to be made before this line.
    setSize(defaultWidth, defaultHeight);
    setRepaintsOnMouseActivity(true);
    ownClient.addChangeListener(this);
    UiReport::watch(*this, "save");
}

PresetSavePanel::~PresetSavePanel()
{
    ownClient.removeChangeListener(this);
    userCard.reset();
}

void PresetSavePanel::fillPackBox()
{
    if (plugin != nullptr)
    {
        const auto packs = plugin->getPresetPacks();
        // Item IDs start at 1 because a combo box keeps 0 for "nothing selected".
        for (int i = 0; i < packs.size(); ++i)
            if (packs[i].isNotEmpty())
                packBox.addItem(packs[i], i + 1);
    }
    // The user pack goes in last, and the branch for ordinary users below selects it as the last
    // item. Without a plug-in it is the only entry.
    packBox.addItem(InternalPlugin::userPackName, packBox.getNumItems() + 1);

    if (sharedData->isUserAdmin())
    {
        packBox.setEditableText(true);
        // Preselects the pack the preset is already filed under, or the user pack if it names
        // none. The comparison is exact, case included; a pack that isn't in the list leaves the
        // box without a selection.
        const auto pack = metadata.getProperty("pack", InternalPlugin::userPackName).toString();
        for (int i = 0; i < packBox.getNumItems(); ++i)
            if (packBox.getItemText(i) == pack)
                packBox.setSelectedItemIndex(i, juce::dontSendNotification);
    }
    else
    {
        // Only administrators file presets into the maker's packs; everyone else saves into "User".
        packBox.setEditableText(false);
        packBox.setEnabled(false);
        packBox.setSelectedItemIndex(packBox.getNumItems() - 1, juce::dontSendNotification);
    }
}

// The field's word is a hint shown while the field is empty, never text to delete; a preset saved with
// the word itself as its value (as earlier versions did) shows the hint too.
void PresetSavePanel::showWithHint(juce::TextEditor& editor, const juce::String& text, const juce::String& hint)
{
    editor.setTextToShowWhenEmpty(
        hint, StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white).withAlpha(0.4f));
    // An editor showing its hint still returns an empty text, so save() can't take the hint for a
    // value. The last argument keeps listeners from being told about this change.
    editor.setText(text == hint ? juce::String() : text, false);
}

juce::String PresetSavePanel::cleanTags(const juce::String& typed)
{
    juce::StringArray pieces;
    pieces.addTokens(typed, ",", "\"");
    juce::StringArray kept;
    // Length is measured after trimming, so " x " counts as one character and is dropped, as is
    // the empty piece between two commas in a row.
    for (const auto& piece : pieces)
        if (const auto tag = piece.trim(); tag.length() >= 2)
            kept.add(tag);
    return kept.joinIntoString(",");
}

void PresetSavePanel::mouseDown(const juce::MouseEvent&) { toFront(true); }

void PresetSavePanel::resized()
{
    const int w = getWidth() - 2 * margin;
    titleEditor.setBounds(margin, 30, w, 20);
    packBox.setBounds(margin, 75, w, 20);
    tagsEditor.setBounds(margin, 120, w, 20);
    commentsEditor.setBounds(margin, 165, w, 60);
    shareToggle.setBounds(margin, commentsEditor.getBottom() + 2, w, 20);
    // Shares its place with the toggle: the comments end at y 225, the toggle starts at 227 and
    // the button at 229. That works only while the toggle stays hidden; showing it needs a row of
    // its own.
    saveButton.setBounds(margin, commentsEditor.getBottom() + 4, w, 30);
    userCard->setBounds(margin, getHeight() - 104, w, cardHeight);

    // Sharing is part of saving here: the toggle stays on and out of sight.
    shareToggle.setToggleState(true, juce::dontSendNotification);
    shareToggle.setVisible(false);
    // The sign-in state is read here and nowhere else in the panel, so a change of it reaches the
    // button with the next resized().
    const bool signedIn = sharedData->is_Logged_In();
    saveButton.setEnabled(signedIn);
    // A greyed-out button says why it is.
    saveButton.setButtonText(signedIn ? saveText : signInToSaveText);
    saveButton.setTooltip(signedIn ? juce::String() : juce::String(signInToSaveTip));
}

void PresetSavePanel::paint(juce::Graphics& g)
{
    refreshColors();
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white).withAlpha(0.4f));
    const int width = juce::jmax(0, titleEditor.getWidth() - 20);
    // Captions take their height from the fields they belong to, so moving a field in resized()
    // moves its caption too. The title field at y 30, for example, has its caption at 13.
    const auto caption = [&](const juce::String& text, int top) {
        g.drawText(text, margin, top, width, 15, juce::Justification::centredLeft, true);
    };
    caption("Title ", titleEditor.getY() - 17);
    caption("Pack", packBox.getY() - 15);
    caption("Tags", tagsEditor.getY() - 15);
    caption("Comments ", commentsEditor.getY() - 15);
    caption("Preset by ", userCard->getY() - 16);
}

void PresetSavePanel::buttonClicked(juce::Button* button)
{
    if (button == &saveButton)
        save();
}

// Return doesn't save; save() is reached only through the button.
void PresetSavePanel::textEditorReturnKeyPressed(juce::TextEditor&) { repaint(); }

void PresetSavePanel::save()
{
    // The hint's own word is refused as a title because showWithHint() would show such a preset as
    // unnamed the next time. That test is exact, so "Name" passes it.
    const auto typed = titleEditor.getText();
    const auto properTitle = toProperName(typed);
    // A title of nothing but separators has no file name to be saved under.
    if (typed.trim().isEmpty() || typed == unnamedTitle || PresetFiles::fileNameFor(properTitle).isEmpty())
    {
        displayMessageWindow("You must name the preset");
        return;
    }
    // Leaves the panel open with its fields untouched, so the user can press the button again once
    // the plug-in is idle.
    if (plugin == nullptr || plugin->isLoadingOrSaving())
        return;

    // Fetched again because another preset may have become current since the panel was opened.
    metadata = plugin->getCurrentMetadata();
    // Has to be read before "name" is overwritten below. A new title makes a new preset, so the
    // ids that tie the metadata to the old one are removed. Case is ignored: going from "warm pad"
    // to "Warm Pad" keeps the ids and updates the same preset.
    const auto oldName = metadata.getProperty("name").toString();
    if (! properTitle.equalsIgnoreCase(oldName))
        for (const auto* key : { "id", "AssetId", "userId", "pack_id" })
            metadata.removeProperty(key, nullptr);

    metadata.setProperty("name", properTitle, nullptr);
    metadata.setProperty("preset_name", properTitle, nullptr);
    metadata.setProperty("tags", cleanTags(tagsEditor.getText()), nullptr);
    metadata.setProperty("group", juce::String(), nullptr);
    metadata.setProperty("comments", commentsEditor.getText(), nullptr);
    metadata.setProperty("pack", packBox.getText(), nullptr);
    metadata.setProperty("product_name", plugin->getName(), nullptr);
    metadata.setProperty("product_version", juce::String(plugin->getPlugVersion(), 2), nullptr);

    const bool admin = sharedData->isUserAdmin();
    plugin->uploadAssets(admin);
    plugin->updateLibraryMeta(metadata, true);
    // Is handed no metadata, so all properties must be set before this call. The search for the
    // file has to come after it, since a new preset has no file until then.
    plugin->saveCurrentPreset();

    // Found under the name the save writes, so titles holding path characters are found too.
    const auto found = PresetFiles::findNamed(plugin->getUserPluginPresetFolder(),
                                              PresetFiles::fileNameFor(properTitle));
    const auto file = found.isEmpty() ? juce::File() : found.getFirst();

    plugin->getWebClient().uploadPreset(metadata, file, false);
    plugin->addPreset(file);
    plugin->refreshPresetsTree();
    setVisible(false);
}

void PresetSavePanel::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &ownClient)
        return;
    // Both addresses are compared without their query parameters, so an upload sent with
    // parameters still matches.
    const auto uploadAddress = juce::URL(ServiceAddress::endpoint(uploadPath)).toString(false);
    for (const auto& answer : ownClient.getRecentResponsesNewestFirst())
    {
        if (answer.url.toString(false) != uploadAddress || answer.tree.getNumProperties() == 0)
            continue;
        for (int p = 0; p < answer.tree.getNumProperties(); ++p)
        {
            const auto key = answer.tree.getPropertyName(p);
            // Overwrites a property of the same name and leaves the others alone, so fields the
            // answer doesn't mention keep their values.
            metadata.setProperty(key, answer.tree[key], nullptr);
        }
    }
}
