#pragma once

#include "ui/account/LoginLayout.h"
#include "ui/account/UserImageBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The "MY ACCOUNT" page: the sign-in panel while nobody is signed in; the user's picture, name and a
// "Logout" button while somebody is. It keeps the shared user data in step with the service's user
// information (never taking a token or credential from it) and sends a change message when the user signs
// out here. Its one owner is the account screen's page list. Message thread.
class UserProfileLayout : public ColorShiftingComponent,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::ValueTree::Listener,
                          public juce::ChangeBroadcaster
{
public:
    static constexpr int minimumHeight = 200;
    static constexpr int signInWidth = 400, signInHeight = 200;

    UserProfileLayout();
    ~UserProfileLayout() override;

    void refreshUI();

    LoginLayout& getSignIn() noexcept { return signIn; }
    UserImageBox& getPicture() noexcept { return picture; }
    juce::TextButton& getSignOutButton() noexcept { return signOutButton; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    API_Adaptor& getClient() noexcept { return api; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeRedirected(juce::ValueTree&) override {}
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    void mergeUserInfo();
    juce::Rectangle<int> nameRow() const;

    API_Adaptor api;
    juce::SharedResourcePointer<MySharedData> sharedData;
    UserImageBox picture;
    juce::TextButton signOutButton;
    juce::ValueTree userData;
    LoginLayout signIn;
    juce::TextEditor nameEditor { "userName" };

    JUCE_DECLARE_WEAK_REFERENCEABLE(UserProfileLayout)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UserProfileLayout)
};
