// Pictures of the sign-in panels, the profile page, the cards and the picture boxes, for a person to look
// at (review-images in the build folder).
#include "AccountFixture.h"

#include "support/ReviewImages.h"
#include "ui/account/UserInfoBox.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/toolkit/ImageBox.h"

namespace
{
// On the default look-and-feel's window background, as the account screen shows them.
juce::Image snapshot(juce::Component& c)
{
    // The image starts transparent and the window background goes in first, because a component
    // paints just its own content and its gaps would otherwise come out see-through in the
    // picture.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(c.findColour(StyleSheet::backgroundColorId));
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

class AccountReviewImages : public AccountTest
{};

TEST_F(AccountReviewImages, WritesEachPanelModeAndCard)
{
    LoginLayout panel;
    panel.setSize(400, 200);
    EXPECT_TRUE(ReviewImages::write(snapshot(panel.getPartnerPanel()), "account-partner-panel").existsAsFile());
    // The form is hidden behind the partner panel at the start, so its bounds, visibility and
    // opacity are set by hand to picture it without running the slide between the two.
    auto& form = panel.getForm();
    form.setBounds(panel.getLocalBounds());
    form.setVisible(true);
    form.setAlpha(1.0f);
    form.passwordField.setText("secret", juce::dontSendNotification);
    ReviewImages::write(snapshot(form), "account-form-login");
    // The tabs are switched without notification, so no click handling follows and the form has to
    // be told to lay itself out again for sign-up.
    form.signUpTab.setToggleState(true, juce::dontSendNotification);
    form.loginTab.setToggleState(false, juce::dontSendNotification);
    form.resized();
    ReviewImages::write(snapshot(form), "account-form-signup");

    {
        UserProfileLayout page;
        page.setSize(600, 300);
        ReviewImages::write(snapshot(page), "account-profile-signed-out");
    }
    // The signed-out page above is closed off in its own block, so it is gone before the shared
    // user data changes.
    signIn(7);
    shared->getUserData().setProperty("name", "Ann", nullptr);
    UserProfileLayout page;
    page.setSize(400, 300);
    page.refreshUI();
    ReviewImages::write(snapshot(page), "account-profile-signed-in");

    juce::ValueTree info("response");
    info.setProperty("id", 7, nullptr);
    info.setProperty("userId", 7, nullptr);
    info.setProperty("name", "Ann", nullptr);
    info.setProperty("headline", "Makes loops", nullptr);
    for (const auto height : { 80, 120 })
    {
        UserInfoBox card(7);
        card.setUser(info);
        card.setSize(300, height);
        ReviewImages::write(snapshot(card), "account-card-" + juce::String(height));
    }

    const auto file = folders.getRoot().getChildFile("picture.png");
    // To cover the 160 by 120 box, the 160 by 90 picture grows by 4/3 to about 213 by 120 and
    // overflows at the sides.
    writeFile(file, pngOf(juce::Colours::seagreen, 160, 90));
    for (const auto dark : { false, true })
    {
        ImageBox box;
        box.setSize(160, 120);
        box.darkEdges = dark;
        box.setImageFile(file);
        ReviewImages::write(snapshot(box), dark ? "account-image-box-dark-edges" : "account-image-box");
    }
}
