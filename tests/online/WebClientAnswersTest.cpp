#include "WebClientFixture.h"

#include "framework/util/ServiceAddress.h"

#include <thread>

using Reply = LoopbackWebService::Reply;

namespace
{
// Runs a command to its end; its output, or empty when it could not run.
juce::String runToEnd(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(5000);
    return output;
}

bool isEmptyTree(const juce::ValueTree& tree) { return tree.getNumProperties() == 0 && tree.getNumChildren() == 0; }

} // namespace

using WebClientAnswers = WebClientTest;

TEST_F(WebClientAnswers, AnAnswerIsKeptFor5000msAlsoAcrossTheCounterWrap)
{
    juce::uint32 counter = 0;
    client->setMillisecondCounter([&counter] { return counter; });
    for (const juce::uint32 stored : { 1000u, 0xfffff000u })
    {
        SCOPED_TRACE(stored);
        counter = stored;
        client->saveResponse(endpoint("marketing/get_news/"), R"({"a":1})");

        counter = stored + 5000u; // past the wrap for the second case
        client->removeOldResponses();
        EXPECT_EQ(client->getNumResponses(), 1);
        counter = stored + 5001u;
        client->removeOldResponses();
        EXPECT_EQ(client->getNumResponses(), 0);
    }
    EXPECT_FALSE(client->getLastTree().isValid());
    client->setMillisecondCounter({});
}

TEST_F(WebClientAnswers, LookUpsIgnoreFieldsWhileRemovalNeedsTheFullURLInAnyCase)
{
    const auto stored = endpoint("presets/get_preset/").withParameter("preset_name", "Warm");
    client->saveResponse(stored, R"({"id":4})");
    EXPECT_EQ(static_cast<int>(client->getLastTree()["id"]), 4);

    const auto other = endpoint("presets/get_preset/").withParameter("preset_name", "Cold");
    EXPECT_EQ(static_cast<int>(client->getMostRecentResponseOfType(other).tree["id"]), 4);

    API_Adaptor::Response probe;
    probe.url = other;
    client->removeResponse(probe);
    EXPECT_EQ(client->getNumResponses(), 1);

    probe.url = juce::URL(stored.toString(true).toUpperCase());
    client->removeResponse(probe);
    EXPECT_EQ(client->getNumResponses(), 0);
}

TEST_F(WebClientAnswers, FailedOrRedirectedRequestsAreStoredWithAnEmptyTreeAndAnnounced)
{
    struct Case
    {
        const char* name;
        Reply reply;
        const char* text;
    };
    auto stall = Reply::json(R"({"late":1})");
    stall.delayMs = 10000;
    auto redirect = Reply::json(R"({"moved":1})", 307);
    redirect.extraHeaders = "Location: " + service.getBaseAddress() + "elsewhere/\r\n";
    juce::MemoryBlock nineMiB(9 * 1024 * 1024);
    nineMiB.fillWith('7');
    auto closed = Reply::json("{}");
    closed.closeUnanswered = true;
    const std::vector<Case> cases {
        { "stall/", stall, "" },
        { "html500/", Reply::text("<html>oops</html>", 500, "text/html"), "" },
        { "hello/", Reply::text("hello"), "hello" },
        { "huge/", Reply::bytes(nineMiB, "application/json"), "" },
        { "closed/", closed, "" },     // the connection closes before a byte
        { "redirect/", redirect, "" }, // not followed: the fields go nowhere else
    };

    // One client per case, all at once: the stall takes its whole time-out.
    const auto started = juce::Time::getMillisecondCounter();
    std::vector<std::unique_ptr<API_Adaptor>> clients;
    std::vector<std::unique_ptr<ClientEvents>> watchers;
    for (const auto& c : cases)
    {
        service.setReply(c.name, c.reply);
        const auto url = endpoint(c.name);
        clients.push_back(std::make_unique<API_Adaptor>());
        watchers.push_back(std::make_unique<ClientEvents>(*clients.back()));
        clients.back()->makeAPICall(url, false); // queued: 3000 ms
    }
    ASSERT_TRUE(pumpMessagesUntil(
        [&clients] {
            for (auto& c : clients)
                if (c->getNumResponses() == 0)
                    return false;
            return true;
        },
        5000));
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto answer = clients[i]->getResponses().getLast();
        EXPECT_EQ(answer.text, cases[i].text);
        EXPECT_EQ(answer.tree.getType().toString(), "response");
        EXPECT_TRUE(isEmptyTree(answer.tree));
        EXPECT_EQ(watchers[i]->answers.load(), 1);
    }
    EXPECT_TRUE(pumpMessagesUntil(
        [&watchers] {
            for (auto& w : watchers)
                if (w->changes == 0)
                    return false;
            return true;
        },
        1000));
    EXPECT_EQ(service.count("elsewhere/"), 0);
    for (auto& c : clients)
        c->shutDown();
}

TEST_F(WebClientAnswers, ServiceErrorsAreStoredWithTheirKeyAndFileTextsAreNotStored)
{
    service.setReply("presets/purchase/", Reply::json(R"({"error_message":"x"})", 402));
    const auto error = client->makeAPICall(endpoint("presets/purchase/"), true);
    EXPECT_EQ(error.tree["error_message"].toString(), "x");
    EXPECT_EQ(client->getLastTree()["error_message"].toString(), "x");

    client->clearAllResponses();
    service.setReply("odd/", Reply::text("file:///etc/passwd"));
    const auto own = client->makeAPICall(endpoint("odd/"), true);
    EXPECT_EQ(own.text, "file:///etc/passwd"); // the caller still gets its own answer
    EXPECT_EQ(client->getNumResponses(), 0);
    EXPECT_EQ(events.answers.load(), 1);
}

TEST_F(WebClientAnswers, AWaitingCallReturnsItsOwnAnswerWhileOthersArrive)
{
    service.setReply("slow/", [] {
        auto r = Reply::json(R"({"who":"slow"})");
        r.delayMs = 300;
        return r;
    }());
    service.setReply("quick/", Reply::json(R"({"who":"quick"})"));
    std::thread other([this] {
        for (int i = 0; i < 5; ++i)
            client->makeAPICall(endpoint("quick/").withParameter("i", juce::String(i)), true);
    });
    const auto mine = client->makeAPICall(endpoint("slow/"), true);
    other.join();
    EXPECT_EQ(mine.tree["who"].toString(), "slow");
}

TEST_F(WebClientAnswers, WithoutATrustedBaseAddressNothingIsSentOrQueued)
{
    const auto previous = ServiceAddress::getBaseAddress();
    ServiceAddress::setBaseAddress("http://example.com/");
    const auto url = endpoint("registration/get_user_info/");
    EXPECT_TRUE(client->makeAPICall(url, true).text.isEmpty());
    client->makeAPICall(url, false);
    client->download(endpoint("API/Media/a.png"));
    EXPECT_EQ(client->getNumQueuedRequests(), 0);
    EXPECT_TRUE(API_Adaptor::staticAPICall(url).text.isEmpty());
    ServiceAddress::setBaseAddress(previous);

    // With a trusted service, a request to any other place is refused as well.
    LoopbackWebService elsewhere(LoopbackWebService::Options::leavingTheServiceAddress());
    const auto foreign = elsewhere.endpoint("registration/get_user_info/");
    EXPECT_TRUE(client->makeAPICall(foreign, true).text.isEmpty());
    client->makeAPICall(foreign, false);
    EXPECT_EQ(client->getNumQueuedRequests(), 0);
    EXPECT_TRUE(API_Adaptor::staticAPICall(foreign).text.isEmpty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(service.getNumRequests(), 0);
    EXPECT_EQ(elsewhere.getNumRequests(), 0);
}

TEST_F(WebClientAnswers, ASelfSignedHttpsServiceIsRefused)
{
    const auto key = folders.getRoot().getChildFile("key.pem"),
               certificate = folders.getRoot().getChildFile("cert.pem");
    runToEnd({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
               "-keyout", key.getFullPathName(), "-out", certificate.getFullPathName(), "-days", "1", "-subj",
               "/CN=127.0.0.1" });
    if (! certificate.existsAsFile())
        GTEST_SKIP() << "openssl is not installed";

    // The TLS server answers one connection, then ends; what it printed tells how that went.
    juce::ChildProcess server;
    ASSERT_TRUE(server.start({ "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificate.getFullPathName(),
                               "-key", key.getFullPathName(), "-www", "-naccept", "1" },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Read a byte at a time: a larger read would wait for more than the server prints before it listens.
    juce::String output;
    while (! output.fromFirstOccurrenceOf("ACCEPT", false, false).containsChar('\n'))
    {
        char c = 0;
        ASSERT_EQ(server.readProcessOutput(&c, 1), 1) << output;
        output += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(c)));
    }
    const auto port = output.fromFirstOccurrenceOf("ACCEPT", false, false)
                          .upToFirstOccurrenceOf("\n", false, false)
                          .fromLastOccurrenceOf(":", false, false)
                          .getIntValue();

    const auto previous = ServiceAddress::getBaseAddress();
    ServiceAddress::setBaseAddress("https://127.0.0.1:" + juce::String(port) + "/");
    const auto answer = client->makeAPICall(
        juce::URL(ServiceAddress::endpoint("customer/login/")).withParameter("a", "b"), true);
    ServiceAddress::setBaseAddress(previous);

    EXPECT_TRUE(answer.text.isEmpty());
    EXPECT_TRUE(isEmptyTree(answer.tree));
    server.waitForProcessToFinish(3000);
    output += server.readAllProcessOutput();
    // Only a server still running is killed: one that has ended was reaped by the wait, and its pid may
    // already belong to another process on a busy machine.
    if (server.isRunning())
        server.kill();
    EXPECT_TRUE(output.contains("unknown ca")) << output; // the client itself turned the certificate down
}
