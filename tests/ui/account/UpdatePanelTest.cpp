// The update page: rows and their buttons from the versions answer, the installers in "Updates", and the
// retry while the service has no products to list.
#include "AccountFixture.h"

#include "support/ReviewImages.h"
#include "ui/account/UpdatePanel.h"

namespace
{
// One key serves both the prepared reply and the request count, so the two speak of the same call.
const juce::String versionsPath { "updates/get_all_current_versions/" };

// The arguments go into the JSON unescaped, so none may hold a quote or a backslash, and the
// installer must come percent-encoded: "Setup%20Tool.pkg" stands for a file named "Setup
// Tool.pkg".
juce::String row(const juce::String& product, const juce::String& version, const juce::String& installer)
{
    return R"({"product":")" + product + R"(","version":")" + version + R"(","download":"https://x.test/files/)"
           + installer + R"("})";
}

juce::String rows(int n)
{
    juce::StringArray items;
    for (int i = 0; i < n; ++i)
        items.add(row("P" + juce::String(i), "1.0", "p.pkg"));
    return "[" + items.joinIntoString(",") + "]";
}
} // namespace

// The clock is set on the class, not on one panel, so it reaches the panels a test makes and must
// be taken out again afterwards.
class UpdatePage : public AccountTest
{
protected:
    UpdatePage()
    {
        // Reads clockNow at each call, so a test moves time for a panel already open just by
        // assigning to it.
        UpdatePanel::setClock([this] { return clockNow; });
        updateDir().createDirectory();
    }
    // The clock holds a pointer to this fixture and must not outlive it.
    ~UpdatePage() override { UpdatePanel::setClock({}); }

    // Builds one child per product with the key as its type, so a key must be a valid identifier:
    // "DrumKit2", not "Drum Kit 2". The version is a number here but text in the service's answer.
    static juce::ValueTree installed(std::initializer_list<std::pair<const char*, double>> products)
    {
        juce::ValueTree user("userData");
        for (const auto& [key, version] : products)
            user.appendChild(juce::ValueTree(key).setProperty("version", version, nullptr), nullptr);
        return user;
    }

    // Waits for at least one listed product, so it cannot serve where the answer is "[]". The rows
    // are not refreshed here; tests call updateRows() themselves.
    static bool answered(UpdatePanel& panel)
    {
        return pumpMessagesUntil([&panel] { return panel.getVersions().getNumChildren() > 0; });
    }

    // Starts at the real time because the files a test creates carry real time stamps.
    juce::Time clockNow = juce::Time::getCurrentTime();
};

TEST_F(UpdatePage, RowsCompareVersionsAndEveryButtonOpensItsProductPage)
{
    service.setReply(versionsPath, LoopbackWebService::Reply::json("[" + row("Synth", "1.20", "Synth.pkg") + ","
                                                                   + row("Bass", "1.9", "Bass.pkg") + ","
                                                                   + row("Drum Kit 2", "2.0", "Setup%20Tool.pkg") + ","
                                                                   + row("Keys", "1.0", "Keys.exe") + "]"));
    const auto synthInstaller = updateDir().getChildFile("Synth.pkg");
    synthInstaller.create();
    updateDir().getChildFile("Setup Tool.pkg").create();

    UpdatePanel waiting(installed({}));
    waiting.setSize(500, 60);
    ReviewImages::writeComponent(waiting, "account-updates-waiting");
    // With no rows yet, 34 above them and 45 below make 79, more than the 60 asked for.
    EXPECT_EQ(waiting.getHeight(), 79);

    UpdatePanel panel(installed({ { "Synth", 1.2 }, { "Bass", 1.1 }, { "Keys", 1.0 } }));
    ASSERT_TRUE(answered(panel));
    panel.updateRows();
    ASSERT_EQ(panel.getNumRows(), 4);
    // In row order: 1.2 equals "1.20" as a number; 1.1 is below 1.9; Drum Kit 2 is not installed
    // but its installer is on disk; 1.0 equals 1.0.
    const std::pair<const char*, bool> expected[] {
        { "Up To Date", false }, { "Get Update", true }, { "Install", true }, { "Up To Date", false }
    };
    for (int i = 0; i < 4; ++i)
    {
        auto* button = panel.getActionButton(i);
        EXPECT_EQ(button->getButtonText(), expected[i].first) << i;
        EXPECT_EQ(button->isEnabled(), expected[i].second) << i;
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(365, 34 + 22 * i, 113, 20)) << i;
        EXPECT_EQ(panel.getProductLink(i)->getBounds(), juce::Rectangle<int>(20, 34 + 22 * i, 113, 20)) << i;
    }
    EXPECT_FALSE(synthInstaller.exists()) << "an up-to-date product's installer goes";
    EXPECT_FALSE(panel.isInstalled("Drum Kit 2")) << "only a child named DrumKit2 counts";
    EXPECT_EQ(panel.getProductLink(2)->getURL().toString(true),
              shared->getServiceSettings().getProductsAddress() + "DrumKit2");
    ReviewImages::writeComponent(panel, "account-updates-rows");

    // The same answer for another user: an installed 1.0 below 2.0 gives "Get Update", not
    // "Install", although Setup Tool.pkg was put on disk.
    UpdatePanel drums(installed({ { "DrumKit2", 1.0 } }));
    ASSERT_TRUE(answered(drums));
    drums.updateRows();
    EXPECT_TRUE(drums.isInstalled("Drum Kit 2"));
    EXPECT_EQ(drums.getActionButton(2)->getButtonText(), "Get Update");
    EXPECT_EQ(drums.getActionButton(3)->getButtonText(), "Download") << "no installer on disk";

    for (int i : { 0, 1 })
    {
        opened.clear();
        // The click hides the panel, so the second round has to show it again.
        panel.setVisible(true);
        panel.getActionButton(i)->setEnabled(true); // a click reaches even a disabled row's button this way
        panel.getActionButton(i)->triggerClick();
        // triggerClick() only posts the click; the loop has to run before its effects can be seen.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        ASSERT_EQ(opened.size(), 1) << i;
        EXPECT_EQ(opened[0], panel.getProductLink(i)->getURL());
        EXPECT_FALSE(panel.isVisible());
    }
}

TEST_F(UpdatePage, GrowsWithItsRowsAndNeverShrinks)
{
    // 25 rows need 34 + 22 * 25 + 45 = 629. 20 rows need only 519, so the panel keeps the 550 it
    // already has.
    for (const auto& [n, height] : { std::pair<int, int> { 20, 550 }, { 25, 629 } })
    {
        service.setReply(versionsPath, LoopbackWebService::Reply::json(rows(n)));
        UpdatePanel panel(installed({}));
        ASSERT_TRUE(answered(panel)) << n;
        panel.updateRows();
        EXPECT_EQ(panel.getHeight(), height) << n;
    }
}

TEST_F(UpdatePage, InstallerFilesAreNamedAfterTheAddressAndOnlyOldInstallersAreCleared)
{
    UpdatePanel panel(installed({}));
    EXPECT_EQ(panel.getUpdateFileForURL(juce::URL("https://x.test/a/Setup%20Tool.pkg?v=2")),
              updateDir().getChildFile("Setup Tool.pkg"));
    // The last part of these addresses is empty, "." or "..", which would lead to the update
    // folder or its parent instead of a file in it. The empty File is the refusal.
    for (const auto* address : { "https://x.test/", "https://x.test/a/.", "https://x.test/a/.." })
        EXPECT_EQ(panel.getUpdateFileForURL(juce::URL(address)), juce::File()) << address;

    const auto folder = updateDir().getChildFile("Tool.pkg");
    // create() makes the missing parent too, so Tool.pkg becomes a folder with something in it.
    folder.getChildFile("inside").create();
    EXPECT_EQ(panel.getUpdateFileForURL(juce::URL("https://x.test/Tool.pkg")), folder);
    EXPECT_FALSE(folder.exists()) << "a folder in the installer's place goes";

    // Files created now, seen 2 d 23 h and then 3 d 1 h later.
    const juce::File outside = folders.getRoot().getChildFile("elsewhere");
    const auto outsideInstaller = outside.getChildFile("Other.pkg");
    outsideInstaller.create();
    ASSERT_TRUE(outside.createSymbolicLink(updateDir().getChildFile("linked"), true));
    // One file lies in a subfolder, one has another extension, and one folder has an installer's
    // name: the clean-up must go down into folders, yet delete only files ending as installers do.
    const auto pkg = updateDir().getChildFile("Old.pkg"), exe = updateDir().getChildFile("sub/Old.exe"),
               txt = updateDir().getChildFile("Old.txt"), pkgFolder = updateDir().getChildFile("Kept.pkg");
    for (const auto& f : { pkg, exe, txt })
        f.create();
    pkgFolder.createDirectory();

    clockNow = juce::Time::getCurrentTime() + juce::RelativeTime::days(2) + juce::RelativeTime::hours(23);
    // The clean-up runs in the constructor, so a new panel is made for each of the two ages.
    UpdatePanel early(installed({}));
    EXPECT_TRUE(pkg.exists() && exe.exists());

    clockNow = juce::Time::getCurrentTime() + juce::RelativeTime::days(3) + juce::RelativeTime::hours(1);
    UpdatePanel late(installed({}));
    EXPECT_FALSE(pkg.exists());
    EXPECT_FALSE(exe.exists());
    EXPECT_TRUE(txt.existsAsFile());
    EXPECT_TRUE(pkgFolder.isDirectory());
    EXPECT_TRUE(outsideInstaller.existsAsFile()) << "the clean-up follows no link";
}

TEST_F(UpdatePage, AnEmptyAnswerIsAskedAgainNoSoonerThanFiveSecondsLater)
{
    service.setReply(versionsPath, LoopbackWebService::Reply::json("[]"));
    UpdatePanel panel(installed({}));
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count(versionsPath) == 1; }));
    // The first call must be over before the quiet spell below, or no retry could be due anyway.
    ASSERT_TRUE(pumpMessagesUntil([&panel] { return ! panel.getClient().isThreadRunning(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400);
    EXPECT_EQ(service.count(versionsPath), 1);

    // The clock stood still until now, so exactly 5 s have passed for the panel, and that is
    // already enough for a retry.
    clockNow = clockNow + juce::RelativeTime::seconds(5.0);
    EXPECT_TRUE(pumpMessagesUntil([this] { return service.count(versionsPath) == 2; }));
    EXPECT_EQ(panel.getVersions().getNumChildren(), 0);
}
