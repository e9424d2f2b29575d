// The sign-in panel: the form's layout and placeholders, masking, the partner panel, and both ways to sign
// in against the stand-in service.
#include "AccountFixture.h"

#include "support/PeerMouse.h"
#include "ui/account/LoginLayout.h"
#include "ui/browser/PartnerLoginManager.h"
#include "ui/toolkit/SettingsWindow.h"

namespace
{
using Form = LoginLayout::LoginFormContainer;

// Change messages are normally delivered through the message loop, and several sent before
// delivery arrive as one. The count is therefore meaningful after the loop has run.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Starting from a transparent image keeps the alpha of what the component draws, which the checks
// on the heading rule and the button fill read back.
juce::Image paint(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// An exact comparison with no tolerance. Sizes are compared first, so the loops do not read
// outside the second image.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// A label that draws as the form's fields do, holding the given text.
juce::Image paintedLike(const juce::Label& field, const juce::String& text)
{
    // Size and background are copied from the field and the rest is left at a label's defaults, so
    // equal text gives equal pixels as long as the fields use those defaults too.
    juce::Label plain;
    plain.setBounds(field.getBounds());
    plain.setColour(juce::Label::backgroundColourId, field.findColour(juce::Label::backgroundColourId));
    plain.setText(text, juce::dontSendNotification);
    return paint(plain);
}

// Plays the browser's part: sends one plain GET to the local port and returns the whole answer,
// headers included. It blocks the calling thread and runs no message loop, so the other side has
// to answer from a thread of its own. A failed connection gives "no connection", and silence gives
// an empty string.
juce::String exchange(int port, const juce::String& target)
{
    juce::StreamingSocket socket;
    if (! socket.connect("127.0.0.1", port, 2000))
        return "no connection";
    const auto request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String(port) + "\r\n\r\n";
    socket.write(request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
    juce::MemoryBlock received;
    char buffer[4096];
    // Reading goes on until the other side closes or five seconds have passed. The short waits of
    // 50 ms let the time limit be checked while nothing arrives.
    for (const auto end = juce::Time::getMillisecondCounter() + 5000; juce::Time::getMillisecondCounter() < end;)
    {
        const auto ready = socket.waitUntilReady(true, 50);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        // The read takes what is there without waiting for a full buffer, so an answer may come in
        // several pieces. Zero means that the other side has closed, which is the normal end.
        const auto n = socket.read(buffer, sizeof(buffer), false);
        if (n <= 0)
            break;
        received.append(buffer, (size_t) n);
    }
    return received.toString();
}
} // namespace

class LoginLayoutTest : public AccountTest
{
protected:
    // The form in view, on its own at the given width.
    Form& formAt(int width)
    {
        layout.setSize(width, 200);
        return layout.getForm();
    }

    // A triggered click is posted rather than carried out at once, so the loop has to run before
    // its effects can be checked.
    void click(juce::Button& button) { button.triggerClick(), PeerMouse::pump(30); }

    // Types into a field as the user would: the editor opens, takes the text and closes.
    static void type(juce::Label& field, const juce::String& text)
    {
        field.showEditor();
        // A failed assertion leaves this helper but not the test that called it. The text itself
        // is kept because the editor is closed without discarding.
        ASSERT_NE(field.getCurrentTextEditor(), nullptr);
        field.getCurrentTextEditor()->setText(text, true);
        field.hideEditor(false);
    }

    // Runs a whole log-in and returns when the answer has been dealt with. The reply has to be
    // registered before this is called.
    void submitLogin(const juce::String& user, const juce::String& password)
    {
        auto& form = formAt(300);
        type(form.userField, user);
        type(form.passwordField, password);
        click(form.submitButton);
        awaitAnswer();
    }

    // The call runs off the message thread; its answer is posted back before the call's thread ends.
    void awaitAnswer()
    {
        // If no call was started this is true at once, so it does not prove that a request was
        // made; the tests check the service's requests for that. The extra run of the loop
        // delivers change messages still waiting.
        EXPECT_TRUE(pumpMessagesUntil([this] { return ! layout.isSigningIn(); }, 15000));
        PeerMouse::pump(20);
    }

    // The counter is destroyed before the layout it listens to, so a test that adds it takes it
    // off again before ending.
    LoginLayout layout;
    ChangeCounter counter;
};

TEST_F(LoginLayoutTest, FormLaysOutByWidthAndMode)
{
    // The email and confirm rectangles are compared in sign-up mode alone, so the log-in cases
    // leave them empty.
    struct Case
    {
        int width;
        bool signUp;
        juce::Rectangle<int> email, user, password, confirm, submit;
    };
    // At 300 wide, margins of 30 leave 240 for the fields. At 500 the fields are 320 wide and
    // centred, which puts them at (500 - 320) / 2 = 90. Sign-up splits the 240 into two columns of
    // 115 with a gap of 10, so the second starts at 30 + 115 + 10 = 155.
    const Case cases[] = {
        { 300, false, {}, { 30, 70, 240, 25 }, { 30, 105, 240, 25 }, {}, { 30, 150, 240, 25 } },
        { 500, false, {}, { 90, 70, 320, 25 }, { 90, 105, 320, 25 }, {}, { 90, 150, 320, 25 } },
        { 300,
          true,
          { 30, 70, 115, 25 },
          { 155, 70, 115, 25 },
          { 30, 105, 115, 25 },
          { 155, 105, 115, 25 },
          { 30, 150, 240, 25 } },
    };
    // The cases share one form, so they also cover a change of width and mode on a form already
    // laid out.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + (c.signUp ? " sign-up" : " log-in"));
        auto& form = formAt(c.width);
        click(c.signUp ? form.signUpTab : form.loginTab);
        EXPECT_EQ(form.signUpTab.getToggleState(), c.signUp);
        EXPECT_EQ(form.loginTab.getToggleState(), ! c.signUp);
        EXPECT_EQ(form.emailField.isVisible(), c.signUp);
        EXPECT_EQ(form.confirmField.isVisible(), c.signUp);
        if (c.signUp)
        {
            EXPECT_EQ(form.emailField.getBounds(), c.email);
            EXPECT_EQ(form.confirmField.getBounds(), c.confirm);
        }
        EXPECT_EQ(form.userField.getBounds(), c.user);
        EXPECT_EQ(form.passwordField.getBounds(), c.password);
        EXPECT_EQ(form.submitButton.getBounds(), c.submit);
        EXPECT_EQ(form.submitButton.getButtonText(), c.signUp ? "Register" : "Login");
        EXPECT_EQ(form.backButton.getBounds(), juce::Rectangle<int>(10, 10, 60, 25));
    }
}

TEST_F(LoginLayoutTest, FieldsFallBackToTheirPlaceholders)
{
    auto& form = formAt(300);
    // A component starts out hidden. Showing it here makes the later hiding a real change, without
    // which nothing would be told to reset the form.
    layout.setVisible(true);
    type(form.userField, "ann");
    // Changing the tab throws away what was typed in the user field and puts in the new mode's
    // placeholder, since sign-up wants a name and log-in also takes an email.
    click(form.signUpTab);
    EXPECT_EQ(form.userField.getText(), "username");
    type(form.userField, "ann");
    click(form.loginTab);
    EXPECT_EQ(form.userField.getText(), "username or email");

    type(form.passwordField, "secret");
    // The synchronous notification makes the field react before the next line. Setting the text
    // silently would leave it empty.
    form.passwordField.setText({}, juce::sendNotificationSync);
    EXPECT_EQ(form.passwordField.getText(), "password");
    form.emailField.setText({}, juce::sendNotificationSync);
    EXPECT_EQ(form.emailField.getText(), "email");
    form.confirmField.setText(" ", juce::sendNotificationSync);
    EXPECT_EQ(form.confirmField.getText(), " "); // a blank is text

    // Hiding or showing the panel starts the form afresh, but only while nobody is signed in.
    const auto fill = [&] {
        // The fields are filled silently, so any change seen afterwards comes from showing or
        // hiding the panel.
        for (auto* field : { &form.emailField, &form.userField, &form.passwordField, &form.confirmField })
            field->setText("typed", juce::dontSendNotification);
    };
    fill();
    layout.setVisible(false);
    // The log-in tab was chosen last, so the user field returns to the longer log-in placeholder.
    // Joining the four texts checks them in one comparison.
    EXPECT_EQ(form.emailField.getText() + "|" + form.userField.getText() + "|" + form.passwordField.getText() + "|"
                  + form.confirmField.getText(),
              "email|username or email|password|password (confirm)");
    // With a user signed in, showing the panel again must leave the typed text alone.
    signIn(7);
    fill();
    layout.setVisible(true);
    EXPECT_EQ(form.passwordField.getText(), "typed");
}

TEST_F(LoginLayoutTest, PasswordFieldsShowOnlyTheirPlaceholdersInClear)
{
    auto& form = formAt(300);
    click(form.signUpTab);
    form.passwordField.setText("abc", juce::dontSendNotification);
    // Three characters have to look exactly like three asterisks. The opposite check with the
    // clear text shows that the comparison can tell the two apart.
    EXPECT_TRUE(samePixels(paint(form.passwordField), paintedLike(form.passwordField, "***")));
    EXPECT_FALSE(samePixels(paint(form.passwordField), paintedLike(form.passwordField, "abc")));

    // The field decides by its text: when that equals the placeholder it is drawn as it stands, so
    // the hint stays readable.
    form.passwordField.setText("password", juce::dontSendNotification);
    EXPECT_TRUE(samePixels(paint(form.passwordField), paintedLike(form.passwordField, "password")));
    EXPECT_TRUE(samePixels(paint(form.confirmField), paintedLike(form.confirmField, "password (confirm)")));

    form.passwordField.showEditor();
    ASSERT_NE(form.passwordField.getCurrentTextEditor(), nullptr);
    // While a field is being edited the text is drawn by its editor, which needs its own mask
    // character.
    EXPECT_EQ(form.passwordField.getCurrentTextEditor()->getPasswordCharacter(), (juce::juce_wchar) '*');
    form.passwordField.hideEditor(true);
}

TEST_F(LoginLayoutTest, PartnerPanelPlacesItsButtonsUnderTheHeadingRule)
{
    // Each button is 113 wide with a gap of 10, so the second starts at 20 + 113 + 10 = 143. The
    // tops at 42 lie below the rule checked at 34.
    layout.setSize(400, 200);
    auto& panel = layout.getPartnerPanel();
    EXPECT_EQ(panel.accountButton.getBounds(), juce::Rectangle<int>(20, 42, 113, 40));
    EXPECT_EQ(panel.googleButton.getBounds(), juce::Rectangle<int>(143, 42, 113, 40));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(layout.getForm().isVisible());

    const auto image = paint(panel);
    const auto rule = panel.findColour(StyleSheet::raisedColorId);
    const auto pixel = image.getPixelAt(300, 34);
    // The rule is drawn at 0.4 opacity over nothing. At that alpha the stored colour has few steps
    // and reads back slightly off, hence the tolerance of 3. The row above is empty, which fixes
    // the rule's upper edge.
    EXPECT_NEAR(pixel.getFloatAlpha(), 0.4f, 0.02f);
    EXPECT_NEAR(pixel.getRed(), rule.getRed(), 3);
    EXPECT_NEAR(pixel.getGreen(), rule.getGreen(), 3);
    EXPECT_NEAR(pixel.getBlue(), rule.getBlue(), 3);
    EXPECT_EQ(image.getPixelAt(300, 33).getAlpha(), 0);

    for (auto* button : { &panel.accountButton, &panel.googleButton })
    {
        // The second pixel row of each button is checked across its full width against the
        // greatest fill opacity, with 0.01 allowed for rounding to whole alpha steps.
        const auto own = paint(*button);
        for (int x = 0; x < own.getWidth(); ++x)
            EXPECT_LE(own.getPixelAt(x, 1).getFloatAlpha(), LoginImageButton::maxFillAlpha + 0.01f);
    }
}

TEST_F(LoginLayoutTest, AccountAndBackButtonsSlideThePanels)
{
    layout.setSize(400, 200);
    click(layout.getPartnerPanel().accountButton);
    // The view state changes with the click, while the panels are still on their way. Their final
    // places are therefore waited for.
    EXPECT_EQ(layout.getViewState(), 1);
    ASSERT_TRUE(pumpMessagesUntil([&] { return layout.getForm().getBounds() == layout.getLocalBounds(); }, 2000));
    // The panels sit side by side, one layout width apart. With the form in view the partner panel
    // is at -400, and with the partner panel back at 0 the form waits at 400.
    EXPECT_EQ(layout.getPartnerPanel().getBounds(), juce::Rectangle<int>(-400, 0, 400, 200));
    click(layout.getForm().backButton);
    ASSERT_TRUE(pumpMessagesUntil([&] { return layout.getPartnerPanel().getX() == 0; }, 2000));
    EXPECT_EQ(layout.getForm().getBounds(), juce::Rectangle<int>(400, 0, 400, 200));
}

TEST_F(LoginLayoutTest, EmailLogInSignsThePreviousUserOutFirstAndKeepsNoSecrets)
{
    signIn(3, "old@example.com");
    // The earlier user is written to the file as well, so there is something on disk for the
    // log-in to clear.
    shared->saveUserData();
    // It starts as true, so the test also fails if the service is never asked and the responder
    // does not run.
    bool previousUserInFile = true;
    // The responder looks at the user file while the request is being answered, which shows that
    // the sign-out had reached the disk before the new log-in was sent.
    service.setResponder("customer/login/", [&](const LoopbackWebService::Request&) {
        previousUserInFile = storedUser().hasProperty("id");
        return LoopbackWebService::Reply::json(
            R"({"id":7,"email":"ann@example.com","name":"Ann","sso_token":"S1","token":"T1","password":"P1"})");
    });
    layout.addChangeListener(&counter);

    submitLogin("ann@example.com", "pw1");

    const auto requests = service.getRequests("customer/login/");
    ASSERT_EQ(requests.size(), 1u);
    // The user field's text is sent as the email, and nothing else goes along with the password.
    EXPECT_EQ(requests[0].fieldNames(), juce::StringArray({ "email", "password" }));
    EXPECT_EQ(requests[0].field("email"), "ann@example.com");
    EXPECT_EQ(requests[0].field("password"), "pw1");
    EXPECT_FALSE(previousUserInFile);

    EXPECT_EQ(shared->getUserId(), 7);
    // The answer carries all three, but none of them may stay in the shared user data after the
    // log-in.
    for (const auto* secret : { "sso_token", "token", "password" })
        EXPECT_FALSE(shared->getUserData().hasProperty(secret)) << secret;
    const auto stored = storedUser();
    EXPECT_EQ((int) stored["id"], 7);
    EXPECT_EQ(stored["email"].toString(), "ann@example.com");
    // The raw text of the file is searched, so the token would be found under whatever property
    // name it had been stored.
    EXPECT_FALSE(userFile().loadFileAsString().contains("S1"));
    // Listeners hear of the sign-out and the new log-in as one change.
    EXPECT_EQ(counter.changes, 1);
    EXPECT_TRUE(windows.getMessages().isEmpty());
    layout.removeChangeListener(&counter);
}

TEST_F(LoginLayoutTest, FailedLogInsTellTheUserOnlyWhenTheServiceAnswered)
{
    layout.addChangeListener(&counter);
    service.setReply("customer/login/", LoopbackWebService::Reply::json(R"({"errorMessage":"wrong"})"));
    // Somebody is signed in beforehand to show that a refused log-in still leaves that user signed
    // out, which is also why listeners get a change.
    signIn(3);
    submitLogin("ann@example.com", "pw1");
    EXPECT_FALSE(shared->is_Logged_In());
    EXPECT_EQ(windows.getMessages(), juce::StringArray({ "Login Failed" }));
    EXPECT_EQ(layout.getForm().reasonLine.getText(), LoginLayout::failedReason);
    EXPECT_EQ(counter.changes, 1);

    // No answer at all: no message window and no change, but the form says why on its line.
    auto closed = LoopbackWebService::Reply::json("{}");
    // The service takes the request and closes the connection without a reply, unlike the refusal
    // above, which is a proper answer.
    closed.closeUnanswered = true;
    service.setReply("customer/login/", closed);
    submitLogin("ann@example.com", "pw1");
    // Both counts are still those of the first attempt, so this one added neither a window nor a
    // change.
    EXPECT_EQ(windows.getMessages().size(), 1);
    EXPECT_EQ(counter.changes, 1);
    // Either text is accepted, because a dropped connection may be taken for an unreachable
    // service or for a missing answer.
    EXPECT_TRUE(layout.getForm().reasonLine.getText() == LoginLayout::unreachableReason
                || layout.getForm().reasonLine.getText() == LoginLayout::noAnswerReason)
        << layout.getForm().reasonLine.getText();
    layout.removeChangeListener(&counter);
}

TEST_F(LoginLayoutTest, SignUpSendsItsFieldsOnlyWhenThePasswordsMatch)
{
    service.setReply("customer/register/", LoopbackWebService::Reply::json(R"({"id":9,"email":"bo@example.com"})"));
    auto& form = formAt(300);
    click(form.signUpTab);
    type(form.emailField, "bo@example.com");
    type(form.userField, "bo");
    type(form.passwordField, "pw1");
    type(form.confirmField, "pw2");
    // The passwords differ, so the form stops at the message window. No call begins, and there is
    // no answer to wait for.
    click(form.submitButton);
    EXPECT_EQ(service.count("customer/register/"), 0);
    EXPECT_EQ(windows.getMessages(), juce::StringArray({ "Passwords do not match" }));

    // Just the confirmation is typed again; the request below shows that the other fields kept
    // their text after the refusal.
    type(form.confirmField, "pw1");
    click(form.submitButton);
    awaitAnswer();
    const auto requests = service.getRequests("customer/register/");
    ASSERT_EQ(requests.size(), 1u);
    // The confirmation is compared in the form and not sent. The user field goes out as
    // "user_name" here, next to a separate email.
    EXPECT_EQ(requests[0].fieldNames(), juce::StringArray({ "email", "password", "user_name" }));
    EXPECT_EQ(requests[0].field("email"), "bo@example.com");
    EXPECT_EQ(requests[0].field("user_name"), "bo");
    EXPECT_EQ(requests[0].field("password"), "pw1");
    EXPECT_EQ(shared->getUserId(), 9);
}

TEST_F(LoginLayoutTest, ALogInWaitsForTheServiceOffTheMessageThread)
{
    // A held request: the press returns at once and the window stays live until the answer.
    service.setReply("customer/login/", LoopbackWebService::Reply::held(20000));
    auto& form = formAt(300);
    type(form.userField, "ann@example.com");
    type(form.passwordField, "pw1");
    // The click is triggered without the log-in helper, which would wait for an answer that does
    // not come until it is released below.
    form.submitButton.triggerClick();
    // Once the service has counted the request, the call is known to be under way and the state in
    // between can be checked.
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("customer/login/") == 1; }, 10000));
    EXPECT_TRUE(layout.isSigningIn());
    // The disabled button keeps a second log-in from being started while the first is open; it has
    // to come back after the answer.
    EXPECT_FALSE(form.submitButton.isEnabled());
    // The release has to come before the wait, which would otherwise run against the held request.
    service.releaseHeld();
    awaitAnswer();
    EXPECT_TRUE(form.submitButton.isEnabled());
    EXPECT_FALSE(shared->is_Logged_In());
}

class GoogleSignIn : public LoginLayoutTest
{
protected:
    // Presses the Google button of a layout shown in a floating panel; the state the browser was sent.
    juce::String press()
    {
        window = std::make_unique<SettingsWindow>("My Account", new juce::Component(), 1.0f);
        host.setBounds(100, 100, 600, 400);
        host.addAndMakeVisible(*window);
        // The layout is placed inside the floating panel's content, so that the sign-in can find
        // and hide the window around it.
        window->getContent()->addAndMakeVisible(layout);
        layout.setSize(400, 200);
        layout.addChangeListener(&counter);
        click(layout.getPartnerPanel().googleButton);
        // The state is the fifth parameter of the launched address. The redirect has to bring it
        // back, so the tests pass it on. Without a launch the result is empty.
        return opened.isEmpty() ? juce::String() : opened.getLast().getParameterValues()[4];
    }

    ~GoogleSignIn() override
    {
        layout.removeChangeListener(&counter);
        // The layout belongs to the base class and outlives the window, so it is taken out of the
        // content before the window goes. It has no parent if the test was skipped before the
        // press.
        if (auto* parent = layout.getParentComponent())
            parent->removeChildComponent(&layout);
        window.reset();
    }

    // The host is declared before the window that is shown in it, so it is destroyed after it.
    juce::Component host;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(GoogleSignIn, TradesTheRedirectsCodeAndServesTheTokenToThePage)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "the floating panel needs a display";
    service.setReply("customer/google_login/",
                     LoopbackWebService::Reply::json(R"({"id":7,"email":"g@example.com","sso_token":"T"})"));
    const auto state = press();
    ASSERT_EQ(opened.size(), 1);
    // Once the browser has been launched, the floating panel gets out of its way.
    EXPECT_FALSE(window->isVisible());
    auto* listener = layout.getPartnerLogin();
    ASSERT_NE(listener, nullptr);
    const auto port = listener->getPort();

    // This stands in for the browser coming back. The slash in the code is sent as %2F and must
    // reach the service decoded, as "ab/cd".
    const auto page = exchange(port, "/?code=ab%2Fcd&state=" + state);
    // The page holds the address for fetching the token, and its 32 characters are cut out here.
    // If the address is missing the text is empty and the length check fails.
    const auto nonce = page.fromFirstOccurrenceOf("/sso-token?n=", false, false).substring(0, 32);
    ASSERT_EQ(nonce.length(), 32);
    // The page is delivered before the code has been traded, so the sign-in has to be waited for
    // separately.
    ASSERT_TRUE(pumpMessagesUntil([&] { return shared->is_Logged_In(); }));

    const auto requests = service.getRequests("customer/google_login/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("code"), "ab/cd");
    // The service is given the same local address and port that the redirect came to.
    EXPECT_EQ(requests[0].field("redirect_uri"), "http://127.0.0.1:" + juce::String(port));
    EXPECT_EQ(shared->getUserId(), 7);
    EXPECT_FALSE(shared->getUserData().hasProperty("sso_token"));

    // The token is kept out of the user data but can still be fetched from the same port with the
    // nonce. The JSON body starts after the blank line that ends the headers.
    const auto tokenAnswer = exchange(port, "/sso-token?n=" + nonce);
    EXPECT_EQ(juce::JSON::parse(tokenAnswer.fromFirstOccurrenceOf("\r\n\r\n", false, false))["token"].toString(), "T");
    // The extra time lets a surplus change message arrive, so that a count of one means something.
    PeerMouse::pump(100);
    EXPECT_EQ(counter.changes, 1);
}

TEST_F(GoogleSignIn, AnEmptyCodeSendsNothing)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "the floating panel needs a display";
    const auto state = press();
    ASSERT_NE(layout.getPartnerLogin(), nullptr);
    // The state is the right one, so it is the empty code alone that ends the sign-in.
    exchange(layout.getPartnerLogin()->getPort(), "/?code=&state=" + state);
    // A request that must not happen cannot be waited for, so the loop runs for a fixed time
    // before the counts are read.
    PeerMouse::pump(300);
    EXPECT_EQ(service.count("customer/google_login/"), 0);
    EXPECT_FALSE(shared->is_Logged_In());
    EXPECT_EQ(counter.changes, 0);
}
