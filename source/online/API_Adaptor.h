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
    static constexpr int loginTimeoutMs = 8000;
    static constexpr int purchaseTimeoutMs = 20000;
    static constexpr int crashLogTimeoutMs = 4000;

    API_Adaptor();
    ~API_Adaptor() override;

    // What the destructor does, for owners whose own threads may be waiting on this client: stops the
    // timer, cancels every open request and download, waits for the worker and deletes the tasks. The
    // client sends nothing afterwards.
    void shutDown();

    // Cancels the requests open at this moment (the worker's and waiting callers'): each ends as a failed
    // answer. The client goes on serving what comes later.
    void cancelOpenRequests();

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
    // A copy of the stored answers, newest first, as a change listener walks them; once ten or more are
    // stored, the aged ones are removed first, so that no listener walks a long tail of answers already seen.
    juce::Array<Response> getRecentResponsesNewestFirst();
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
    // Whether the worker is sending an upload request right now.
    bool isUploading() const noexcept { return uploading.load(); }
    // Cancels the unfinished downloads of file (all of them for an empty file): nothing is announced and
    // no part of the file is left.
    void cancelDownload(juce::File file);
    // The downloads whose task has not ended yet.
    int getNumUnfinishedDownloads() const;
    // The worker's step for a queued download.
    void startDownload(juce::URL url, juce::File target);

    void finished(juce::URL::DownloadTask* task, bool success) override;
    void progress(juce::URL::DownloadTask* task, juce::int64 downloaded, juce::int64 total) override;

    //==== Account, profile and diagnostics ===========================================================
    // The log-ins and the registration wait for their answer and return it as a "response" tree (empty
    // without a connection or JSON). Credentials travel only in the POST body; nothing is stored, logged
    // or announced, and no redirect is followed. A Google log-in answer's "sso_token" reaches only the
    // caller.
    juce::ValueTree customer_Login(const juce::String& email, const juce::String& password);
    juce::ValueTree loginWithGoogle(const juce::String& code, const juce::String& redirectUri);
    juce::ValueTree customerRegistration(const juce::String& email, const juce::String& userName,
                                         const juce::String& password);
    // Waiting: the answer as a "userData" tree. Queued: an invalid tree, the answer arrives stored. An id
    // below 1 sends nothing.
    juce::ValueTree getUserInfo(int userId, bool wait);
    juce::ValueTree getUserInfo(const juce::String& email, bool wait);
    // Sends the non-empty properties of fields after the user's e-mail; waits, ignores the answer.
    void setUserInfo(const juce::ValueTree& fields);
    void getUserImage(int userId);
    // Waits, then shows "Profile Updated", the service's "errorMessage" or "connection error".
    void uploadProfileImage(const juce::File& image);
    static void sendEmail(const juce::String& subject, const juce::String& message);
    // Once per process, whichever client asks first.
    void pingUsageStats(const juce::String& productName, float version);
    juce::ValueTree get_PluginAPI_Ad();
    void getAllCurrentVersions();
    // Once per process: posts the upload of the "crashLog" a previous run left in the maker folder to the
    // message thread, where it runs unless this client has gone by then. The file is deleted after the
    // attempt.
    void sendCrashLog();
    // Test hook: lets the next usage report and crash-log upload of this process happen again.
    static void rearmOncePerProcessReports();

    //==== Presets and preset packs ===================================================================
    Response getPreset(int presetId, bool wait);
    Response getPreset(const juce::String& product, const juce::String& name, bool wait);
    void checkOnlineForPresets(const juce::String& product);
    void searchForPresets(const juce::String& product, const juce::ValueTree& fields);
    Response uploadPreset(const juce::ValueTree& description, const juce::File& presetFile, bool wait);
    Response updatePreset(int presetId, const juce::ValueTree& description, bool wait);
    // The purchases wait (20000 ms), store the answer and tell the user how it went; a new "balance" goes
    // to the user data. True when bought (or, for a single preset, already owned).
    bool purchase_preset(int presetId);
    bool purchasePresetPack(int packId);
    void setPresetPurchased(int assetId);
    void getPresetPackInfo(int packId);
    void getPresetPackInfo(const juce::String& product, const juce::String& pack);
    Response getPackList(const juce::String& product, bool wait);
    void getPackImage(int packId);
    void addPresetToPack(int presetId, int packId);
    void checkOnlineForMidiMap(const juce::String& product);
    // Downloads into presetDir / product / pack / name ".fx". Names become single path components, so
    // nothing lands outside the presets folder.
    void downloadPreset(const juce::String& name, const juce::String& product, const juce::String& pack);
    // The file downloadPreset writes; none when a name has no legal form or the file would lie outside
    // the presets folder.
    static juce::File presetDownloadTarget(const juce::String& name, const juce::String& product,
                                           const juce::String& pack);

    //==== Clips, clip packs and producers ============================================================
    void purchaseAudioClip(int clipId);
    bool purchaseAudioPack(int packId);
    void getAudioPackInfo(int packId);
    void getAudioPackInfo(const juce::String& packName);
    // Waiting forms store the answer and return it; queued and refused ones return an invalid tree.
    Response getClipInfo(int clipId, bool wait, bool owned);
    Response getClipInfoForFilename(const juce::String& fileName, bool wait, const juce::String& pack);
    juce::ValueTree getProducerInfo(int producerId, bool wait);
    void getProducerImage(int producerId);
    // Nothing is sent (invalid tree) unless the file exists within its size limit and a user is signed in.
    Response uploadAudio(const juce::File& file, const juce::String& pack, bool wait);
    void uploadAudioThumb(int clipId, const juce::File& image, bool wait);
    // Looks the clip up (waiting), then downloads its "download_link", else its "preview_link".
    void downloadAudio(const juce::String& fileName, const juce::String& pack);
    void downloadAudio(int clipId, const juce::String& pack, bool owned);
    void getCustomerPurchases();
    void setClipPurchased(int clipId);

    static constexpr juce::int64 maxClipUploadBytes = 200000000;
    static constexpr juce::int64 maxThumbUploadBytes = 20000000;

    //==== Store searches =============================================================================
    // Each search stores its record in lastSearch and queues its request.
    void searchForPresets(const SearchParameters& search);
    void searchPresetPacks(const SearchParameters& search);
    void searchPacks(const SearchParameters& search);
    void searchAudio(const SearchParameters& search);
    void viewPresetPackItems(int packId);
    void viewPack(int packId, int page);
    // Queues the searches the record's searchType asks for (after forgetting every answer when clear).
    void refreshSearch(const SearchParameters& search, bool clear);
    void nextPageOfSearchResults();
    // A copy of lastSearch taken under its lock.
    SearchParameters getLastSearch() const;

    //==== Worker cycle ===============================================================================
    // Message thread, once a worker run has ended: starts the next run while requests remain.
    virtual void threadComplete();
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void run() override;
    void timerCallback() override;

    //==== Public state (owners read it) ==============================================================
    // The last search; its users on the message thread and the browser's parser thread hold searchLock.
    SearchParameters lastSearch;
    juce::CriticalSection searchLock;
    juce::OwnedArray<juce::URL::DownloadTask> downloads; // the slots; empty or finished slots are free
    juce::CriticalSection downloadLock;
    juce::Array<API_Request, juce::CriticalSection> requests;
    std::function<void()> onResponse; // called on the thread that stored an answer
    juce::Array<Response, juce::CriticalSection> responses;
    std::atomic<int> downloadProgress { 0 };

private:
    // Sends a form POST on the calling thread (cancelled with the client) and returns the answer's text,
    // empty on failure or without a trusted base address.
    juce::String ownPost(const juce::URL& url, int timeoutMs, bool quiet = false);
    // A waiting operation's answer parsed into a fresh tree of the given type.
    juce::ValueTree waitForTree(const juce::URL& url, int timeoutMs, const juce::Identifier& type, bool quiet);
    bool purchase(const juce::URL& url, bool alreadyOwnedIsSuccess);
    void uploadCrashLog(const juce::URL& url);
    Response waitAndStore(const juce::URL& url, int timeoutMs, bool announce);
    Response makeResponse(const juce::URL& url, const juce::String& text) const;
    bool store(const Response& response);
    void startWorker();
    bool hasBaseAddress() const;
    bool isRunning(const juce::URL::DownloadTask* task) const;
    static void deleteTasks(juce::OwnedArray<juce::URL::DownloadTask>& tasks);
    juce::uint32 now() const;

    std::atomic<bool> closing { false };
    std::atomic<bool> uploading { false };
    juce::CriticalSection workerStartLock; // no worker starts once closing is set
    OpenStreams streams;
    std::function<juce::uint32()> millisecondCounter;

    JUCE_DECLARE_WEAK_REFERENCEABLE(API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE(API_Adaptor)
};
