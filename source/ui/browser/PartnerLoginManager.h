#pragma once

#include "framework/shared/MySharedData.h"

#include <juce_events/juce_events.h>

#include <memory>

// The browser half of a Google sign-in (authorization code with a loopback redirect). loginWithGoogle
// takes the first free port from 8080 to 8085 on 127.0.0.1, starts the "Partner Login Listener" thread
// and opens the user's browser on Google's authorization page. The listener takes the code from the
// redirect that carries this sign-in's "state", answers with a page that waits for the sign-in token,
// and announces the code with a change message (on the message thread). Once the sign-in screen has
// traded the code and handed the token back (setSsoToken), the listener serves it once to that page,
// which names this sign-in's nonce and this listener's own Host, and ends about 2 s later. A listener
// that gets no token within 5 minutes ends as well; either way its port is closed when it ends.
//
// Its owner (the sign-in screen) deletes it; the destructor stops the listener without waiting on a
// browser: the thread checks for exit every 50 ms and the pause after delivery is cut short.
//
// Nothing here logs a request, a code or a token. "state" and the nonce are 128-bit values from the
// operating system's secure random source, new for each sign-in.
class PartnerLoginManager : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    static constexpr int firstPort = 8080;
    static constexpr int numPorts = 6;
    static constexpr int maxRequestBytes = 4095;
    // How long a listener waits for the browser before it closes its port, unless set otherwise.
    static constexpr int defaultListenTimeoutMs = 5 * 60 * 1000;
    static constexpr const char* authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";

    PartnerLoginManager();
    ~PartnerLoginManager() override;

    // Stops an earlier sign-in's listener, clears its code and token, then listens on the first free port
    // and opens the browser (nothing opens without a free port). Message thread.
    void loginWithGoogle();
    // The same without opening a browser, probing the six ports from the given one; the chosen port, or
    // -1 when none was free.
    int startListener(int port);
    // The token the listener serves to the sign-in page. Message thread.
    void setSsoToken(const juce::String& token);

    // Read by the sign-in screen after the change message.
    juce::String getCode() const;
    int getPort() const;
    // The redirect address that the authorization request named.
    juce::String getRedirectUri() const;

    // Test hook: where loginWithGoogle starts probing (8080 unless set).
    void setFirstProbePort(int first) { firstProbePort = first; }
    // Test hook: the listener's time limit for the sign-ins started after the call.
    void setListenTimeout(int ms) { listenTimeoutMs = ms; }

    void run() override;

private:
    enum class Served
    {
        nothing,
        code,
        token
    };

    void stopListening();
    int openListener(int from);
    void beginSignIn();
    Served serve(juce::StreamingSocket& connection, bool codeTaken);
    bool pause(int ms);
    juce::URL makeAuthorizationRequest() const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    int port = firstPort;
    int firstProbePort = firstPort;
    int listenTimeoutMs = defaultListenTimeoutMs;
    juce::String code, state, nonce, token;
    juce::String styleSheetAddress, accountSiteAddress;
    std::unique_ptr<juce::StreamingSocket> socket;
    bool delivered = false;
    // Cuts the pause after delivery short when the listener is stopped.
    juce::WaitableEvent wake;
    mutable juce::CriticalSection lock; // the token, the delivered mark and the code

    JUCE_DECLARE_WEAK_REFERENCEABLE(PartnerLoginManager)
    JUCE_DECLARE_NON_COPYABLE(PartnerLoginManager)
};
