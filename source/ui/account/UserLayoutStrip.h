#pragma once

#include "ui/account/UserImageBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// A small status strip for the signed-in user: picture, name, store balance, a sign-out button "X" and a
// button that opens the account page of the web service; signed out, one "Login" button that opens the
// account screen of the plug-in screen around it. Message thread.
class UserLayoutStrip : public ColorShiftingComponent, public juce::Button::Listener, public juce::ValueTree::Listener
{
public:
    static inline const juce::String accountPagePath { "customer/view" };

    UserLayoutStrip();
    ~UserLayoutStrip() override;

    UserImageBox& getPicture() noexcept { return picture; }
    juce::TextButton& getMainButton() noexcept { return mainButton; }
    juce::DrawableButton& getCashButton() noexcept { return cashButton; }

    // What the value rows show, as drawn: the user's name and "$" with the whole part of the balance.
    static juce::String balanceText(float balance);
    // Whether paint draws the name and balance rows at the current size.
    bool drawsDetails() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void lookAndFeelChanged() override;

private:
    void setCashIcon();
    float freeWidth() const;

    UserImageBox picture;
    juce::TextButton mainButton;
    juce::DrawableButton cashButton { "add", juce::DrawableButton::ImageFitted };
    juce::DrawablePath cashIcon;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree userData;

    JUCE_DECLARE_NON_COPYABLE(UserLayoutStrip)
};
