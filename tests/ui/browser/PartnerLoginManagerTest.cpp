// The Google sign-in listener: the port it takes, the authorization request, what it accepts and serves.
#include "ui/browser/PartnerLoginManager.h"

#include "support/TemporaryMakerFolders.h"
#include "support/LoopbackWebService.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// A port the system just had free, for the start of a probe.
int freePort()
{
    // Binding to port 0 lets the system choose an unused port, and closing the socket gives that
    // number back. The result is where a probe may start, not a reservation.
    juce::StreamingSocket socket;
    socket.createListener(0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

// Sends one request and reads the answer until the listener closes; empty when it answers nothing.
juce::String exchange(int port, const juce::String& request)
{
    juce::StreamingSocket socket;
    // A refused connection returns this text and not an empty string, so a test can tell a closed
    // port from a listener that accepts a request and drops it unanswered.
    if (! socket.connect("127.0.0.1", port, 2000))
        return "no connection";
    socket.write(request.toRawUTF8(), static_cast<int>(request.getNumBytesAsUTF8()));
    juce::MemoryBlock received;
    char buffer[4096];
    // The deadline covers the whole exchange, so a listener that keeps the connection open cannot
    // hang the test. Whatever has arrived after five seconds is returned.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto ready = socket.waitUntilReady(true, 50);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const auto n = socket.read(buffer, sizeof(buffer), false);
        // A readable socket that yields no bytes means the other side has closed. That is the
        // normal end of an answer, because the listener's headers state no content length.
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received.toString();
}

// The host is passed apart from the port so that a test can connect to the loopback address and
// still claim another name in the Host header.
juce::String get(int port, const juce::String& target, const juce::String& host)
{
    return exchange(port, "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n");
}

// Whether /proc lists a listening TCP socket on 127.0.0.1 at the port, and none on another address.
bool listensOnLoopbackOnly(int port)
{
    // The table writes ports as four upper-case hex digits, so 8081 is looked up as ":1F91".
    const auto suffix = ":" + juce::String::toHexString(port).toUpperCase().paddedLeft('0', 4);
    bool loopback = false, other = false;
    // Read line by line: /proc files state no length, so whole-file reads see them empty.
    std::ifstream table("/proc/net/tcp");
    for (std::string text; std::getline(table, text);)
    {
        auto columns = juce::StringArray::fromTokens(juce::String(text), " ", {});
        columns.removeEmptyStrings();
        if (columns.size() > 3 && columns[1].endsWith(suffix) && columns[3] == "0A")
            (columns[1].startsWith("0100007F") ? loopback : other) = true;
    }
    return loopback && ! other;
}

// Change messages are delivered later through the message loop, and several sent close together
// can arrive as one. The count therefore rises only while a test pumps messages.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};
} // namespace

// Each test gets its own manager with the shared browser hook replaced by a recorder, so a sign-in
// leaves its URL in opened and starts no browser. The tests then play the browser's part with
// plain socket requests.
class PartnerLogin : public ::testing::Test
{
protected:
    PartnerLogin()
    {
        // The hook captures this fixture but lives in the shared data, which may outlive it. The
        // destructor has to put the real function back.
        shared->openUrl = [this](const juce::URL& url) {
            opened.add(url);
            return true;
        };
        manager->addChangeListener(&counter);
    }

    ~PartnerLogin() override
    {
        // The pointer is null when a test has destroyed the manager itself. Otherwise the manager
        // goes first and the hook is restored after it, so the real browser function is not in
        // place while a listener still runs.
        if (manager != nullptr)
            manager->removeChangeListener(&counter);
        manager.reset();
        shared->openUrl = MySharedData::openInBrowser;
    }

    // Starts a sign-in on a free port; the state it sent.
    juce::String signIn()
    {
        manager->setFirstProbePort(freePort());
        manager->loginWithGoogle();
        // The state is the fifth query parameter, after client_id, redirect_uri, response_type and
        // scope. If no URL was opened, the result is an empty string.
        return opened.getLast().getParameterValues()[4];
    }

    // This is valid once a sign-in has settled on a port, which may lie above the one the probe
    // started from.
    juce::String host() const { return "127.0.0.1:" + juce::String(manager->getPort()); }

    // Takes the code of a redirect and returns the nonce that the page polls with.
    juce::String redirect(const juce::String& state)
    {
        const auto page = get(manager->getPort(), "/?code=c&state=" + state, host());
        // The nonce is cut out of the page's own polling address as the 32 characters after "n=".
        // A refused redirect gives an empty page and so an empty nonce, which is why one test
        // checks the length.
        return page.fromFirstOccurrenceOf("/sso-token?n=", false, false).substring(0, 32);
    }

    // Members are built from top to bottom, so the temporary folders exist before the shared data
    // and the manager are created.
    TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    juce::Array<juce::URL> opened;
    std::unique_ptr<PartnerLoginManager> manager = std::make_unique<PartnerLoginManager>();
    ChangeCounter counter;
};

TEST_F(PartnerLogin, TheFirstFreePortFrom8080IsTakenOnTheLoopbackInterface)
{
    juce::StreamingSocket taken;
    juce::StreamingSocket probe;
    if (! taken.createListener(8080, "127.0.0.1") || ! probe.createListener(8081, "127.0.0.1"))
        GTEST_SKIP() << "8080 and 8081 are not both free on this machine";
    // Port 8081 is now known to be free and is released, while 8080 stays held by the other
    // socket. A probe from the default start has to step over exactly one port.
    probe.close();

    manager->loginWithGoogle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].getParameterValues()[1], "http://127.0.0.1:8081");
    EXPECT_EQ(manager->getPort(), 8081);
    EXPECT_TRUE(listensOnLoopbackOnly(8081));
}

TEST_F(PartnerLogin, TheAuthorizationRequestNamesTheRedirectAndAFreshStateEachTime)
{
    const auto state = signIn();
    ASSERT_EQ(opened.size(), 1);
    const auto& url = opened[0];
    // The URL is compared without its parameters, so this checks the endpoint alone.
    EXPECT_TRUE(url.toString(false).startsWith(PartnerLoginManager::authorizationEndpoint));
    EXPECT_EQ(url.getParameterNames(),
              juce::StringArray({ "client_id", "redirect_uri", "response_type", "scope", "state" }));
    EXPECT_EQ(url.getParameterValues()[1], "http://127.0.0.1:" + juce::String(manager->getPort()));
    EXPECT_EQ(url.getParameterValues()[2], "code");
    EXPECT_EQ(url.getParameterValues()[3], "email profile");
    EXPECT_GE(state.length(), 32);
    EXPECT_TRUE(state.containsOnly("0123456789abcdef"));

    // The same manager signs in again here, so the state must be made per sign-in and not once per
    // manager.
    EXPECT_NE(signIn(), state);
}

TEST_F(PartnerLogin, OnlyTheFirstRedirectWithThisSignInsStateIsTakenAndAnswered)
{
    const auto state = signIn();
    const auto port = manager->getPort();

    // This request has a code and the right host, so the wrong state is the one reason to refuse
    // it. The listener must survive it, because the genuine redirect follows on the same port.
    EXPECT_EQ(get(port, "/?code=ab%2Fcd&x=1&state=wrong", host()), "");
    EXPECT_EQ(get(port, "/favicon.ico", host()), "");
    // The loop runs first so that a redirect taken by mistake would have time to show before the
    // code is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(manager->getCode(), "");

    const auto page = get(port, "/?code=ab%2Fcd&x=1&state=" + state, host());
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"));
    EXPECT_TRUE(page.contains("Login Successful!"));
    // The page hands the token to the account site alone: no referrer carries it anywhere else.
    EXPECT_TRUE(page.contains("auth/plugin-login/?token=' + encodeURIComponent(data.token)"));
    EXPECT_TRUE(page.contains("<meta name=\"referrer\" content=\"no-referrer\">"));
    // The code arrives percent-encoded and is stored decoded: "ab%2Fcd" becomes "ab/cd".
    EXPECT_EQ(manager->getCode(), "ab/cd");
    ASSERT_TRUE(pumpMessagesUntil([this] { return counter.changes > 0; }));

    // A repeat with the correct state is refused too, because the first redirect has used it up.
    // The pause below would let a second change message be counted.
    EXPECT_EQ(get(port, "/?code=other&state=" + state, host()), "");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(manager->getCode(), "ab/cd");
    EXPECT_EQ(counter.changes, 1);
}

TEST_F(PartnerLogin, TheTokenGoesOnceToThisSignInsPageThenTheListenerEnds)
{
    const auto nonce = redirect(signIn());
    ASSERT_EQ(nonce.length(), 32);
    const auto port = manager->getPort();
    const auto pending = juce::String("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"pending\":true}");
    // Until a token is set, the page's poll is answered with a pending marker, and the listener
    // keeps running for the next poll.
    EXPECT_EQ(get(port, "/sso-token?n=" + nonce, host()), pending);

    // The quote in the token would break the JSON body if it were not escaped, so parsing the
    // answer below also checks the escaping.
    manager->setSsoToken("t\"ok");
    struct Refused
    {
        const char* what;
        juce::String target, host;
    };
    // Each case differs from the valid request in one respect. Even "localhost" is refused, since
    // the Host header has to name 127.0.0.1. The valid request after the loop shows that a refusal
    // does not use up the token.
    for (const auto& r : { Refused { "other host", "/sso-token?n=" + nonce, "attacker.example:" + juce::String(port) },
                           Refused { "localhost", "/sso-token?n=" + nonce, "localhost:" + juce::String(port) },
                           Refused { "no nonce", "/sso-token", host() },
                           Refused { "other nonce", "/sso-token?n=" + juce::String::repeatedString("0", 32), host() } })
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(get(port, r.target, r.host), "");
    }

    const auto delivered = get(port, "/sso-token?n=" + nonce, host());
    ASSERT_TRUE(delivered.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"));
    const auto body = juce::JSON::parse(delivered.fromFirstOccurrenceOf("\r\n\r\n", false, false));
    EXPECT_EQ(body["token"].toString(), "t\"ok");

    // The listener stays about two seconds after the delivery, then ends by itself.
    const auto deliveredAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(pumpMessagesUntil([this] { return ! manager->isThreadRunning(); }, 15000));
    // The limit lies a little under two seconds because the test reads the clock after the answer
    // has arrived, when the listener's pause has already begun.
    EXPECT_GE(juce::Time::getMillisecondCounter() - deliveredAt, 1900u);
}

TEST_F(PartnerLogin, ASecondSignInNeverServesTheFirstToken)
{
    redirect(signIn());
    manager->setSsoToken("first");
    // The first token is set but undelivered when the manager starts over. The new page must see a
    // pending answer, so the old token has to be dropped with its sign-in.
    const auto nonce = redirect(signIn());
    EXPECT_EQ(manager->getCode(), "c");
    EXPECT_TRUE(get(manager->getPort(), "/sso-token?n=" + nonce, host()).endsWith("{\"pending\":true}"));
}

TEST_F(PartnerLogin, WithoutAFreePortNoBrowserOpens)
{
    juce::OwnedArray<juce::StreamingSocket> taken;
    const auto first = freePort();
    // Every port of the probe's range is held, from first to first + numPorts - 1. The array keeps
    // the sockets open until the test ends.
    for (int p = first; p < first + PartnerLoginManager::numPorts; ++p)
        if (! taken.add(new juce::StreamingSocket())->createListener(p, "127.0.0.1"))
            GTEST_SKIP() << "port " << p << " is in use";
    manager->setFirstProbePort(first);
    manager->loginWithGoogle();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(manager->isThreadRunning());
}

TEST_F(PartnerLogin, AListenerLeftWaitingEndsAtItsTimeLimitAndClosesItsPort)
{
    // The short limit has to be set before the sign-in that starts the listener.
    manager->setListenTimeout(300);
    redirect(signIn()); // a code taken, but the token never comes
    const auto port = manager->getPort();
    ASSERT_TRUE(pumpMessagesUntil([this] { return ! manager->isThreadRunning(); }, 20000));
    // "no connection" shows that the port itself is closed. An empty answer would mean a listener
    // that is still there and refuses the request.
    EXPECT_EQ(get(port, "/sso-token", host()), "no connection");
}

TEST_F(PartnerLogin, DestroyingAWaitingListenerEndsIt)
{
    signIn();
    ASSERT_TRUE(manager->isThreadRunning());
    const auto start = juce::Time::getMillisecondCounter();
    // The fixture's destructor skips a null manager, so the test removes the listener itself
    // before destroying it.
    manager->removeChangeListener(&counter);
    manager.reset();
    // The time limit was not shortened in this test, so the destructor has to interrupt the wait
    // for a redirect.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u);
}

TEST_F(PartnerLogin, DestroyingItDuringThePauseAfterDeliveryDoesNotWaitItOut)
{
    const auto nonce = redirect(signIn());
    manager->setSsoToken("t");
    ASSERT_TRUE(get(manager->getPort(), "/sso-token?n=" + nonce, host()).contains("\"t\""));
    // The token is delivered but the thread still runs, which places the destruction inside the
    // two-second pause.
    ASSERT_TRUE(manager->isThreadRunning());
    const auto start = juce::Time::getMillisecondCounter();
    manager->removeChangeListener(&counter);
    manager.reset();
    // One second is well below that pause, so a destructor that sat it out would fail here.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
}
