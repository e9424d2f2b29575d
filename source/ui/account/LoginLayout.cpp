/*
 * Runs signing in and registering, with two panels that slide past each other: the partner choices
 * (viewState 0) and the form (viewState 1). A Google sign-in gets a code through
 * PartnerLoginManager and trades it in a request; the form sends its fields in a request directly.
 * Both answers pass through merge into the shared user data, after which is_Logged_In decides
 * between success and a reason shown to the user. Change messages tell the owner to look at the
 * login state again.
 */
#include "ui/account/LoginLayout.h"

#include "framework/util/SharedHelpers.h"
#include "online/API_Adaptor.h"
#include "framework/util/AccountAnswer.h"
#include "ui/browser/PartnerLoginManager.h"
#include "ui/toolkit/SettingsWindow.h"

namespace
{
const juce::Identifier ssoTokenId { "sso_token" };

// The web client answers a failed call (no connection, no JSON) with an empty tree.
bool isAnswer(const juce::ValueTree& tree)
{
    return tree.isValid() && (tree.getNumProperties() > 0 || tree.getNumChildren() > 0);
}
} // namespace

LoginLayout::LoginLayout()
{
    addAndMakeVisible(partnerPanel);
    addAndMakeVisible(form);
    for (auto* button :
         std::initializer_list<juce::Button*> { &partnerPanel.googleButton, &partnerPanel.accountButton,
                                                &form.signUpTab, &form.loginTab, &form.submitButton, &form.backButton })
        button->addListener(this);
    for (auto* field : { &form.emailField, &form.userField, &form.passwordField, &form.confirmField })
        field->addListener(this);
    applyViewState(false);
}

LoginLayout::~LoginLayout()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The animator belongs to the desktop and outlives this layout, so its slides are stopped
    // here; false leaves the panels where they are instead of moving them to their targets.
    animator.cancelAnimation(&partnerPanel, false);
    animator.cancelAnimation(&form, false);
    if (partnerLogin != nullptr)
        partnerLogin->removeChangeListener(this);
    // Closing the listener's socket ends its wait; nothing here waits for a browser.
    partnerLogin.reset();
}

void LoginLayout::applyViewState(bool animate)
{
    const auto w = getWidth(), h = getHeight();
    // At width 400, state 0 has the partner panel at x 0 and the form at 400; state 1 has them at
    // -400 and 0. Both therefore move left on the way to the form and right on the way back.
    const juce::Rectangle<int> centre(0, 0, w, h), left(-w, 0, w, h), right(w, 0, w, h);
    const auto partnerTarget = viewState == 0 ? centre : left;
    const auto formTarget = viewState == 1 ? centre : right;
    const auto partnerAlpha = viewState == 0 ? 1.0f : 0.0f;
    const auto formAlpha = viewState == 1 ? 1.0f : 0.0f;

    if (! animate)
    {
        partnerPanel.setBounds(partnerTarget);
        form.setBounds(formTarget);
        partnerPanel.setAlpha(partnerAlpha);
        form.setAlpha(formAlpha);
        partnerPanel.setVisible(viewState == 0);
        form.setVisible(viewState == 1);
        return;
    }

    // Both panels have to be visible while they cross; hiding the one out of view is left to the
    // unanimated branch.
    partnerPanel.setVisible(true);
    form.setVisible(true);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.animateComponent(&partnerPanel, partnerTarget, partnerAlpha, slideMs, false, 1.0, 0.5);
    animator.animateComponent(&form, formTarget, formAlpha, slideMs, false, 1.0, 0.5);
}

void LoginLayout::resized() { applyViewState(false); }

void LoginLayout::visibilityChanged()
{
    // Puts the placeholders back while nobody is logged in, which also drops a password typed
    // earlier.
    if (! sharedData->is_Logged_In())
        form.resetFields();
    resized();
}

void LoginLayout::labelTextChanged(juce::Label* label)
{
    if (label == nullptr || label->getText().isNotEmpty())
        return;
    // Finds the placeholder by the label's address; a label that is none of the four fields is
    // left empty. The text is set without notification so that this callback is not entered again.
    const char* placeholder = label == &form.emailField      ? LoginFormContainer::emailPlaceholder
                              : label == &form.userField     ? LoginFormContainer::userPlaceholder
                              : label == &form.passwordField ? LoginFormContainer::passwordPlaceholder
                              : label == &form.confirmField  ? LoginFormContainer::confirmPlaceholder
                                                             : nullptr;
    if (placeholder != nullptr)
        label->setText(placeholder, juce::dontSendNotification);
}

void LoginLayout::editorShown(juce::Label* label, juce::TextEditor& editor)
{
    // A label makes a new editor for each edit, so the mask character has to be set every time one
    // opens.
    if (label == &form.passwordField || label == &form.confirmField)
        editor.setPasswordCharacter('*');
}

void LoginLayout::buttonClicked(juce::Button* button)
{
    if (button == &partnerPanel.accountButton || button == &form.backButton)
    {
        viewState = button == &partnerPanel.accountButton ? 1 : 0;
        applyViewState(true);
    }
    else if (button == &form.signUpTab || button == &form.loginTab)
    {
        // Both toggles are set by hand so that exactly one tab is on. The form's bounds do not
        // change here, so its resized is called directly to apply the new mode.
        form.signUpTab.setToggleState(button == &form.signUpTab, juce::dontSendNotification);
        form.loginTab.setToggleState(button == &form.loginTab, juce::dontSendNotification);
        form.resized();
    }
    else if (button == &partnerPanel.googleButton)
    {
        signInWithGoogle();
    }
    else if (button == &form.submitButton)
    {
        submitForm();
    }
}

void LoginLayout::signInWithGoogle()
{
    // Without the service the code could not be traded: say so and leave the panel where it is.
    if (! sharedData->online.load())
    {
        partnerPanel.reasonLine.setText(unreachableReason, juce::dontSendNotification);
        return;
    }
    // An existing manager is used again on a second press, so this layout is registered with it
    // only once.
    if (partnerLogin == nullptr)
    {
        partnerLogin = std::make_unique<PartnerLoginManager>();
        partnerLogin->addChangeListener(this);
    }

    partnerLogin->loginWithGoogle();
    // No running thread after the call means nothing waits for the browser's reply, so the attempt
    // ends here, before the window is hidden.
    if (! partnerLogin->isThreadRunning())
    {
        closeGoogleSignIn(noListenerReason);
        return;
    }
    partnerPanel.reasonLine.setText(googleWaitingReason, juce::dontSendNotification);

    // The floating panel leaves the plug-in's window and gets out of the browser's way. It is only hidden,
    // so this layout and its listener live on while the browser's page waits.
    if (auto* window = findParentComponentOfClass<SettingsWindow>())
    {
        window->placeOnDesktop();
        window->setVisible(false);
        // Remembered so that closeGoogleSignIn can bring the window back if the sign-in fails.
        hiddenWindow = window;
    }
}

void LoginLayout::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // This only starts the request; its result is reported later by googleAnswered. The check
    // below covers a user who is already logged in when the message arrives.
    if (partnerLogin != nullptr && source == partnerLogin.get())
        takeGoogleCode();
    if (sharedData->is_Logged_In())
        sendChangeMessage();
}

void LoginLayout::takeGoogleCode()
{
    const auto code = partnerLogin->getCode();
    if (code.isEmpty())
        return;

    // OAuth expects the trade to name the same redirect address the code was issued for. Code and
    // address are captured by value, so the call does not depend on partnerLogin, which
    // closeGoogleSignIn may delete.
    const auto redirect = partnerLogin->getRedirectUri();
    request.start([code, redirect](API_Adaptor& api) { return api.loginWithGoogle(code, redirect); },
                  [this](const juce::ValueTree& answer, bool reachable) { googleAnswered(answer, reachable); });
}

void LoginLayout::googleAnswered(const juce::ValueTree& answer, bool reachable)
{
    if (! isAnswer(answer))
    {
        closeGoogleSignIn(reachable ? noAnswerReason : unreachableReason);
        return;
    }
    // The token is read from the answer itself, because merge passes on a copy that has it
    // removed. The login state is asked only after the merge.
    merge(answer);
    if (const auto token = answer[ssoTokenId].toString(); token.isNotEmpty() && partnerLogin != nullptr)
        partnerLogin->setSsoToken(token);
    if (sharedData->is_Logged_In())
    {
        partnerPanel.reasonLine.setText({}, juce::dontSendNotification);
        sendChangeMessage();
    }
    else
    {
        closeGoogleSignIn(failedReason);
    }
}

// A sign-in that cannot go on needs its loopback listener no longer, and the panel that was put out of
// the way shows again with the reason.
void LoginLayout::closeGoogleSignIn(const juce::String& reason)
{
    if (partnerLogin != nullptr)
    {
        // Unregisters before the manager is deleted; the next press on the Google button then
        // makes a new one.
        partnerLogin->removeChangeListener(this);
        partnerLogin.reset();
    }
    partnerPanel.reasonLine.setText(reason, juce::dontSendNotification);
    // Null when no window was hidden or when it has been deleted since; then only the reason is
    // set.
    if (auto* window = hiddenWindow.getComponent())
    {
        window->setVisible(true);
        window->toFront(true);
    }
    hiddenWindow = nullptr;
}

void LoginLayout::merge(const juce::ValueTree& answer)
{
    // The form's answer and Google's both come through here, so neither puts its secret properties
    // into the shared data.
    sharedData->update_QV_UserData(AccountAnswer::withoutSecrets(answer));
}

void LoginLayout::submitForm()
{
    const bool signUp = form.isSignUpMode();
    const auto email = form.emailField.getText();
    const auto user = form.userField.getText();
    const auto password = form.passwordField.getText();

    if (signUp && password != form.confirmField.getText())
    {
        displayMessageWindow("Passwords do not match");
        return;
    }
    // Tested before the logout below, so a second press during a running request does not end the
    // session.
    if (request.isBusy())
        return;

    // Logging in starts from a logged-out state, so that the check in formAnswered reflects this
    // attempt and not an earlier session.
    if (! signUp)
        sharedData->logout();
    form.reasonLine.setText({}, juce::dontSendNotification);
    form.submitButton.setEnabled(false);
    // The texts are captured by value, so edits made while the request runs do not alter what is
    // sent.
    const auto call = [signUp, email, user, password](API_Adaptor& api) {
        return signUp ? api.customerRegistration(email, user, password) : api.customer_Login(user, password);
    };
    // formAnswered is what enables the button again. A request that did not start brings no
    // answer, so the button is enabled here instead.
    if (! request.start(call,
                        [this](const juce::ValueTree& answer, bool reachable) { formAnswered(answer, reachable); }))
        form.submitButton.setEnabled(true);
}

void LoginLayout::formAnswered(const juce::ValueTree& answer, bool reachable)
{
    // Comes before the early return so that the user can try again after any outcome.
    form.submitButton.setEnabled(true);
    if (! isAnswer(answer))
    {
        form.reasonLine.setText(reachable ? noAnswerReason : unreachableReason, juce::dontSendNotification);
        return;
    }

    merge(answer);
    if (! sharedData->is_Logged_In())
    {
        form.reasonLine.setText(failedReason, juce::dontSendNotification);
        displayMessageWindow(failedReason);
    }
    // Sent after a refused login too, so a listener has to ask for the login state itself; only a
    // missing answer sends nothing.
    sendChangeMessage();
}
