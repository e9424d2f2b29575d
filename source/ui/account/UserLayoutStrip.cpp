/*
 * Presents the sign-in state as a picture, two buttons and two painted rows, or as a single button
 * when signed out. The shared user data drives it: a property change points the picture at the
 * current user, lays the strip out again and repaints. resized also sets the text of mainButton,
 * and buttonClicked reads that text to choose between signing out and opening the account screen,
 * so both must use the same "X". paint takes its measures from the bounds that resized gave the
 * children.
 */
#include "ui/account/UserLayoutStrip.h"

#include "framework/util/ServiceAddress.h"
#include "ui/editor/AP_Layout.h"
#include "ui/toolkit/StyleSheet.h"

UserLayoutStrip::UserLayoutStrip() : userData(sharedData->getUserData())
{
    addAndMakeVisible(picture);
    mainButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    mainButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::teal);
    addAndMakeVisible(mainButton);
    cashButton.setButtonText("Add Cash");
    // Kept toggled on so that the button draws its "on" background colour and "on" image.
    cashButton.setToggleState(true, juce::dontSendNotification);
    cashButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::green.withAlpha(0.5f));
    setCashIcon();
    addAndMakeVisible(cashButton);
    mainButton.addListener(this);
    cashButton.addListener(this);
    // ValueTree listeners belong to the particular tree object, so the handle is kept as a member
    // for as long as the strip listens.
    userData.addListener(this);
    if (sharedData->is_Logged_In())
        picture.setUserToDisplay(sharedData->getUserId());
    // Comes last because it triggers the first resized, which gives mainButton its text and places
    // children that must already be set up.
    setSize(300, 200);
}

UserLayoutStrip::~UserLayoutStrip()
{
    userData.removeListener(this);
    mainButton.removeListener(this);
    cashButton.removeListener(this);
}

void UserLayoutStrip::lookAndFeelChanged() { setCashIcon(); }

void UserLayoutStrip::setCashIcon()
{
    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    // Under another look and feel there is no icon to take; lookAndFeelChanged tries again later.
    if (sheet == nullptr)
        return;
    cashIcon.setPath(sheet->priceIcon.getPath());
    cashIcon.setFill(juce::Colours::greenyellow);
    // The fifth argument is the image for the toggled-on state. The button keeps its own copies,
    // so a change to cashIcon shows only after another call.
    cashButton.setImages(&cashIcon, nullptr, nullptr, nullptr, &cashIcon);
}

juce::String UserLayoutStrip::balanceText(float balance)
{
    // The cast cuts toward zero instead of rounding: 12.99 shows as "$12".
    return "$" + juce::String(static_cast<juce::int64>(balance));
}

void UserLayoutStrip::resized()
{
    const int w = getWidth(), h = getHeight();
    if (sharedData->is_Logged_In())
    {
        // Two square buttons share the height: at 50, s is 21, the upper one spans 4 to 25 and the
        // lower one 26 to 47.
        const int s = (h - 8) / 2;
        picture.setVisible(true);
        picture.setBounds(4, 4, h - 8, h - 8);
        mainButton.setButtonText("X");
        mainButton.setBounds(w - 4 - s, 4, s, s);
        cashButton.setVisible(true);
        cashButton.setBounds(w - 4 - s, h / 2 + 1, s, s);
        picture.repaint();
    }
    else
    {
        mainButton.setButtonText("Login");
        mainButton.setBounds(getLocalBounds().withSizeKeepingCentre(100, 20));
        picture.setVisible(false);
        cashButton.setVisible(false);
    }
}

void UserLayoutStrip::buttonClicked(juce::Button* button)
{
    if (button == &cashButton)
    {
        sharedData->openUrl(juce::URL(ServiceAddress::endpoint(accountPagePath)));
        return;
    }
    if (button != &mainButton)
        return;
    if (mainButton.getButtonText() == "X")
    {
        sharedData->logout();
        // Laying out again turns the "X" back into "Login", so the next click takes the other
        // branch.
        resized();
        // Without an AP_Layout among its parents, the strip ignores a click on "Login".
        repaint();
    }
    else if (auto* layout = findParentComponentOfClass<AP_Layout>())
        layout->launchAccountUI();
}

void UserLayoutStrip::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&)
{
    // setUserToDisplay returns early for an unchanged id, so frequent property changes, such as a
    // new balance, cost no new request.
    if (sharedData->is_Logged_In())
        picture.setUserToDisplay(sharedData->getUserId());
    resized();
    repaint();
}

float UserLayoutStrip::freeWidth() const
{
    // The 8 covers the outer margins. At 300 by 50 the picture takes 42 and the button 21, which
    // leaves 229.
    return static_cast<float>(getWidth() - 8 - picture.getWidth() - mainButton.getWidth());
}

bool UserLayoutStrip::drawsDetails() const
{
    return getWidth() >= 100 && getHeight() >= 30 && sharedData->is_Logged_In() && freeWidth() >= 5.0f;
}

void UserLayoutStrip::paint(juce::Graphics& g)
{
    refreshColors();
    if (! drawsDetails())
        return;
    const float f = freeWidth();
    // The same half height as the buttons in resized, so that the rows line up with them.
    const int r = (getHeight() - 8) / 2;
    const float x = static_cast<float>(picture.getRight() + 2);
    const auto box = StyleSheet::paletteColour(*this, StyleSheet::raisedColorId, juce::Colours::grey);
    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    const std::pair<const char*, juce::String> rows[] { { "user ", sharedData->getUserName() },
                                                        { "balance", balanceText(sharedData->getUserBalance()) } };
    for (int i = 0; i < 2; ++i)
    {
        const float y = static_cast<float>(i == 0 ? 4 : r + 5);
        const juce::Rectangle<float> caption(x, y, 0.33f * f, static_cast<float>(r - 1));
        // With 229 free, the caption is about 75.6 wide and the value about 147.1; starting at 48
        // they end near 273, just before the button at 275.
        const juce::Rectangle<float> value(caption.getRight() + 2.0f, y, 0.66f * f - 4.0f, caption.getHeight());
        g.setColour(box.withBrightness(0.55f));
        g.fillRect(caption);
        g.fillRect(value);
        g.setColour(text.withBrightness(0.7f));
        g.setFont(juce::Font(12.0f, juce::Font::italic));
        g.drawText(rows[i].first, caption.withTrimmedLeft(4.0f).withTrimmedTop(4.0f), juce::Justification::centredLeft,
                   true);
        g.setColour(text);
        g.setFont(14.0f);
        g.drawText(rows[i].second, value, juce::Justification::centredRight, true);
    }
}
