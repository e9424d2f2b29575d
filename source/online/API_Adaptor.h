#pragma once

#include "online/OpenStreams.h"
#include "framework/state/SearchParameters.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The client of the maker's web service. Every object that talks to the service owns one. Requests are
// form-encoded POSTs to paths below the service's base address; queued ones are sent one per run of the
// worker thread ("API connection"), first in first out, and a 100 ms timer on the message thread starts
// the next run. Each answer is parsed into a "response" tree, kept for a few seconds (one per address)
// and announced with a change message; file downloads run as tasks of their own (up to 32 at once) and
// are announced as answers whose URL is the local file.
//
// Without a trusted base address (ServiceAddress) the client sends and queues nothing. It logs no form
// field, body or answer text.
class API_Adaptor : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Thread,
                    public juce::Timer,
                    public juce::URL::DownloadTaskListener
{
public:
    enum class RequestType
    {
        apiCall = 1,  // form POST, answer stored
        download = 3, // file download into the request's file
        upload = 4    // POST with a file part, answer stored
    };

    struct API_Request
    {
        juce::URL url; // address, fields in the order they were added, file parts
        RequestType type = RequestType::apiCall;
        juce::File file; // target of a download
    };

    // One stored answer.
    struct Response
    {
        juce::URL url;     // the request as sent; for a finished download the local file's "file://" address
        juce::String text; // the answer's text; for a finished download the file's full path
        juce::ValueTree tree { "response" }; // the text parsed from JSON; empty when it is not JSON
        juce::uint32 time = 0;               // millisecond counter when it was stored
    };

    static constexpr int queuedCallTimeoutMs = 3000;
    static constexpr int uploadTimeoutMs = 150000;
    static constexpr int waitingCallTimeoutMs = 5000;
    static constexpr int workerPeriodMs = 100;
    static constexpr juce::uint32 answerLifetimeMs = 5000;
    static constexpr int maxDownloads = 32;

    API_Adaptor();
    ~API_Adaptor() override;

    // What the destructor does, for owners whose own threads may be waiting on this client: stops the
    // timer, cancels every open request and download, waits for the worker and deletes the tasks. The
    // client sends nothing afterwards.
    void shutDown();

    //==== Requests and answers =======================================================================
    // Synchronous: sends with a 5000 ms time-out, stores the answer, sends a change message and returns
    // this call's own answer. Otherwise queues the request and returns an empty answer at once.
    Response makeAPICall(juce::URL url, bool synchronous);
    // Sends and waits (5000 ms); stores nothing and announces nothing.
    static Response staticAPICall(juce::URL url);
    // Queues a request unless one with the same full URL (fields included) is queued already.
    void addRequest(juce::URL url, RequestType type, juce::File file);

    // Stores an answer (replacing any with the same address) and calls onResponse, unless the client is
    // closing or the text begins with "file".
    void saveResponse(juce::URL url, juce::String text);
    // The newest answer for url's address, form fields ignored; an empty answer when there is none.
    Response getMostRecentResponseOfType(juce::URL url);
    // The newest answer's tree after ageing; an invalid tree when none is stored.
    juce::ValueTree getLastTree();
    // Removes the answers whose full URL equals answer's, ignoring case.
    void removeResponse(Response answer);
    // Removes answers stored 5001 ms or more ago.
    void removeOldResponses();
    // Forgets stored answers and queued requests; a request the worker already took is still served.
    void reset();
    void clearAllResponses();

    int getNumResponses() const;
    juce::Array<Response> getResponses() const;
    int getNumQueuedRequests() const;

    // The user-data tree that every client of the process shares.
    static void setUserData(juce::ValueTree userTree);
    static juce::ValueTree getUserData();

    // Test hook: the millisecond counter that stamps and ages answers.
    void setMillisecondCounter(std::function<juce::uint32()> counter);

    //==== Downloads ==================================================================================
    // Downloads into the file getLocalFileForDownload maps the address to.
    void download(juce::URL url);
    // Queues a download into target, which must lie in the user's Downloads or Presets folder.
    void addDownload(juce::URL url, juce::File target);
    // Downloads an image unless its local copy exists.
    void getImage(juce::URL url);
    // Drops the answer of the request in flight, then downloads an image address.
    void getImageAtUrl(juce::String address);
    // Whether the local copy of an image address of the maker's domain exists.
    bool check_image_downloaded(juce::URL url);
    // Whether an unfinished download writes file (its final or its ".tmp" name); with an empty file,
    // whether any download runs.
    bool isDownloading(juce::File file);
    // Cancels the unfinished downloads of file (all of them for an empty file): nothing is announced and
    // no part of the file is left.
    void cancelDownload(juce::File file);
    // The worker's step for a queued download.
    void startDownload(juce::URL url, juce::File target);

    void finished(juce::URL::DownloadTask* task, bool success) override;
    void progress(juce::URL::DownloadTask* task, juce::int64 downloaded, juce::int64 total) override;

    //==== Operations =================================================================================
    // Asks for the account data of a user; the answer is a tree named "userData".
    juce::ValueTree getUserInfo(const juce::String& email, bool wait);
    void pingUsageStats(const juce::String& productName, float version);
    Response getPreset(int presetId, bool wait);
    Response getPreset(const juce::String& product, const juce::String& name, bool wait);
    void checkOnlineForPresets(const juce::String& product);
    void searchForPresets(const juce::String& product, const juce::ValueTree& fields);
    // Downloads into presetDir / product / pack / name ".fx". Names become single path components, so
    // nothing lands outside the presets folder.
    void downloadPreset(const juce::String& name, const juce::String& product, const juce::String& pack);
    bool purchase_preset(int presetId);
    void uploadPreset(const juce::ValueTree& metadata, const juce::File& presetFile, bool wait);
    Response uploadAudio(const juce::File& file, const juce::String& pack, bool wait);
    Response getClipInfo(int clipId, bool wait, bool owned);
    Response getClipInfoForFilename(const juce::String& fileName, bool wait, const juce::String& pack);
    void downloadAudio(int clipId, const juce::String& pack, bool owned);

    //==== Worker cycle ===============================================================================
    // Message thread, once a worker run has ended: starts the next run while requests remain.
    virtual void threadComplete();
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void run() override;
    void timerCallback() override;

    //==== Public state (owners read it) ==============================================================
    SearchParameters lastSearch;
    juce::OwnedArray<juce::URL::DownloadTask> downloads; // the slots; empty or finished slots are free
    juce::CriticalSection downloadLock;
    juce::Array<API_Request, juce::CriticalSection> requests;
    std::function<void()> onResponse; // called on the thread that stored an answer
    juce::Array<Response, juce::CriticalSection> responses;
    std::atomic<int> downloadProgress { 0 };

private:
    Response makeResponse(const juce::URL& url, const juce::String& text) const;
    bool store(const Response& response);
    void startWorker();
    bool hasBaseAddress() const;
    bool isRunning(const juce::URL::DownloadTask* task) const;
    static void deleteTasks(juce::OwnedArray<juce::URL::DownloadTask>& tasks);
    juce::uint32 now() const;

    std::atomic<bool> closing { false };
    juce::CriticalSection workerStartLock; // no worker starts once closing is set
    OpenStreams streams;
    std::function<juce::uint32()> millisecondCounter;

    JUCE_DECLARE_WEAK_REFERENCEABLE(API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE(API_Adaptor)
};
