#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The web-service client of one plug-in object. This build has no network client yet: every operation
// builds its request (endpoint path, form fields, file parts, download target) and hands it to the
// process's transport. Without a transport nothing is sent and answers are empty; tests install one that
// records requests and returns canned answers. Answers are stored in arrival order (a new one replaces
// those with its URL) and the completion callback runs on the thread that stored the answer. The worker
// thread ("API connection") exists, is never started here, and is stopped by the owner.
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

    // One form-encoded POST (or file download) as the client would send it.
    struct Request
    {
        juce::String path; // below the service's base address, e.g. "presets/get_preset/"
        juce::StringPairArray fields;
        juce::File uploadFile; // with its part name, for multipart uploads
        juce::String filePartName;
        juce::File downloadTarget; // set for downloads: the answer's bytes land here
        bool wait = false;

        juce::URL getURL() const;
    };

    // Where requests go. answer() runs on the requesting thread; returning false defers a queued
    // request (the transport completes it later with API_Adaptor::completeDeferred).
    class Transport
    {
    public:
        virtual ~Transport() = default;
        virtual bool answer(const Request& request, juce::String& answerText) = 0;
    };

    // The process's transport (none by default). Returns the one it replaced.
    static std::shared_ptr<Transport> setTransport(std::shared_ptr<Transport> transport);

    API_Adaptor();
    ~API_Adaptor() override;

    // The user-data tree that every client of the process shares.
    static void setUserData(juce::ValueTree userData) { sharedUserData() = userData; }
    static juce::ValueTree getUserData() { return sharedUserData(); }

    //==== Operations =================================================================================
    // Asks for the account data of a user; the answer is a tree named "userData" (empty without a client).
    juce::ValueTree getUserInfo(const juce::String& email, bool wait);
    void pingUsageStats(const juce::String& productName, float version);

    // Sends one request; with wait returns the parsed, stored answer, else queues it (empty answer).
    Response makeAPICall(const Request& request);
    Response makeAPICall(const juce::URL& url, bool wait);

    Response getPreset(int presetId, bool wait);
    Response getPreset(const juce::String& product, const juce::String& name, bool wait);
    void checkOnlineForPresets(const juce::String& product);
    void searchForPresets(const juce::String& product, const juce::ValueTree& fields);
    // Downloads into presetDir / product / pack / name ".fx" through a ".tmp" file. Names become single
    // path components, so nothing lands outside the presets folder.
    void downloadPreset(const juce::String& name, const juce::String& product, const juce::String& pack);
    bool purchase_preset(int presetId);
    void uploadPreset(const juce::ValueTree& metadata, const juce::File& presetFile, bool wait);
    Response uploadAudio(const juce::File& file, const juce::String& pack, bool wait);
    Response getClipInfo(int clipId, bool wait, bool owned);
    Response getClipInfoForFilename(const juce::String& fileName, bool wait, const juce::String& pack);
    void download(const juce::URL& url);
    void downloadAudio(int clipId, const juce::String& pack, bool owned);

    // Under the download lock: true when an unfinished download writes file; with an empty file, true
    // when any download is unfinished.
    bool isDownloading(const juce::File& file) const;
    // Finishes the deferred requests (a transport's hook).
    void completeDeferred();

    //==== Stored answers =============================================================================
    int getNumResponses() const;
    Response getNewestResponse() const;
    juce::Array<Response> getResponses() const;
    void removeOldResponses();
    void removeResponse(const Response& response);
    // Stores an answer (replacing those with its URL) and runs the completion callback on this thread.
    void saveResponse(Response response);

    // Called on the thread that stored an answer.
    std::function<void()> onResponse;

private:
    void run() override;
    static juce::ValueTree& sharedUserData();
    Response send(const Request& request);
    Response finish(const Request& request, const juce::String& text);

    juce::CriticalSection responseLock;
    juce::Array<Response> responses;

    mutable juce::CriticalSection downloadLock;
    juce::Array<Request> deferred;

    JUCE_DECLARE_NON_COPYABLE(API_Adaptor)
};
