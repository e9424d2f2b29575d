// The save panel against the stand-in service: what it shows, what it refuses and what a save writes,
// files and shares.
#include "framework/plugin/TestPlugin.h"
#include "framework/state/PresetFiles.h"
#include "framework/util/SharedHelpers.h"
#include "support/ReviewImages.h"
#include "ui/account/AccountFixture.h"
#include "ui/account/UserInfoBox.h"
#include "ui/browser/PresetSavePanel.h"

namespace
{
// Version 1.5, and a switch that makes it look busy loading.
class SavingPlugin : public TestPlugin
{
public:
    // The base class fills in the description first and then the version alone is replaced. A save
    // writes this "1.5" as "1.50".
    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        TestPlugin::fillInPluginDescription(d);
        d.version = "1.5";
    }
    bool isLoading() override { return busy || TestPlugin::isLoading(); }
    bool busy = false;
};
} // namespace

// The fixture adds a plug-in, an upload reply and an administrator to the account tests. A test
// prepares the user and the metadata, opens a panel, saves through it, and then looks at the
// metadata, the User folder and the service's log.
class PresetSave : public AccountTest
{
protected:
    static inline const juce::String adminEmail { "admin@example.com" };

    PresetSave()
    {
        // Each upload gets this same answer whatever title was sent, so a preset saved as "Lead"
        // is answered with "My Cool Preset" as well.
        service.setReply("presets/upload_preset/",
                         LoopbackWebService::Reply::json(
                             R"({"preset":{"id":41, "name":"My Cool Preset", "product_name":"Test Plugin"}})"));
    }

    ~PresetSave() override
    {
        // Uploads still queued are waited for while the plug-in exists, because it is a member and
        // is destroyed after this body.
        pumpMessagesUntil([this] { return plugin.getWebClient().getNumQueuedRequests() == 0; });
        // The administrator list belongs to the shared data and would carry over into a later
        // test.
        shared->getServiceSettings().setAdminIdentities({});
    }

    void signInAsAdmin()
    {
        // The list is set before the user data arrives, so the address is already known as an
        // administrator's when the user is taken over.
        shared->getServiceSettings().setAdminIdentities({ adminEmail });
        juce::ValueTree answer("userData");
        answer.setProperty("id", 9, nullptr);
        answer.setProperty("email", adminEmail, nullptr);
        shared->update_QV_UserData(answer);
        // A failed assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(shared->isUserAdmin());
    }

    // A ValueTree is a handle to shared data, so setting a property on the result changes the
    // plug-in's own metadata. It is fetched again for each use and not kept.
    juce::ValueTree meta() { return plugin.getCurrentMetadata(); }

    // Tests set the user and the metadata before this call, since the panel's fields and button
    // are checked straight after it opens.
    std::unique_ptr<PresetSavePanel> open()
    {
        auto panel = std::make_unique<PresetSavePanel>(&plugin);
        panel->setVisible(true);
        return panel;
    }

    static void saveAs(PresetSavePanel& panel, const juce::String& title)
    {
        panel.getTitleEditor().setText(title, false);
        // triggerClick posts the click and returns, so the loop has to run before the save takes
        // place.
        panel.getSaveButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    juce::File userFolder() const
    {
        return PresetFiles::pluginFolder(presetDir(), plugin.getName()).getChildFile("User");
    }

    SavingPlugin plugin;
};

TEST_F(PresetSave, LaysOutItsFieldsAndEnablesSavingOnlyForASignedInUser)
{
    auto signedOut = open();
    EXPECT_FALSE(signedOut->getSaveButton().isEnabled());
    EXPECT_EQ(signedOut->getSaveButton().getButtonText(), PresetSavePanel::signInToSaveText) << "says why";
    // The fields' words are hints over empty fields, not text the user has to delete first.
    for (auto [editor, hint] :
         { std::pair { &signedOut->getTitleEditor(), "name" }, std::pair { &signedOut->getTagsEditor(), "tags" },
           std::pair { &signedOut->getCommentsEditor(), "comments" } })
    {
        // The field must be truly empty, with the word held as a separate hint. Otherwise an
        // untouched field would save "tags" or "comments" as content.
        EXPECT_TRUE(editor->isEmpty()) << hint;
        EXPECT_EQ(editor->getTextToShowWhenEmpty(), hint);
    }

    signIn(7);
    auto panel = open();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 300, 420));
    EXPECT_EQ(panel->getTitleEditor().getBounds(), juce::Rectangle<int>(10, 30, 280, 20));
    EXPECT_EQ(panel->getPackBox().getBounds(), juce::Rectangle<int>(10, 75, 280, 20));
    EXPECT_EQ(panel->getTagsEditor().getBounds(), juce::Rectangle<int>(10, 120, 280, 20));
    EXPECT_EQ(panel->getCommentsEditor().getBounds(), juce::Rectangle<int>(10, 165, 280, 60));
    EXPECT_EQ(panel->getSaveButton().getBounds(), juce::Rectangle<int>(10, 229, 280, 30));
    EXPECT_EQ(panel->getUserCard().getBounds(), juce::Rectangle<int>(10, 316, 280, 100));
    EXPECT_EQ(panel->getUserCard().getPicture().getShownId(), 7);
    EXPECT_TRUE(panel->getSaveButton().isEnabled());
    EXPECT_EQ(panel->getSaveButton().getButtonText(), PresetSavePanel::saveText);
    EXPECT_TRUE(panel->getCommentsEditor().isMultiLine());

    // The share toggle is out of sight and on, whatever the preset said.
    meta().setProperty("shared", false, nullptr);
    auto unshared = open();
    unshared->setSize(300, 500);
    EXPECT_FALSE(unshared->getShareToggle().isVisible());
    EXPECT_TRUE(unshared->getShareToggle().getToggleState());
    // The card keeps 4 pixels below its 100: a height of 420 puts it at 316, and 500 at 396. It is
    // anchored to the bottom edge, while the fields hang from the top.
    EXPECT_EQ(unshared->getUserCard().getY(), 396);
    ReviewImages::writeComponent(*panel, "save-panel-user");
}

TEST_F(PresetSave, RefusesAnUnnamedPresetAndIgnoresClicksWhileBusyOrOnReturn)
{
    signIn(7);
    // This value marks the metadata as untouched. The panel holds other tags, so a refused save
    // that still wrote its fields would replace it.
    meta().setProperty("tags", "keep", nullptr);
    auto panel = open();
    panel->getTagsEditor().setText("rock, pop", false);
    // The titles are the field's own hint, separators without a letter or digit, nothing, and a
    // blank. The hint is matched exactly: "name " with a trailing space is accepted in the next
    // test.
    for (const auto* title : { "name", "_ _", "", " " })
    {
        const auto before = windows.getMessages().size();
        saveAs(*panel, title);
        EXPECT_EQ(windows.getMessages().size(), before + 1) << title;
        // The count taken before the click is also the index of the message that the click adds.
        EXPECT_EQ(windows.getMessages()[before], "You must name the preset") << title;
    }
    EXPECT_EQ(meta()["tags"].toString(), "keep");

    const auto refusals = windows.getMessages().size();
    // The user is signed in and the title is valid, so the busy state is the one thing that can
    // stop this save. It is dropped without a message, unlike a bad title.
    plugin.busy = true;
    saveAs(*panel, "Lead");
    plugin.busy = false;
    EXPECT_FALSE(meta().hasProperty("name"));
    EXPECT_EQ(windows.getMessages().size(), refusals) << "a busy plug-in shows nothing";

    panel->getTitleEditor().setText("Lead", false);
    panel->getTitleEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(meta().hasProperty("name")) << "Return does not save";
    EXPECT_TRUE(panel->isVisible());
    // None of the attempts above may have reached the disk, so not even the folder exists.
    EXPECT_FALSE(userFolder().exists());
}

TEST_F(PresetSave, SavesTheProperTitleIntoUserAndSharesTheFile)
{
    signIn(7);
    auto panel = open();
    // The list tests the clean-up of tags: spaces around an entry go, the one-letter "a" is
    // dropped, and the comma inside quotes does not split. The result is rock, hip hop and the
    // quoted "x, y".
    panel->getTagsEditor().setText("rock, hip hop ,a, \"x, y\"", false);
    panel->getCommentsEditor().setText("warm\nand wide", false);
    // The underscore counts as a space and each word gets a capital, so "my_cool preset" is stored
    // as "My Cool Preset", both in the metadata and as the file name.
    saveAs(*panel, "my_cool preset");

    EXPECT_FALSE(panel->isVisible()) << "a finished save hides the panel";
    const auto file = userFolder().getChildFile("My Cool Preset.fx");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(meta()["name"].toString(), "My Cool Preset");
    EXPECT_EQ(meta()["preset_name"].toString(), "My Cool Preset");
    EXPECT_EQ(meta()["tags"].toString(), "rock,hip hop,\"x, y\"");
    EXPECT_EQ(meta()["comments"].toString(), "warm\nand wide");
    EXPECT_EQ(meta()["pack"].toString(), "User");
    EXPECT_EQ(meta()["product_name"].toString(), "Test Plugin");
    EXPECT_EQ(meta()["product_version"].toString(), "1.50");
    EXPECT_TRUE(meta().hasProperty("group"));
    EXPECT_TRUE(plugin.getPresetsList().contains("My Cool Preset"));

    // The file and the metadata are already in place here, but the upload runs on its own, so its
    // message is waited for before the log is read.
    ASSERT_TRUE(pumpMessagesUntil([this] { return windows.getMessages().contains("Preset Saved"); }));
    const auto uploads = service.getRequests("presets/upload_preset/");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].name, "preset_file");
    // The upload has to carry the same content as the file on disk.
    EXPECT_EQ(uploads[0].files[0].data.toString(), file.loadFileAsString());

    // Other spellings of a title, including ones holding path characters, land under the saved name.
    for (const auto& [typed, proper] : { std::pair<const char*, const char*> { "myPreset", "My Preset" },
                                         { "name ", "Name" },
                                         { "AC/DC: live", nullptr } })
    {
        // Clearing the log makes the count of one below belong to this title alone.
        service.clearLog();
        saveAs(*panel, typed);
        // A null expectation means that the name is computed with toProperName, for the title
        // whose slash and colon make its result less plain.
        const auto name = proper != nullptr ? juce::String(proper) : toProperName(typed);
        EXPECT_EQ(meta()["name"].toString(), name);
        // The metadata keeps the name as it is, while the file goes by fileNameFor, because
        // characters such as "/" cannot stand in a file name.
        const auto saved = userFolder().getChildFile(PresetFiles::fileNameFor(name));
        EXPECT_TRUE(saved.existsAsFile()) << typed;
        ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("presets/upload_preset/") == 1; })) << typed;
        EXPECT_EQ(service.getRequests("presets/upload_preset/")[0].files.size(), 1u) << typed << " found its file";
    }
}

TEST_F(PresetSave, ARetitledPresetLosesItsServerIdsUnlessOnlyTheCaseChanged)
{
    signIn(7);
    // "BASS HIT" equals the stored "Bass Hit" apart from case, so it is still the same preset and
    // keeps its ids. "Bass Hit 2" is a new preset and must not point at the old server record.
    for (const auto& [title, keeps] : { std::pair<const char*, bool> { "BASS HIT", true }, { "Bass Hit 2", false } })
    {
        auto m = meta();
        // The name and the ids are set in each round, because the save of the round before has
        // changed them.
        m.setProperty("name", "Bass Hit", nullptr);
        for (const auto* key : { "id", "AssetId", "userId", "pack_id" })
            m.setProperty(key, 3, nullptr);
        auto panel = open();
        saveAs(*panel, title);
        for (const auto* key : { "id", "AssetId", "userId", "pack_id" })
            EXPECT_EQ(meta().hasProperty(key), keeps) << title << " " << key;
        // This round's upload is waited out so that it does not overlap with the metadata the next
        // round sets up.
        pumpMessagesUntil([this] { return plugin.getWebClient().getNumQueuedRequests() == 0; });
    }
}

TEST_F(PresetSave, OnlyAnAdministratorPicksThePack)
{
    // Creating a file also creates its folder, which gives the box two packs to offer, Bass and
    // User.
    for (const auto* pack : { "Bass", "User" })
        PresetFiles::pluginFolder(presetDir(), plugin.getName()).getChildFile(pack).getChildFile("A.fx").create();
    meta().setProperty("pack", "Bass", nullptr);

    signIn(7);
    auto user = open();
    EXPECT_FALSE(user->getPackBox().isEnabled());
    // The metadata says Bass, yet an ordinary user is held to User, with the box disabled.
    EXPECT_EQ(user->getPackBox().getText(), "User");

    ASSERT_NO_FATAL_FAILURE(signInAsAdmin());
    auto admin = open();
    EXPECT_TRUE(admin->getPackBox().isEnabled());
    EXPECT_TRUE(admin->getPackBox().isTextEditable());
    EXPECT_EQ(admin->getPackBox().getText(), "Bass");
    // User is expected as the last item, although the preset's own pack, Bass, is the one
    // selected.
    EXPECT_EQ(admin->getPackBox().getItemText(admin->getPackBox().getNumItems() - 1), "User");
    ReviewImages::writeComponent(*admin, "save-panel-admin");

    meta().setProperty("pack", "Nowhere", nullptr);
    auto unmatched = open();
    // An id of 0 means that no item is selected, since "Nowhere" matches no folder.
    EXPECT_EQ(unmatched->getPackBox().getSelectedId(), 0);
    // The text matches no item in the list, so the save has to take the pack from what was typed
    // and not from the selection.
    unmatched->getPackBox().setText("Fresh", juce::dontSendNotification);
    saveAs(*unmatched, "Lead");
    EXPECT_EQ(meta()["pack"].toString(), "Fresh");
}
