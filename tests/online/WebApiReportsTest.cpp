// The usage report and the crash-log upload: once per process, whichever client gets there first.
#include "WebApiFixture.h"

#include "framework/util/Folders.h"

// Whether a report was already sent is remembered for the process, not per client. Rearming before
// and after each test keeps one test's report from silencing the next, here or in another test
// class.
class WebApiReports : public WebApiTest
{
protected:
    WebApiReports() { API_Adaptor::rearmOncePerProcessReports(); }
    ~WebApiReports() override { API_Adaptor::rearmOncePerProcessReports(); }

    juce::File crashLog() const { return appDir().getChildFile("crashLog"); }

    // It returns void because ASSERT_TRUE can be used only in such functions. The folder is
    // created first, as the file cannot be written without it.
    void writeCrashLog()
    {
        appDir().createDirectory();
        ASSERT_TRUE(crashLog().replaceWithText("back trace"));
    }
};

// Three pings come from two clients, and the first must win. The third has another version, so the
// single request's "1.50" also shows which ping was sent.
TEST_F(WebApiReports, TwoClientsReportOneUsageSession)
{
    user.setProperty("email", "a@b.c", nullptr);
    API_Adaptor second;
    client->pingUsageStats("Vantorel", 1.5f);
    second.pingUsageStats("Vantorel", 1.5f);
    client->pingUsageStats("Vantorel", 2.0f);
    settle();
    // settle() looks after the fixture's client, so the second one is waited for here: its queue
    // must be empty and its thread stopped.
    pumpMessagesUntil([&] { return second.getNumQueuedRequests() == 0 && ! second.isThreadRunning(); });
    second.shutDown();

    const auto requests = service.getRequests("usage/start_session/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fieldNames(), juce::StringArray({ "user_email", "product_name", "version", "OS", "region" }));
    EXPECT_EQ(requests[0].field("user_email"), "a@b.c");
    // The number is sent with two decimals, 1.5f becoming "1.50".
    EXPECT_EQ(requests[0].field("version"), "1.50");
    EXPECT_TRUE(requests[0].field("OS").endsWith(" (64)"));
    EXPECT_EQ(requests[0].field("region"),
              juce::SystemStats::getUserRegion() + " " + juce::SystemStats::getDisplayLanguage());
}

TEST_F(WebApiReports, TwoClientsMadeWhileACrashLogExistsUploadItOnceThenItIsGone)
{
    // The file must exist before the clients are made, since constructing one is what starts the
    // upload.
    writeCrashLog();
    {
        // Both are constructed before the message loop runs, so both have seen the file by the
        // time the first upload can begin.
        API_Adaptor first, second;
        ASSERT_TRUE(pumpMessagesUntil([&] { return ! crashLog().exists(); }));
        // The extra time gives a second upload the chance to appear, as the file may vanish after
        // the first.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    const auto requests = service.getRequests("crashlogs/report_crash/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].contentType.startsWith("multipart/form-data"));
    EXPECT_EQ(requests[0].fieldNames(), juce::StringArray({ "product_name", "version", "OS", "user_email" }));
    EXPECT_EQ(requests[0].field("product_name"), "API");
    EXPECT_EQ(requests[0].field("version"), "1");
    // The test's user tree has no e-mail, so the placeholder is sent in its place.
    EXPECT_EQ(requests[0].field("user_email"), ServiceAddress::getPlaceholderEmail());
    ASSERT_EQ(requests[0].files.size(), 1u);
    EXPECT_EQ(requests[0].files[0].name, "crash_file");
    EXPECT_EQ(requests[0].files[0].contentType, "text/plain");
    EXPECT_EQ(requests[0].files[0].data.toString(), "back trace");

    // A later crash log waits for the next process.
    writeCrashLog();
    API_Adaptor third;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_TRUE(crashLog().existsAsFile());
    // The log still holds the earlier upload, so a count of 1 means the third client sent nothing.
    EXPECT_EQ(service.count("crashlogs/report_crash/"), 1);
}

TEST_F(WebApiReports, AClientGoneBeforeItsPostedUploadRunsSendsNothingAndKeepsTheFile)
{
    writeCrashLog();
    // This is the pointer's reset(), which destroys the client at once, before the message loop
    // has had a turn. The posted upload then runs below and must cope with its client being gone.
    std::make_unique<API_Adaptor>().reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(service.getNumRequests(), 0);
    EXPECT_TRUE(crashLog().existsAsFile());
}
