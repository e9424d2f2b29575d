// The user strip: its layout signed in and out, what it draws, and where its buttons lead.
#include "framework/util/ServiceAddress.h"
#include "support/ReviewImages.h"
#include "ui/account/UserLayoutStrip.h"
#include "ui/editor/AP_Layout.h"
#include "ui/editor/EditorFixture.h"

// Test fixture that swaps the shared URL opener for one that records the address, so a button's
// link can be checked without starting a browser. The destructor puts the opener back and logs
// out, leaving no signed-in user or test opener in the shared data.
class UserStrip : public EditorTest
{
protected:
    UserStrip()
    {
        shared->setSettingsLoaded();
        // The lambda captures this, so it must be taken out again before the fixture dies;
        // std::exchange installs it and keeps the old opener in one step.
        previousOpener = std::exchange(shared->openUrl, [this](const juce::URL& url) {
            opened.add(url);
            return true;
        });
    }
    ~UserStrip() override
    {
        shared->openUrl = previousOpener;
        shared->logout();
    }

    void signIn()
    {
        auto user = shared->getUserData();
        user.setProperty("name", "Ann", nullptr);
        user.setProperty("email", "ann@example.com", nullptr);
        user.setProperty("id", 7, nullptr);
        shared->setUserBalance(12.75);
    }

    juce::Array<juce::URL> opened;
    std::function<bool(const juce::URL&)> previousOpener;
};

TEST_F(UserStrip, SignedInItShowsPictureButtonsNameAndBalance)
{
    signIn();
    UserLayoutStrip strip;
    strip.setSize(400, 60);
    // A 60 high strip less 4 above and below leaves a 52 pixel square. The buttons end at 370 + 26
    // = 396, also 4 from the edge, and the second starts at 4 + 26 + 1 = 31.
    EXPECT_EQ(strip.getPicture().getBounds(), juce::Rectangle<int>(4, 4, 52, 52));
    EXPECT_EQ(strip.getMainButton().getButtonText(), "X");
    EXPECT_EQ(strip.getMainButton().getBounds(), juce::Rectangle<int>(370, 4, 26, 26));
    EXPECT_EQ(strip.getCashButton().getBounds(), juce::Rectangle<int>(370, 31, 26, 26));
    EXPECT_TRUE(strip.getCashButton().isVisible());
    EXPECT_EQ(strip.getPicture().getShownId(), 7);
    // The cents are cut off, not rounded: 12.75 would otherwise read $13.
    EXPECT_EQ(UserLayoutStrip::balanceText(shared->getUserBalance()), "$12");
    EXPECT_TRUE(strip.drawsDetails());
    ReviewImages::writeComponent(strip, "account-user-strip");

    // Either side alone is enough to drop the details: 99 is too narrow at full height, 29 too low
    // at full width.
    for (const auto& [w, h] : { std::pair<int, int> { 99, 60 }, { 400, 29 } })
    {
        strip.setSize(w, h);
        EXPECT_FALSE(strip.drawsDetails()) << w << " x " << h;
    }

    strip.setSize(400, 60);
    // triggerClick only posts the click, so the message loop has to run before its result can be
    // checked.
    strip.getCashButton().triggerClick();
    pump(20);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(true), ServiceAddress::endpoint("customer/view"));

    strip.getMainButton().triggerClick();
    pump(20);
    EXPECT_FALSE(shared->is_Logged_In());
    EXPECT_EQ(strip.getMainButton().getButtonText(), "Login");
    // Signed out, the button sits in the centre: (400 - 100) / 2 = 150 and (60 - 20) / 2 = 20.
    EXPECT_EQ(strip.getMainButton().getBounds(), juce::Rectangle<int>(150, 20, 100, 20));
    EXPECT_FALSE(strip.getPicture().isVisible());
    EXPECT_FALSE(strip.getCashButton().isVisible());
}

TEST_F(UserStrip, LoginOpensTheAccountScreenOnlyInsideAPluginScreen)
{
    UserLayoutStrip loose;
    loose.setSize(400, 60);
    loose.getMainButton().triggerClick();
    pump(20);
    EXPECT_EQ(Screen::getNumOpen(), 0);

    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto* strip = new UserLayoutStrip();
    strip->setSize(400, 60);
    AP_Layout layout(strip, &plugin);
    strip->getMainButton().triggerClick();
    pump(30);
    EXPECT_EQ(openPanelTitles(), juce::StringArray("My Account"));
}
