/*
 * Builds and lays out the form that serves both login and sign-up. One set of fields is shared by
 * the two modes: resized reads the mode, shows or hides the email and confirmation fields and
 * renames the submit button. A mode switch therefore needs a call to resized even when the size
 * stays the same.
 */
#include "ui/account/LoginLayout.h"

#include "ui/toolkit/StyleSheet.h"

LoginLayout::LoginFormContainer::LoginFormContainer()
{
    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
    {
        // A single or double click opens the editor, and the last argument keeps typed text when
        // the focus moves elsewhere.
        field->setEditable(true, true, false);
        addAndMakeVisible(field);
    }
    resetFields();

    loginTab.setToggleState(true, juce::dontSendNotification);
    backButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    for (auto* button : { &signUpTab, &loginTab, &submitButton, &backButton })
        addAndMakeVisible(button);
    reasonLine.setJustificationType(juce::Justification::centred);
    reasonLine.setFont(juce::Font(13.0f));
    addAndMakeVisible(reasonLine);
    // Called by hand for the first colours, since JUCE calls it only when the look-and-feel
    // changes.
    lookAndFeelChanged();
}

void LoginLayout::LoginFormContainer::resetFields()
{
    emailField.setText(emailPlaceholder, juce::dontSendNotification);
    userField.setText(userPlaceholder, juce::dontSendNotification);
    passwordField.setText(passwordPlaceholder, juce::dontSendNotification);
    confirmField.setText(confirmPlaceholder, juce::dontSendNotification);
}

void LoginLayout::LoginFormContainer::lookAndFeelChanged()
{
    // Colours set on a label are fixed values, so they have to be looked up again after each
    // change of look-and-feel.
    for (auto* field : { &emailField, &userField, &passwordField, &confirmField })
        field->setColour(juce::Label::backgroundColourId, findColour(StyleSheet::deepBackgroundColorId));
    reasonLine.setColour(juce::Label::textColourId, findColour(StyleSheet::textColorId).withAlpha(0.8f));
}

void LoginLayout::LoginFormContainer::resized()
{
    const int w = getWidth();
    // At width 640 inner is 380 - 60 = 320 and x0 and half are both 160. In sign-up mode the email
    // field then spans 160 to 315 and the user field 325 to 480, which is the right edge of the
    // submit button.
    const int inner = juce::jmin(w, 380) - 60;
    const int x0 = (w - inner) / 2;
    const int half = inner / 2;

    backButton.setBounds(10, 10, 60, 25);
    signUpTab.setBounds(x0, 35, half, 25);
    loginTab.setBounds(x0 + half, 35, half, 25);

    // Each pass puts the mode's placeholder into the user field, so a mode switch starts it afresh.
    if (isSignUpMode())
    {
        emailField.setVisible(true);
        emailField.setBounds(x0, 70, half - 5, 25);
        userField.setText(signUpUserPlaceholder, juce::dontSendNotification);
        userField.setBounds(emailField.getRight() + 10, 70, half - 5, 25);
        passwordField.setBounds(x0, 105, half - 5, 25);
        confirmField.setVisible(true);
        confirmField.setBounds(passwordField.getRight() + 10, 105, half - 5, 25);
        submitButton.setButtonText("Register");
    }
    else
    {
        emailField.setVisible(false);
        userField.setText(userPlaceholder, juce::dontSendNotification);
        userField.setBounds(x0, 70, inner, 25);
        passwordField.setBounds(x0, 105, inner, 25);
        confirmField.setVisible(false);
        submitButton.setButtonText("Login");
    }
    submitButton.setBounds(x0, 150, inner, 25);
    reasonLine.setBounds(x0, 180, inner, 20);
}
