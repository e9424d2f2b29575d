// The account screen and the save panel of the bundle, driven by real X pointer and key events at the
// positions its UI reports give, against the stand-in service that the isolated home's settings name.
#include "framework/shared/MySharedData.h"
#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "support/LoopbackWebService.h"
#include "support/PeerMouse.h"
#include "support/UiReportFile.h"
#include "support/Vst3DeckRun.h"
#include "support/Vst3Host.h"
#include "support/XScreenDriver.h"
#include "ui/toolkit/UiReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
// The account and save windows show their panels at 1.25 in a floating panel.
constexpr double panelScale = 1.25;

bool pumpUntil(const std::function<bool()>& done, int maxMs)
{
    for (int waited = 0;; waited += 20)
    {
        if (done())
            return true;
        if (waited >= maxMs)
            return false;
        PeerMouse::pump(20);
    }
}

juce::Point<int> centreOf(const UiReportFile::Line& line, double scale)
{
    return line.screen
           + juce::Point<int>(juce::roundToInt(line.bounds.getWidth() * scale / 2.0),
                              juce::roundToInt(line.bounds.getHeight() * scale / 2.0));
}

// The showing line of that class and name nearest the top of the tree.
const UiReportFile::Line* shallowest(const UiReportFile& report, const juce::String& className,
                                     const juce::String& name)
{
    const UiReportFile::Line* found = nullptr;
    for (auto& l : report.lines)
        if (l.showing && (className.isEmpty() || l.className == className) && l.name == name
            && (found == nullptr || l.depth < found->depth))
            found = &l;
    return found;
}
} // namespace

class Vst3Account : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay() || juce::Desktop::getInstance().getGlobalScaleFactor() != 1.0f)
            GTEST_SKIP() << "needs a display at scale 1";
        if (! driver.isAvailable())
            GTEST_SKIP() << driver.getProblem();

        juce::ValueTree settings("Vantorel");
        settings.setProperty(ServiceSettings::serviceAddressId, service.getBaseAddress(), nullptr);
        ASSERT_TRUE(SettingsFile::write(settings, SettingsFile::forProduct("Vantorel")));
        service.setReply("customer/login/",
                         LoopbackWebService::Reply::json(
                             R"({"id":7,"userId":7,"email":"ann@example.com","name":"Ann","token":"T1"})"));
        service.setReply("updates/get_all_current_versions/",
                         LoopbackWebService::Reply::json(
                             R"([{"product":"Vantorel","version":"9.50","download":"https://x.test/V.pkg"},)"
                             R"({"product":"Drum Kit 2","version":"1.00","download":"https://x.test/D.pkg"}])"));
        service.setReply("presets/upload_preset/",
                         LoopbackWebService::Reply::json(R"({"preset":{"id":41,"name":"My Cool Preset"}})"));

        reports = home.getRoot().getChildFile("reports");
        ::setenv(UiReport::folderVariable, reports.getFullPathName().toRawUTF8(), 1);
        juce::String error;
        instance = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
        PeerMouse::pump(1000); // the settings load after creation
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
        PeerMouse::pump(100);
        instance.reset();
        PeerMouse::pump(50);
        ::unsetenv(UiReport::folderVariable);
    }

    bool open()
    {
        editor.reset(instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        window = std::make_unique<juce::DocumentWindow>("Host", juce::Colours::black, 0, false);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        window->setContentNonOwned(editor.get(), true);
        window->setTopLeftPosition(40, 30);
        window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window->setVisible(true);
        return true;
    }

    // The report of that window numbered at least `number`.
    UiReportFile report(const juce::String& name, int number)
    {
        const auto file = reports.getChildFile(name + ".txt");
        EXPECT_TRUE(UiReportFile::waitFor(file, number, 15000)) << "no report " << number << " of " << name;
        return UiReportFile::read(file);
    }

    // Waits for a report of the window that passes the test; the last one read.
    UiReportFile reportWhere(const juce::String& name, const std::function<bool(const UiReportFile&)>& test)
    {
        UiReportFile last;
        const auto file = reports.getChildFile(name + ".txt");
        pumpUntil([&] { return file.existsAsFile() && test(last = UiReportFile::read(file)); }, 15000);
        return last;
    }

    // Lower-case letters, spaces and "_" (a shifted key).
    void type(const juce::String& text)
    {
        for (auto c : text)
        {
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

    Vst3DeckRun::TemporaryHome home;
    LoopbackWebService service { LoopbackWebService::Options::leavingTheServiceAddress() };
    XScreenDriver driver;
    juce::File reports;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(Vst3Account, SignsInListsUpdatesAndSavesAPresetThroughTheBundlesWindows)
{
    ASSERT_TRUE(open());
    auto main = report("AP_Editor", 1);
    const auto* menu = main.find({}, "menu");
    ASSERT_NE(menu, nullptr);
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
    const auto* password = shallowest(account, "juce::Label", "password");
    ASSERT_NE(password, nullptr);
    const UiReportFile::Line* user = nullptr;
    for (auto& l : account.lines)
        if (l.showing && l.className == "juce::Label" && l.name.isEmpty() && l.depth == password->depth
            && l.screen.y < password->screen.y && (user == nullptr || l.screen.y > user->screen.y))
            user = &l;
    ASSERT_NE(user, nullptr);
    const auto passwordAt = centreOf(*password, panelScale);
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
    ASSERT_TRUE(pumpUntil([&] { return (int) SettingsFile::read(userFile)["id"] == 7; }, 10000));
    EXPECT_EQ(SettingsFile::read(userFile)["email"].toString(), "ann@example.com");
    const auto stored = userFile.loadFileAsString();
    EXPECT_FALSE(stored.contains("pw1"));
    EXPECT_FALSE(stored.contains("T1"));
    ASSERT_EQ(service.count("customer/login/"), 1);

    // "GET UPDATES" is the selector's bottom third.
    account = report("account", account.number() + 1);
    const auto* selector = shallowest(account, "AccountUI::SectionSelector", {});
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(driver.click(selector->screen
                             + juce::Point<int>(juce::roundToInt(selector->bounds.getWidth() * panelScale / 2),
                                                juce::roundToInt(selector->bounds.getHeight() * panelScale * 5 / 6))));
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
    PeerMouse::pump(300);
    main = report("AP_Editor", 1);
    const auto* save = shallowest(main, {}, "save program");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(driver.click(save->screenBounds().getCentre()));

    auto panel = report("save", 1);
    EXPECT_TRUE(reports.getChildFile("save.png").existsAsFile());
    const auto* title = shallowest(panel, "juce::TextEditor", "name");
    const auto* saveButton = shallowest(panel, "juce::TextButton", "save");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(saveButton, nullptr);
    ASSERT_TRUE(driver.click(centreOf(*title, panelScale)));
    PeerMouse::pump(100);
    driver.pressKey("Control_L");
    driver.typeKey("a");
    driver.releaseKey("Control_L");
    type("my_cool preset");
    ASSERT_TRUE(driver.click(centreOf(*saveButton, panelScale)));

    const auto saved = presetDir().getChildFile("Vantorel/User/My Cool Preset.fx");
    EXPECT_TRUE(pumpUntil([&] { return saved.existsAsFile(); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return service.count("presets/upload_preset/") == 1; }, 10000));
    const auto upload = service.getRequests("presets/upload_preset/")[0];
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].name, "preset_file");
}
