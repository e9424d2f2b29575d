// Log-in, registration and the profile: credentials only in the body, nothing kept, the user told.
#include "WebApiFixture.h"

using Reply = LoopbackWebService::Reply;

namespace
{
// Collects whatever the process writes to JUCE's logger meanwhile.
struct CapturedLog : juce::Logger
{
    // The current logger is stored in previous before this one takes its place, and the destructor
    // puts it back. JUCE does not take ownership of the logger it is given, so the object can live
    // on a test's stack as long as it is unset before it goes.
    CapturedLog() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override
    {
        // JUCE allows a logger to be called from any thread, so the append is locked.
        const juce::ScopedLock sl(lock);
        text << message << "\n";
    }

    juce::CriticalSection lock;
    juce::String text;
    juce::Logger* previous;
};
} // namespace

using WebApiAccount = WebApiTest;

// Every case runs twice: first against an ordinary JSON answer, to see what is sent and kept, then
// against a redirect. The log is captured around the whole loop, so it covers both runs.
TEST_F(WebApiAccount, LogInsSendCredentialsOnlyInTheBodyFollowNoRedirectAndKeepNothing)
{
    // The fields are the expected "name=value" pairs in the order they are sent, which need not be
    // the order of the call's arguments: registration takes the name second but sends user_name
    // last.
    struct Case
    {
        const char* path;
        std::function<juce::ValueTree(API_Adaptor&)> call;
        juce::StringArray fields;
    };
    const std::vector<Case> cases {
        { "customer/login/",
          [](auto& c) { return c.customer_Login("a@b.c", "s3cret!"); },
          { "email=a@b.c", "password=s3cret!" } },
        { "customer/register/",
          [](auto& c) { return c.customerRegistration("a@b.c", "Al", "s3cret!"); },
          { "email=a@b.c", "password=s3cret!", "user_name=Al" } },
        { "customer/google_login/",
          [](auto& c) { return c.loginWithGoogle("c0de", "http://127.0.0.1:8080"); },
          { "code=c0de", "redirect_uri=http://127.0.0.1:8080" } },
    };

    CapturedLog log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The answer carries an id, an e-mail and a token, so there is something that could
        // wrongly end up in the user tree or the stored responses.
        service.setReply(c.path, Reply::json(R"({"id":5,"email":"a@b.c","sso_token":"tok"})"));
        // The change counter runs on through the cases, so it is compared with its value just
        // before the call and not with zero.
        const auto changesBefore = events.changes.load();
        const auto requests = requestsOf([&] {
            const auto answer = c.call(*client);
            EXPECT_EQ(answer.getType().toString(), "response");
            EXPECT_EQ(static_cast<int>(answer["id"]), 5);
        });
        // This has to be an ASSERT, because the lines below index requests[0], which is undefined
        // for an empty vector.
        ASSERT_EQ(requests.size(), 1u);
        // Credentials put in the URL would show up here, even if the body held them too.
        EXPECT_EQ(requests[0].query, "");
        EXPECT_TRUE(requests[0].contentType.startsWith("application/x-www-form-urlencoded"));
        EXPECT_EQ(fieldsOf(requests[0]), joined(c.fields));
        EXPECT_EQ(client->getNumResponses(), 0);
        EXPECT_EQ(events.answers.load(), 0);
        EXPECT_EQ(events.changes.load(), changesBefore);
        // The answer is handed to the caller alone: the user tree, empty at the start, is still
        // empty although the reply named an id and an e-mail.
        EXPECT_EQ(user.getNumProperties(), 0);

        // A redirect elsewhere is not followed: the fields go nowhere else.
        auto redirect = Reply::json("{}", 307);
        // Status 307 tells a client to repeat the same method and body at the new address. A
        // client that followed it would therefore post the password again, which makes it the
        // strictest redirect to try.
        redirect.extraHeaders = "Location: " + service.getBaseAddress() + "elsewhere/\r\n";
        service.setReply(c.path, redirect);
        // The caller gets a tree without properties, which is how a redirect differs from the
        // accepted log-in above.
        const auto redirected = requestsOf([&] { EXPECT_EQ(c.call(*client).getNumProperties(), 0); });
        // A followed redirect would add a second request, for elsewhere/.
        ASSERT_EQ(redirected.size(), 1u);
        EXPECT_EQ(redirected[0].path, c.path);
    }
    // The search leaves out the trailing "!" of the password, so an escaped form such as s3cret%21
    // would be found as well.
    EXPECT_FALSE(log.text.contains("s3cret"));
    EXPECT_FALSE(log.text.contains("c0de"));
}

// The second argument picks the way the answer comes back: true blocks and returns the tree, false
// returns at once and leaves the answer among the client's stored responses.
TEST_F(WebApiAccount, UserInfoWaitsForAUserDataTreeOrQueuesItsRequest)
{
    service.setReply("registration/get_user_info/", Reply::json(R"({"id":5,"name":"Al"})"));
    const auto waited = client->getUserInfo(5, true);
    EXPECT_EQ(waited.getType().toString(), "userData");
    EXPECT_EQ(waited["name"].toString(), "Al");
    // A waited answer goes to the caller and is not stored as a response too.
    EXPECT_EQ(client->getNumResponses(), 0);

    // The queued form has nothing to return yet, hence the invalid tree. The answer can be looked
    // up by its endpoint once settle() has let the worker finish.
    EXPECT_FALSE(client->getUserInfo("a@b.c", false).isValid());
    settle();
    EXPECT_EQ(client->getMostRecentResponseOfType(endpoint("registration/get_user_info/")).tree["name"].toString(),
              "Al");
    const auto requests = service.getRequests();
    // The service log is not cleared between the two calls, so it holds both, in the order they
    // were made.
    ASSERT_EQ(requests.size(), 2u);
    // The argument's type decides the field: a number goes out as user_id, text as user_email.
    EXPECT_EQ(fieldsOf(requests[0]), joined(juce::StringArray("user_id=5")));
    EXPECT_EQ(fieldsOf(requests[1]), joined(juce::StringArray("user_email=a@b.c")));
}

TEST_F(WebApiAccount, AProfilePictureUploadTellsTheUserHowItWentAndReportsFailures)
{
    const auto image = folders.getRoot().getChildFile("me.jpeg");
    ASSERT_TRUE(image.replaceWithText("jpeg bytes"));

    struct Case
    {
        const char* what;
        Reply reply;
        juce::String message, reported; // reported: the error e-mail's message, empty when none
    };
    // The user and the error e-mail get different words. A refusal shows the service's own "Too
    // big" and reports it with "connection error" in front, while an unreadable answer shows
    // "connection error" and reports a longer text.
    const std::vector<Case> cases {
        { "updated", Reply::json(R"({"ok":1})"), "Profile Updated", {} },
        { "refused", Reply::json(R"({"errorMessage":"Too big"})"), "Too big", "connection error Too big" },
        { "not JSON", Reply::text("<html/>"), "connection error", "connection error trying to upload preset" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        service.setReply("registration/upload_profile_image/", c.reply);
        // A new capture per case keeps the messages of earlier cases out of the comparison.
        CapturedMessageWindows shown;
        // requestsOf() clears the service log first, so the look-ups by path below count this
        // case's requests alone.
        const auto requests = requestsOf([&] { client->uploadProfileImage(image); });
        EXPECT_EQ(shown.getMessages(), juce::StringArray(c.message));

        const auto uploads = service.getRequests("registration/upload_profile_image/");
        ASSERT_EQ(uploads.size(), 1u);
        // No e-mail was set on the user tree in this test, and the field is still sent, with the
        // value none.
        EXPECT_EQ(fieldsOf(uploads[0]), joined(juce::StringArray("user_email=none")));
        ASSERT_EQ(uploads[0].files.size(), 1u);
        EXPECT_EQ(uploads[0].files[0].name, "profile_image");
        EXPECT_EQ(uploads[0].files[0].contentType, "image/jpeg");

        const auto reports = service.getRequests("send_error_email/");
        // A successful upload must not send a report, and a failed one must send exactly one.
        ASSERT_EQ(reports.size(), c.reported.isEmpty() ? 0u : 1u);
        if (! reports.empty())
        {
            EXPECT_EQ(fieldsOf(reports[0]), joined(juce::StringArray("subject=ERROR", "message=" + c.reported)));
        }
        EXPECT_EQ(client->getNumResponses(), 0);
    }
}
