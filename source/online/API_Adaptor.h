#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The web-service client of one plug-in object. This build has no network client yet: requests are
// not sent and the answers are empty. The worker thread ("API connection") exists, is never started
// here, and is stopped by the owner.
class API_Adaptor : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    // One stored answer.
    struct Response
    {
        juce::URL url;
        juce::String text;
        juce::ValueTree tree { "response" };
        juce::Image image;
        juce::Time time;
    };

    API_Adaptor() : juce::Thread("API connection") {}
    ~API_Adaptor() override { stopThread(10000); }

    // The user-data tree that every client of the process shares.
    static void setUserData(juce::ValueTree userData) { sharedUserData() = userData; }
    static juce::ValueTree getUserData() { return sharedUserData(); }

    // Asks for the account data of a user; the answer is a tree named "userData" (empty without a client).
    juce::ValueTree getUserInfo(const juce::String& email, bool wait);
    void pingUsageStats(const juce::String& productName, float version);

    int getNumResponses() const;
    Response getNewestResponse() const;

    // Called on the thread that stored an answer.
    std::function<void()> onResponse;

private:
    void run() override;
    static juce::ValueTree& sharedUserData();

    juce::CriticalSection responseLock;
    juce::Array<Response> responses;

    JUCE_DECLARE_NON_COPYABLE(API_Adaptor)
};
