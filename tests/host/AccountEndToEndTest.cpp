// The account screen and the save panel of the bundle, driven by real X pointer and key events at the
// positions its UI reports give, against the stand-in service that the isolated home's settings name.
#include "framework/shared/MySharedData.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "support/BundleWindowTest.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

class Vst3Account : public BundleWindowTest
{
protected:
    void SetUp() override
    {
        BundleWindowTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that call, so it has to be
        // tested here before the service is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        service.setReply("customer/login/",
                         LoopbackWebService::Reply::json(
                             R"({"id":7,"userId":7,"email":"ann@example.com","name":"Ann","token":"T1"})"));
        service.setReply("updates/get_all_current_versions/",
                         LoopbackWebService::Reply::json(
                             R"([{"product":"Vantorel","version":"9.50","download":"https://x.test/V.pkg"},)"
                             R"({"product":"Drum Kit 2","version":"1.00","download":"https://x.test/D.pkg"}])"));
        service.setReply("presets/upload_preset/",
                         LoopbackWebService::Reply::json(R"({"preset":{"id":41,"name":"My Cool Preset"}})"));
    }

    // Lower-case letters, spaces and "_" (a shifted key).
    void type(const juce::String& text)
    {
        for (auto c : text)
        {
            // The underscore needs Shift held around its key; other characters go by key name,
            // with "space" for a blank. The temporary string behind toRawUTF8() lives until the
            // whole call ends, so the pointer stays valid while the key is typed.
            if (c == '_')
            {
                driver.pressKey("Shift_L");
                driver.typeKey("underscore");
                driver.releaseKey("Shift_L");
            }
            else
                driver.typeKey(c == ' ' ? "space" : juce::String::charToString(c).toRawUTF8());
        }
        PeerMouse::pump(100);
    }
};

TEST_F(Vst3Account, SignsInListsUpdatesAndSavesAPresetThroughTheBundlesWindows)
{
    ASSERT_TRUE(open());
    auto main = report("AP_Editor", 1);
    const auto* menu = main.find({}, "menu");
    ASSERT_NE(menu, nullptr);
    // Counted before the click, so that the menu shows up as one window more than there was.
    const auto windowsBefore = driver.countTopLevelWindows();
    ASSERT_TRUE(driver.click(menu->screenBounds().getCentre()));
    ASSERT_TRUE(pumpUntil([&] { return driver.countTopLevelWindows() > windowsBefore; }, 5000)) << "no menu";
    driver.typeKey("Down");
    driver.typeKey("Return");

    auto account = report("account", 1);
    EXPECT_TRUE(reports.getChildFile("account.png").existsAsFile());
    const auto* partner = shallowest(account, "LoginImageButton", "Quorvel");
    ASSERT_NE(partner, nullptr);
    ASSERT_TRUE(driver.click(centreOf(*partner, panelScale)));

    // The form slides in: its fields are the unnamed label (user) and "password".
    account = reportWhere("account", [](const UiReportFile& r) {
        const auto* password = shallowest(r, "juce::Label", "password");
        return password != nullptr && password->screen.x > 0;
    });
    // Searched again in the report now held, since assigning it replaced the lines that earlier
    // pointers referred to.
    const auto* password = shallowest(account, "juce::Label", "password");
    ASSERT_NE(password, nullptr);
    // Takes the lowest unnamed label that is still above the password field at the same depth.
    // With such labels at y 100 and 140 and the password at 180, the one at 140 is chosen.
    const UiReportFile::Line* user = nullptr;
    for (auto& l : account.lines)
        if (l.showing && l.className == "juce::Label" && l.name.isEmpty() && l.depth == password->depth
            && l.screen.y < password->screen.y && (user == nullptr || l.screen.y > user->screen.y))
            user = &l;
    ASSERT_NE(user, nullptr);
    const auto passwordAt = centreOf(*password, panelScale);
    // Stays at the origin when no button matches, which the assertion after the loop treats as not
    // found. Only a "Login" button below the password field counts.
    juce::Point<int> submitAt;
    for (auto& l : account.lines)
        if (l.showing && l.className == "juce::TextButton" && l.name == "Login" && l.screen.y > password->screen.y)
            submitAt = centreOf(l, panelScale);
    ASSERT_NE(submitAt, juce::Point<int>());

    ASSERT_TRUE(driver.click(centreOf(*user, panelScale)));
    PeerMouse::pump(200);
    type("ann");
    ASSERT_TRUE(driver.click(passwordAt));
    PeerMouse::pump(200);
    type("pw1");
    ASSERT_TRUE(driver.click(submitAt));

    const auto userFile = settingsDir().getChildFile(MySharedData::userFileName);
    // The file is written some time after the click, so it is polled until it holds the id from
    // the canned login reply.
    ASSERT_TRUE(pumpUntil([&] { return (int) SettingsFile::read(userFile)["id"] == 7; }, 10000));
    EXPECT_EQ(SettingsFile::read(userFile)["email"].toString(), "ann@example.com");
    // The raw text is searched rather than single fields, so the password or token in plain form
    // would be found under whatever key it was stored.
    const auto stored = userFile.loadFileAsString();
    EXPECT_FALSE(stored.contains("pw1"));
    EXPECT_FALSE(stored.contains("T1"));
    ASSERT_EQ(service.count("customer/login/"), 1);

    // "GET UPDATES" is the selector's bottom third.
    account = report("account", account.number() + 1);
    const auto* selector = shallowest(account, "AccountUI::SectionSelector", {});
    ASSERT_NE(selector, nullptr);
    // The selector's position is already in screen pixels, but its size must be scaled. The middle
    // of the bottom third is at 5/6 of the height: 90 units at scale 2 are 180 pixels, the third
    // runs from 120 to 180, and the click lands at 150.
    ASSERT_TRUE(driver.click(selector->screen
                             + juce::Point<int>(juce::roundToInt(selector->bounds.getWidth() * panelScale / 2),
                                                juce::roundToInt(selector->bounds.getHeight() * panelScale * 5 / 6))));
    // Waits for exactly two showing links, one for each product in the canned reply.
    account = reportWhere("account", [](const UiReportFile& r) {
        int rows = 0;
        for (auto& l : r.lines)
            rows += l.showing && l.className == "OpenedLink" ? 1 : 0;
        return rows == 2;
    });
    EXPECT_NE(shallowest(account, "OpenedLink", "Drum Kit 2"), nullptr) << "the stand-in's rows are listed";
    const auto updatesPicture = reports.getChildFile("account.png");
    EXPECT_TRUE(updatesPicture.existsAsFile());

    // A click on the dimmed area closes the account window; the toolbar's save button opens the save panel.
    ASSERT_TRUE(driver.click({ 5, 5 }));
    main = report("AP_Editor", 1);
    const auto* save = shallowest(main, {}, "save program");
    ASSERT_NE(save, nullptr);
    // A busy message thread may still show the account window when the first press on save arrives, and
    // that press then lands on its dimmed area: press again only once a press has plainly gone nowhere.
    const auto saveReport = reports.getChildFile("save.txt");
    for (int press = 0; press < 4 && ! saveReport.existsAsFile(); ++press)
    {
        ASSERT_TRUE(driver.click(save->screenBounds().getCentre()));
        // The result is not needed here, as the loop condition looks for the report again. Four
        // presses of up to 5 s each bound the wait.
        pumpUntil([&] { return saveReport.existsAsFile(); }, 5000);
    }

    auto panel = report("save", 1);
    EXPECT_TRUE(reports.getChildFile("save.png").existsAsFile());
    const auto* title = shallowest(panel, "juce::TextEditor", "name");
    const auto* saveButton = shallowest(panel, "juce::TextButton", "save");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(saveButton, nullptr);
    ASSERT_TRUE(driver.click(centreOf(*title, panelScale)));
    PeerMouse::pump(100);
    // Control+A selects the title already in the editor, so that the typed text replaces it.
    driver.pressKey("Control_L");
    driver.typeKey("a");
    driver.releaseKey("Control_L");
    type("my_cool preset");
    ASSERT_TRUE(driver.click(centreOf(*saveButton, panelScale)));

    // The typed "my_cool preset" is expected on disk with the underscore turned into a space and
    // each word capitalised.
    const auto saved = presetDir().getChildFile("Vantorel/User/My Cool Preset.fx");
    EXPECT_TRUE(pumpUntil([&] { return saved.existsAsFile(); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return service.count("presets/upload_preset/") == 1; }, 10000));
    // Taking the first request relies on the wait above having seen exactly one.
    const auto upload = service.getRequests("presets/upload_preset/")[0];
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].name, "preset_file");
}
