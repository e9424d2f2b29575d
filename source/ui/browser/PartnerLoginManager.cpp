#include "ui/browser/PartnerLoginManager.h"

#include "ui/browser/SignInPage.h"

#include <random>

namespace
{
constexpr int pollMs = 50;
constexpr int readWaitMs = 1000;
constexpr int deliveryGraceMs = 2000;
constexpr int stopTimeoutMs = 5000;

// 128 bits from the operating system's secure source, as 32 hexadecimal digits.
juce::String secureRandomHex()
{
    std::random_device device;
    juce::String text;
    for (int i = 0; i < 4; ++i)
        text << juce::String::toHexString(static_cast<juce::uint32>(device())).paddedLeft('0', 8);
    return text;
}

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool equalInConstantTime(const juce::String& a, const juce::String& b)
{
    const auto* x = a.toRawUTF8();
    const auto* y = b.toRawUTF8();
    const auto length = a.getNumBytesAsUTF8();
    if (length != b.getNumBytesAsUTF8() || length == 0)
        return false;
    unsigned difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned>(static_cast<unsigned char>(x[i]) ^ static_cast<unsigned char>(y[i]));
    return difference == 0;
}

struct ParsedRequest
{
    juce::String path, host;
    juce::StringPairArray query;
    juce::StringArray queryNames;
};

ParsedRequest parse(const juce::String& request)
{
    ParsedRequest parsed;
    const auto lines = juce::StringArray::fromLines(request);
    const auto target = lines[0].fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" ", false, false);
    parsed.path = target.upToFirstOccurrenceOf("?", false, false);
    for (const auto& pair : juce::StringArray::fromTokens(target.fromFirstOccurrenceOf("?", false, false), "&", {}))
    {
        const auto name = pair.upToFirstOccurrenceOf("=", false, false);
        if (name.isNotEmpty() && ! parsed.queryNames.contains(name))
        {
            parsed.queryNames.add(name);
            parsed.query.set(name, pair.fromFirstOccurrenceOf("=", false, false));
        }
    }
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].upToFirstOccurrenceOf(":", false, false).trim().equalsIgnoreCase("host"))
            parsed.host = lines[i].fromFirstOccurrenceOf(":", false, false).trim();
    return parsed;
}

void answer(juce::StreamingSocket& connection, const juce::String& text)
{
    connection.write(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8()));
}
} // namespace

PartnerLoginManager::PartnerLoginManager() : juce::Thread("Partner Login Listener") {}

PartnerLoginManager::~PartnerLoginManager()
{
    stopListening();
    masterReference.clear();
}

void PartnerLoginManager::stopListening()
{
    signalThreadShouldExit();
    wake.signal();
    // The listener polls its socket and checks for exit every 50 ms, so this returns promptly.
    stopThread(stopTimeoutMs);
    if (socket != nullptr)
        socket->close();
    socket.reset();
}

void PartnerLoginManager::beginSignIn()
{
    stopListening();
    const juce::ScopedLock sl(lock);
    code.clear();
    token.clear();
    delivered = false;
    state = secureRandomHex();
    nonce = secureRandomHex();
    auto& settings = sharedData->getServiceSettings();
    styleSheetAddress = settings.getStyleSheetAddress();
    accountSiteAddress = settings.getAccountSiteAddress();
}

int PartnerLoginManager::openListener(int from)
{
    for (int candidate = from; candidate < from + numPorts; ++candidate)
    {
        auto listener = std::make_unique<juce::StreamingSocket>();
        // The loopback interface only: nothing else on the network can reach the listener. The socket is
        // kept, so no other program can take the port between the probe and the listening.
        if (listener->createListener(candidate, "127.0.0.1"))
        {
            socket = std::move(listener);
            port = candidate;
            return candidate;
        }
    }
    return -1;
}

void PartnerLoginManager::loginWithGoogle()
{
    beginSignIn();
    if (openListener(firstProbePort) < 0)
        return;
    startThread();
    sharedData->openUrl(makeAuthorizationRequest());
}

int PartnerLoginManager::startListener(int from)
{
    beginSignIn();
    if (openListener(from) < 0)
        return -1;
    startThread();
    return port;
}

juce::URL PartnerLoginManager::makeAuthorizationRequest() const
{
    return juce::URL(authorizationEndpoint)
        .withParameter("client_id", sharedData->getServiceSettings().getGoogleClientId())
        .withParameter("redirect_uri", getRedirectUri())
        .withParameter("response_type", "code")
        .withParameter("scope", "email profile")
        .withParameter("state", state);
}

void PartnerLoginManager::setSsoToken(const juce::String& newToken)
{
    const juce::ScopedLock sl(lock);
    token = newToken;
}

juce::String PartnerLoginManager::getCode() const
{
    const juce::ScopedLock sl(lock);
    return code;
}

int PartnerLoginManager::getPort() const { return port; }

juce::String PartnerLoginManager::getRedirectUri() const { return "http://127.0.0.1:" + juce::String(port); }

bool PartnerLoginManager::pause(int ms)
{
    // Woken by stopListening, so that a stop never sits out the whole pause.
    if (! threadShouldExit())
        wake.wait(ms);
    return ! threadShouldExit();
}

//==== The listener thread ============================================================================
void PartnerLoginManager::run()
{
    wake.reset();
    bool codeTaken = false;
    // A sign-in that the user left in the browser does not keep a port of this machine open for ever.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + listenTimeoutMs;
    while (! threadShouldExit() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto ready = socket->waitUntilReady(true, pollMs);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;

        const std::unique_ptr<juce::StreamingSocket> connection(socket->waitForNextConnection());
        if (connection == nullptr)
            continue;

        const auto served = serve(*connection, codeTaken);
        connection->close();
        if (served == Served::code)
        {
            codeTaken = true;
            juce::WeakReference<PartnerLoginManager> weak(this);
            juce::MessageManager::callAsync([weak] {
                if (auto* self = weak.get())
                    self->sendChangeMessage();
            });
        }
        else if (served == Served::token)
        {
            pause(deliveryGraceMs);
            break;
        }
    }
    // One listener per sign-in: once it ends, nothing more is accepted (a new sign-in opens its own).
    socket->close();
}

PartnerLoginManager::Served PartnerLoginManager::serve(juce::StreamingSocket& connection, bool codeTaken)
{
    // One read of what has arrived; a client that sends nothing is dropped rather than waited for.
    if (connection.waitUntilReady(true, readWaitMs) != 1)
        return Served::nothing;
    char buffer[maxRequestBytes + 1] = {};
    const auto n = connection.read(buffer, maxRequestBytes, false);
    if (n <= 0)
        return Served::nothing;

    const auto request = parse(juce::String::fromUTF8(buffer, n));

    if (! codeTaken && request.query.containsKey("code"))
    {
        juce::String expected;
        {
            const juce::ScopedLock sl(lock);
            expected = state;
        }
        if (! equalInConstantTime(request.query["state"], expected))
            return Served::nothing;

        juce::String page;
        {
            const juce::ScopedLock sl(lock);
            code = juce::URL::removeEscapeChars(request.query["code"]);
            page = SignInPage::page(nonce, styleSheetAddress, accountSiteAddress);
        }
        answer(connection, page);
        return Served::code;
    }

    if (request.path == "/sso-token")
    {
        const juce::ScopedLock sl(lock);
        // Only the page this listener served, reached by this listener's own address, gets the token.
        if (request.host != "127.0.0.1:" + juce::String(port) || ! equalInConstantTime(request.query["n"], nonce))
            return Served::nothing;
        if (token.isNotEmpty() && ! delivered)
        {
            answer(connection, SignInPage::tokenAnswer(token));
            delivered = true;
            return Served::token;
        }
        answer(connection, SignInPage::pendingAnswer());
    }
    return Served::nothing;
}
