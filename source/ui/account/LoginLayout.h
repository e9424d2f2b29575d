#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/account/LoginImageButton.h"
#include "ui/account/SignInRequest.h"

#include <memory>

class PartnerLoginManager;

// The sign-in panel: two panels that slide sideways into view one at a time, the partner panel (sign in
// with the maker's account or with Google) and the e-mail form (log in or sign up). A sign-in merges the
// service's answer into the shared user data, without its token or credentials, and the panel then sends a
// change message: after every e-mail submission that got an answer, and after a Google sign-in that left
// somebody signed in. The Google way goes through a listener of the panel's own on the loopback interface.
// Message thread.
class LoginLayout : public juce::Component,
                    public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Button::Listener,
                    public juce::Label::Listener
{
public:
    static constexpr int slideMs = 400;

    // The two ways to sign in, with a heading above them.
    class PartnerContainer : public juce::Component
    {
    public:
        PartnerContainer();
        void paint(juce::Graphics& g) override;
        void resized() override;

        LoginImageButton googleButton { "Google" };
        LoginImageButton accountButton { "Quorvel" };
        // Why the last Google sign-in did not go through, on one line under the buttons; empty otherwise.
        juce::Label reasonLine { "reason" };
    };

    // The e-mail form. Its fields hold their placeholders as their text; the sign-up tab's toggle state is
    // the mode.
    class LoginFormContainer : public juce::Component
    {
    public:
        static constexpr const char* emailPlaceholder = "email";
        static constexpr const char* userPlaceholder = "username or email";
        static constexpr const char* signUpUserPlaceholder = "username";
        static constexpr const char* passwordPlaceholder = "password";
        static constexpr const char* confirmPlaceholder = "password (confirm)";

        LoginFormContainer();
        bool isSignUpMode() const { return signUpTab.getToggleState(); }
        void resetFields();

        void lookAndFeelChanged() override;
        void paint(juce::Graphics&) override {}
        void resized() override;

        juce::Label emailField, userField, passwordField { "password" }, confirmField { "password confirm" };
        juce::TextButton signUpTab { "Sign Up" }, loginTab { "Login" }, submitButton { "Login" },
            backButton { "< Back" };
        // Why the last submission did not sign in, on one line under the submit button; empty otherwise.
        juce::Label reasonLine { "reason" };
    };

    // The one-line reasons a sign-in shows when it did not go through.
    static constexpr const char* unreachableReason = "The service cannot be reached: check the connection";
    static constexpr const char* noAnswerReason = "The service did not answer: try again later";
    static constexpr const char* failedReason = "Login Failed";
    static constexpr const char* googleWaitingReason = "Finish the sign-in in your browser";
    static constexpr const char* noListenerReason = "No local port is free for the Google sign-in";

    LoginLayout();
    ~LoginLayout() override;

    // Places the panels for the view state, sliding them over 400 ms when animated.
    void applyViewState(bool animate);
    int getViewState() const noexcept { return viewState; }

    PartnerContainer& getPartnerPanel() noexcept { return partnerPanel; }
    LoginFormContainer& getForm() noexcept { return form; }
    // Null until the Google button is first pressed, and again once a failed sign-in closed it.
    PartnerLoginManager* getPartnerLogin() const noexcept { return partnerLogin.get(); }
    // Whether a sign-in call to the service is on its way.
    bool isSigningIn() const { return request.isBusy(); }

    void visibilityChanged() override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void labelTextChanged(juce::Label* label) override;

private:
    void signInWithGoogle();
    void takeGoogleCode();
    void googleAnswered(const juce::ValueTree& answer, bool reachable);
    void closeGoogleSignIn(const juce::String& reason);
    void submitForm();
    void formAnswered(const juce::ValueTree& answer, bool reachable);
    void merge(const juce::ValueTree& answer);

    juce::SharedResourcePointer<MySharedData> sharedData;
    PartnerContainer partnerPanel;
    LoginFormContainer form;
    std::unique_ptr<PartnerLoginManager> partnerLogin;
    // The floating panel a Google sign-in put out of the way, shown again when the sign-in fails.
    juce::Component::SafePointer<juce::Component> hiddenWindow;
    int viewState = 0;
    // Last, so that a call in flight is cancelled before anything it would report to goes.
    SignInRequest request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoginLayout)
};
