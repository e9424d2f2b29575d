// Where the account views are shown: the account screen's "MY ACCOUNT" page and the save panel's card.
#include "AccountFixture.h"

#include "ui/account/UserInfoBox.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/account/AccountUI.h"
#include "ui/browser/PresetSavePanel.h"

class AccountWiring : public AccountTest
{};

TEST_F(AccountWiring, TheAccountScreenShowsTheProfileAndTheSavePanelTheUsersCard)
{
    AccountUI account(nullptr);
    auto& page = account.getProfilePage();
    ASSERT_NE(page.getParentComponent(), nullptr);
    EXPECT_TRUE(page.isVisible());
    EXPECT_GE(page.getHeight(), UserProfileLayout::minimumHeight);
    EXPECT_GT(page.getWidth(), 300);
    EXPECT_TRUE(page.getSignIn().isVisible());

    signIn(7);
    PresetSavePanel panel(nullptr);
    auto& card = panel.getUserCard();
    EXPECT_EQ(card.getPicture().getShownId(), 7);
    EXPECT_EQ(card.getBounds(), juce::Rectangle<int>(10, 316, 280, 100));
}
