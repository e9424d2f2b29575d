// The picture box, the user card and the profile page against the stand-in service, and a sign-in by
// e-mail from the profile page end to end.
#include "AccountFixture.h"

#include "framework/util/SharedHelpers.h"
#include "support/PeerMouse.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/account/UserInfoBox.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/toolkit/ColorShiftingComponent.h"

namespace
{
// A 300 by 200 PNG whose thirds are red, green and blue from left to right.
juce::File thirdsPicture(const juce::File& folder)
{
    juce::Image image(juce::Image::RGB, 300, 200, false);
    image.clear({ 0, 0, 100, 200 }, juce::Colours::red);
    // Colours::green is the darker 0xff008000, so full green is spelled out.
    image.clear({ 100, 0, 100, 200 }, juce::Colour(0xff00ff00));
    image.clear({ 200, 0, 100, 200 }, juce::Colours::blue);
    const auto file = folder.getChildFile("thirds.png");
    // The stream appends to an existing file, so the folder must not hold a thirds.png yet. Its
    // destructor writes out what is still buffered as the function returns.
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

// Compares channel by channel and leaves alpha out; the slack is for the losses of JPEG.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

class UserProfileTest : public AccountTest
{
protected:
    UserProfileTest()
    {
        // Counts the requests for a chooser instead of opening one, since a native dialog would
        // wait for a person. The launcher is set for the class, so the one it replaces is kept for
        // the destructor to put back.
        previousLauncher = UserImageBox::setChooserLauncher([this](juce::FileChooser&, auto) { ++choosers; });
    }
    ~UserProfileTest() override { UserImageBox::setChooserLauncher(previousLauncher); }

    juce::String address(const juce::String& path) const { return service.getBaseAddress() + path; }

    // The service's user information of user 7, with a picture at the given path.
    void serveUserInfo(const juce::String& picturePath)
    {
        // The answer names user 7 whoever is asked about; a test that shows user 8 changes the
        // picture path alone.
        service.setReply("registration/get_user_info/",
                         LoopbackWebService::Reply::json(R"({"id":7,"userId":7,"name":"Ann","profile_image":")"
                                                         + address(picturePath) + R"(","token":"X"})"));
    }

    int choosers = 0;
    UserImageBox::ChooserLauncher previousLauncher;
};

// Three outcomes of the upload, each with its own message, while the local copy is stored alike in
// all of them.
TEST_F(UserProfileTest, APickedPictureIsCroppedStoredAndUploaded)
{
    struct Case
    {
        LoopbackWebService::Reply reply;
        const char* message;
    };
    auto closed = LoopbackWebService::Reply::json("{}");
    // The connection ends with no reply, which must read as a connection error and not as a
    // success.
    closed.closeUnanswered = true;
    const Case cases[] = { { LoopbackWebService::Reply::json("{}"), "Profile Updated" },
                           { LoopbackWebService::Reply::json(R"({"errorMessage":"too big"})"), "too big" },
                           { closed, "connection error" } };
    signIn(7);
    const auto picked = thirdsPicture(folders.getRoot());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The log is emptied and the message windows are captured afresh in each round, so that
        // the counts and the first message below belong to this case.
        service.clearLog();
        service.setReply("registration/upload_profile_image/", c.reply);
        CapturedMessageWindows messages;
        UserImageBox box;
        box.setImage(picked);

        const auto stored = settingsDir().getChildFile("Profile Image.jpeg");
        ASSERT_EQ(box.getProfileFile(), stored);
        const auto image = juce::ImageFileFormat::loadFrom(stored);
        // A centred square of the 300 by 200 picture spans x from 50 to 250. Scaled by 0.4 to 80
        // pixels, its green third runs from 20 to 60, so the middle pixel must be green.
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 80, 80));
        EXPECT_TRUE(near(image.getPixelAt(40, 40), juce::Colour(0xff00ff00), 24));
        // Looks at the content, since loadFrom() above would read a PNG under a .jpeg name just as
        // well.
        EXPECT_TRUE(juce::JPEGImageFormat().canUnderstand(*stored.createInputStream()));

        // No messages are pumped after setImage(), so the upload must have reached the service by
        // the time that call returns.
        const auto uploads = service.getRequests("registration/upload_profile_image/");
        ASSERT_EQ(uploads.size(), 1u);
        ASSERT_EQ(uploads[0].files.size(), 1u);
        EXPECT_EQ(uploads[0].files[0].name, "profile_image");
        // Unlike the upload, the message may need the message loop, so it gets up to a second.
        pumpMessagesUntil([&] { return ! messages.getMessages().isEmpty(); }, 1000);
        EXPECT_EQ(messages.getMessages()[0], c.message);
    }

    // A file that is no picture changes nothing.
    const auto before = settingsDir().getChildFile("Profile Image.jpeg").loadFileAsString();
    const auto text = folders.getRoot().getChildFile("notes.txt");
    text.replaceWithText("hello");
    UserImageBox box;
    // First a file that exists but does not decode as an image, then an empty argument; neither
    // may touch the copy stored by the last round above.
    box.setImage(text);
    box.setImage({});
    EXPECT_EQ(settingsDir().getChildFile("Profile Image.jpeg").loadFileAsString(), before);
}

TEST_F(UserProfileTest, OnlyTheSignedInUsersOwnPictureOpensTheChooser)
{
    signIn(7);
    // A box that is given no user shows the signed-in one.
    UserImageBox own;
    own.mouseDown(ToolkitEvents::at(own, { 5.0f, 5.0f }));
    EXPECT_EQ(choosers, 1);

    UserImageBox other;
    other.setUserToDisplay(8);
    other.mouseDown(ToolkitEvents::at(other, { 5.0f, 5.0f }));
    EXPECT_EQ(choosers, 1);

    // The box is the one that opened the chooser before: whether the user may change the picture
    // is decided at the click, not when the box is made.
    shared->getUserData().removeProperty("userId", nullptr);
    own.mouseDown(ToolkitEvents::at(own, { 5.0f, 5.0f }));
    EXPECT_EQ(choosers, 1);
}

// Two colours tell the sources apart: orange can only come from the service, purple only from the
// file on disk.
TEST_F(UserProfileTest, PictureComesFromTheLocalCopyOrOneDownload)
{
    signIn(7);
    serveUserInfo("media/users/7/profile_image.png");
    service.setReply("media/users/7/profile_image.png",
                     LoopbackWebService::Reply::bytes(pngOf(juce::Colours::orange), "image/png"));
    {
        UserImageBox box;
        ASSERT_TRUE(pumpMessagesUntil([&] { return box.getImage().getPixelAt(5, 5) == juce::Colours::orange; }));
        EXPECT_EQ(service.count("media/users/7/profile_image.png"), 1);
    }

    service.clearLog();
    serveUserInfo("media/users/8/profile_image.png");
    // Written before the box exists, under the very name a download of this address would get, so
    // the box finds it and the service is asked for no picture.
    writeFile(getLocalFileForDownload(juce::URL(address("media/users/8/profile_image.png"))),
              pngOf(juce::Colours::purple));
    UserImageBox box;
    box.setUserToDisplay(8);
    ASSERT_TRUE(pumpMessagesUntil([&] { return box.getImage().getPixelAt(5, 5) == juce::Colours::purple; }));
    EXPECT_EQ(service.count("media/users/8/profile_image.png"), 0);
}

// The expected bounds show two layouts: a low card has just the picture and the name, a taller one
// adds the headline.
TEST_F(UserProfileTest, CardLaysOutByHeightAndFillsFromTheUserInformation)
{
    UserInfoBox card(-1);
    card.setSize(300, 80);
    // At height 80 the picture fills the height. The name starts 4 to its right, at 84, and 300 -
    // 84 - 4 leaves 212.
    EXPECT_EQ(card.getPicture().getBounds(), juce::Rectangle<int>(0, 0, 80, 80));
    EXPECT_EQ(card.getNameEditor().getBounds(), juce::Rectangle<int>(84, 4, 212, 72));
    EXPECT_TRUE(card.getHeadlineEditor().getBounds().isEmpty());

    card.setSize(300, 120);
    // At height 120 a margin of 4 on both sides leaves 112 for the picture, and the editors stand
    // 25 apart, at 4 and 29.
    EXPECT_EQ(card.getPicture().getBounds(), juce::Rectangle<int>(4, 4, 112, 112));
    EXPECT_EQ(card.getNameEditor().getBounds(), juce::Rectangle<int>(120, 4, 175, 20));
    EXPECT_EQ(card.getHeadlineEditor().getBounds(), juce::Rectangle<int>(120, 29, 175, 20));
    EXPECT_FALSE(card.getUrlEditor().isVisible());

    juce::ValueTree producer("response");
    producer.setProperty("id", 5, nullptr);
    producer.setProperty("name", "Real Name", nullptr);
    // With both names present the label name wins. The headline and the address are left out on
    // purpose, to give "-".
    producer.setProperty("label_name", "Label", nullptr);
    card.setUser(producer);
    EXPECT_EQ(card.getNameEditor().getText(), "Label");
    EXPECT_EQ(card.getHeadlineEditor().getText(), "-");
    EXPECT_EQ(card.getUrlEditor().getText(), "-");
    EXPECT_EQ(card.getPicture().getShownId(), 5);
}

// Tries the rule through the editors' state and also through what is sent when an editor loses the
// focus.
TEST_F(UserProfileTest, OnlyTheSignedInUsersOwnCardCanBeEdited)
{
    struct Case
    {
        int signedIn, shownUserId;
        bool editable;
    };
    // In the last case both ids are -1. They are equal, but nobody is signed in, so a bare
    // comparison of ids would wrongly allow editing.
    for (const auto& c : { Case { 7, 7, true }, Case { 7, 8, false }, Case { -1, -1, false } })
    {
        SCOPED_TRACE(juce::String(c.signedIn) + " sees " + juce::String(c.shownUserId));
        // The shared user data outlives a round, so the previous user is signed out first.
        shared->logout();
        if (c.signedIn != -1)
            signIn(c.signedIn);
        UserInfoBox card(c.shownUserId);
        juce::ValueTree info("response");
        info.setProperty("id", c.shownUserId, nullptr);
        info.setProperty("userId", c.shownUserId, nullptr);
        card.setUser(info);
        for (auto* editor : { &card.getNameEditor(), &card.getHeadlineEditor(), &card.getUrlEditor() })
            EXPECT_EQ(editor->isEnabled(), c.editable) << editor->getName();

        service.clearLog();
        // The text is set without a change message, and the focus loss is called directly. The
        // save thus hangs on that one call, even for a disabled editor.
        card.getNameEditor().setText("New", false);
        card.textEditorFocusLost(card.getNameEditor());
        EXPECT_EQ(service.count("registration/set_user_info/"), c.editable ? 1 : 0);
    }
}

TEST_F(UserProfileTest, ProfilePageShowsTheSignInPanelOrTheSignedInUser)
{
    UserProfileLayout page;
    page.setSize(600, 150);
    // A page set to 150 high comes out at 200, the height of the sign-in panel.
    EXPECT_EQ(page.getHeight(), 200);
    page.setSize(600, 300);
    EXPECT_TRUE(page.getSignIn().isVisible());
    // The panel of 400 by 200 is centred: (600 - 400) / 2 = 100 and (300 - 200) / 2 = 50.
    EXPECT_EQ(page.getSignIn().getBounds(), juce::Rectangle<int>(100, 50, 400, 200));
    for (auto* other : std::initializer_list<juce::Component*> { &page.getPicture(), &page.getSignOutButton(),
                                                                 &page.getNameEditor() })
        EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(page.getSignOutButton().getButtonText(), "Login");

    signIn(7);
    shared->getUserData().setProperty("name", "Ann", nullptr);
    page.setSize(400, 300);
    // The sign-in above bypassed the page, so it is told to look at the user data again.
    page.refreshUI();
    EXPECT_FALSE(page.getSignIn().isVisible());
    EXPECT_EQ(page.getPicture().getBounds(), juce::Rectangle<int>(10, 20, 100, 100));
    EXPECT_EQ(page.getSignOutButton().getBounds(), juce::Rectangle<int>(266, 100, 123, 20));
    EXPECT_EQ(page.getSignOutButton().getButtonText(), "Logout");
    EXPECT_EQ(page.getNameEditor().getText(), "Ann");
    EXPECT_TRUE(page.getNameEditor().isEnabled());
}

// The first half sends nothing because nobody is signed in; the second makes the same edit for a
// signed-in user.
TEST_F(UserProfileTest, RenamingSendsTheNameOnlyWhileSignedIn)
{
    UserProfileLayout page;
    page.setSize(400, 300);
    page.getNameEditor().setText("Nobody", false);
    page.textEditorFocusLost(page.getNameEditor());
    EXPECT_EQ(service.count("registration/set_user_info/"), 0);

    // The e-mail address is given because the request names the user by it.
    signIn(7, "ann@example.com");
    page.refreshUI();
    page.getNameEditor().setText("Annie", false);
    page.textEditorFocusLost(page.getNameEditor());
    const auto sent = service.getRequests("registration/set_user_info/");
    ASSERT_EQ(sent.size(), 1u);
    // The comparison is exact: no further field may be sent, and the order counts.
    EXPECT_EQ(sent[0].fieldNames(), juce::StringArray({ "user_email", "name" }));
    EXPECT_EQ(sent[0].field("user_email"), "ann@example.com");
    EXPECT_EQ(sent[0].field("name"), "Annie");
    // The new name is kept as "user_name", both in memory and on disk, while the request calls it
    // "name".
    EXPECT_EQ(shared->getUserData()["user_name"].toString(), "Annie");
    EXPECT_EQ(storedUser()["user_name"].toString(), "Annie");
}

TEST_F(UserProfileTest, LogoutEmptiesTheUserDataAndFileAndALateAnswerSignsNobodyIn)
{
    signIn(7);
    shared->getUserData().setProperty("name", "Ann", nullptr);
    // Saved first, so that the file holds fields the sign-out has to remove.
    shared->saveUserData();
    // The page asks for the user's information as it opens; the answer comes after the sign-out.
    auto late = LoopbackWebService::Reply::json(R"({"id":7,"name":"Ann"})");
    // Long enough for the sign-out to be handled in the 50 ms below before the answer arrives.
    late.delayMs = 300;
    service.setReply("registration/get_user_info/", late);
    UserProfileLayout page;
    page.setSize(400, 300);
    page.refreshUI();
    page.getSignOutButton().triggerClick();
    PeerMouse::pump(50);

    const auto user = shared->getUserData();
    for (const auto* field : { "id", "userId", "email", "name" })
    {
        EXPECT_FALSE(user.hasProperty(field)) << field;
        EXPECT_FALSE(storedUser().hasProperty(field)) << field;
    }
    ASSERT_TRUE(pumpMessagesUntil([&] { return page.getSignIn().isVisible(); }));
    // Makes sure the request did reach the service. From then on, 500 ms outlast the 300 ms delay,
    // so the late answer has had its chance before the last check.
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("registration/get_user_info/") > 0; }));
    PeerMouse::pump(500);
    EXPECT_FALSE(shared->is_Logged_In());
}

TEST_F(UserProfileTest, UserInformationMergesWithoutSecrets)
{
    signIn(7);
    service.setReply(
        "registration/get_user_info/",
        LoopbackWebService::Reply::json(R"({"id":7,"user_name":"ann","sso_token":"S","api_key":"K","headline":"Hi"})"));
    UserProfileLayout page;
    page.setSize(400, 300);
    // The headline comes in the same answer as the two secrets, so once it is there, their absence
    // means they were dropped and not merely late.
    ASSERT_TRUE(pumpMessagesUntil([&] { return shared->getUserData().hasProperty("headline"); }));
    const auto user = shared->getUserData();
    EXPECT_EQ(user["headline"].toString(), "Hi");
    EXPECT_FALSE(user.hasProperty("sso_token"));
    EXPECT_FALSE(user.hasProperty("api_key"));
    // The answer has "user_name" but no "name", and the editor falls back on it.
    EXPECT_EQ(page.getNameEditor().getText(), "ann");
}

TEST_F(UserProfileTest, SignsInByEmailFromTheProfilePageEndToEnd)
{
    // The clicks go through a real window, which needs a display.
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "the page is driven through its window";
    // The answer carries a password and a token so that the check of the stored file at the end
    // has something to look for.
    service.setReply(
        "customer/login/",
        LoopbackWebService::Reply::json(
            R"({"id":7,"userId":7,"email":"ann@example.com","name":"Ann","password":"pw1","token":"T1"})"));
    // Set up before the page is made, because the page asks for the user's information as it
    // opens.
    serveUserInfo("media/users/7/profile_image.png");
    service.setReply("media/users/7/profile_image.png",
                     LoopbackWebService::Reply::bytes(pngOf(juce::Colours::orange), "image/png"));

    UserProfileLayout page;
    page.setBounds(100, 100, 600, 300);
    page.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    page.setVisible(true);
    PeerMouse::pump(100);

    // From here on the name means the panel and hides the fixture's signIn().
    auto& signIn = page.getSignIn();
    // Gives the centre of a nested component in the page's coordinates, as the clicks are aimed at
    // the page.
    const auto inPage = [&](juce::Component& c) { return page.getLocalArea(&c, c.getLocalBounds()).getCentre(); };
    ASSERT_TRUE(PeerMouse::click(page, inPage(signIn.getPartnerPanel().accountButton)));
    // The form is ready once its left edge is at 0; before that a click on its button could miss.
    ASSERT_TRUE(pumpMessagesUntil([&] { return signIn.getForm().getX() == 0; }, 2000));

    auto& form = signIn.getForm();
    for (auto [field, text] :
         { std::pair { &form.userField, "ann@example.com" }, std::pair { &form.passwordField, "pw1" } })
    {
        // A label has a text editor only while it is being edited. Selecting everything first
        // replaces any text already there, and hideEditor(false) keeps what was typed instead of
        // discarding it.
        field->showEditor();
        ASSERT_NE(field->getCurrentTextEditor(), nullptr);
        field->getCurrentTextEditor()->selectAll();
        field->getCurrentTextEditor()->insertTextAtCaret(text);
        field->hideEditor(false);
    }
    ASSERT_TRUE(PeerMouse::click(page, inPage(form.submitButton)));
    ASSERT_TRUE(pumpMessagesUntil([&] { return shared->is_Logged_In(); }));

    // The picture arrives after the sign-in, by a download of its own, hence a second wait.
    ASSERT_TRUE(
        pumpMessagesUntil([&] { return page.getPicture().getImage().getPixelAt(5, 5) == juce::Colours::orange; }));
    EXPECT_TRUE(page.getPicture().isVisible());
    EXPECT_FALSE(signIn.isVisible());
    EXPECT_EQ(page.getSignOutButton().getButtonText(), "Logout");
    EXPECT_EQ(service.count("media/users/7/profile_image.png"), 1);

    const auto stored = storedUser();
    EXPECT_EQ((int) stored["id"], 7);
    // Searches the raw text of the file, so a secret would be found under any property name.
    const auto bytes = userFile().loadFileAsString();
    EXPECT_FALSE(bytes.contains("pw1"));
    EXPECT_FALSE(bytes.contains("T1"));
    page.removeFromDesktop();
}
