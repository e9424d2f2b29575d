/*
 * Sends calls to the web service either on the caller's thread, which waits, or through a queue
 * that the worker thread empties one request per run. A run starts the timer, takes the oldest
 * request and serves it; the first timer tick after the thread has ended calls threadComplete,
 * which starts another run while requests remain. Answers from makeAPICall, waitAndStore and the
 * queue are parsed into one shared list and reported through onResponse. Queue, answers, downloads
 * and worker start each have their own lock, and the closing flag makes the sending and storing
 * steps return early.
 */
#include "online/API_Adaptor.h"

#include <algorithm>

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "framework/util/ServiceAddress.h"
#include "online/WebRequest.h"

namespace
{
// A ValueTree is a handle to shared data, so whoever gets this tree from getUserData changes the
// same properties that the other clients see, not a copy.
juce::ValueTree& sharedUserData()
{
    static juce::ValueTree tree { "userData" };
    return tree;
}

bool beginsWithFile(const juce::String& text) { return text.startsWith("file"); }

bool isForTheCurrentService(const juce::URL& url)
{
    // The base must be checked for emptiness first, because every string starts with an empty one
    // and any address would pass.
    const auto base = ServiceAddress::getTrustedBaseAddress();
    return base.isNotEmpty() && url.toString(false).startsWith(base);
}
} // namespace

API_Adaptor::API_Adaptor() : juce::Thread("API connection")
{
    if (appDir().getChildFile("crashLog").existsAsFile())
        sendCrashLog();
}

API_Adaptor::~API_Adaptor() { shutDown(); }

// Must not be called from the worker itself, as it waits without limit for that thread to end.
void API_Adaptor::shutDown()
{
    {
        // startWorker tests the flag under the same lock. A worker is therefore either started
        // before this point, and waited for below, or not started at all.
        const juce::ScopedLock sl(workerStartLock);
        closing = true;
    }
    stopTimer();
    streams.closeAndCancelAll();
    signalThreadShouldExit();
    // The worker's request is cancelled, so it ends promptly; it is never killed.
    waitForThreadToExit(-1);
    stopTimer();             // the worker may have restarted it
    masterReference.clear(); // work posted with a weak reference to this client now does nothing

    juce::OwnedArray<juce::URL::DownloadTask> tasks;
    {
        // The tasks are moved out under the lock and deleted after its release, so downloadLock is
        // not held while a download is being torn down.
        const juce::ScopedLock sl(downloadLock);
        tasks.swapWith(downloads);
    }
    deleteTasks(tasks);
}

void API_Adaptor::cancelOpenRequests() { streams.cancelOpen(); }

void API_Adaptor::setUserData(juce::ValueTree userTree) { sharedUserData() = userTree; }

juce::ValueTree API_Adaptor::getUserData() { return sharedUserData(); }

void API_Adaptor::setMillisecondCounter(std::function<juce::uint32()> counter)
{
    millisecondCounter = std::move(counter);
}

juce::uint32 API_Adaptor::now() const
{
    return millisecondCounter ? millisecondCounter() : juce::Time::getMillisecondCounter();
}

bool API_Adaptor::hasBaseAddress() const { return ServiceAddress::getTrustedBaseAddress().isNotEmpty(); }

//==== Sending ========================================================================================
API_Adaptor::Response API_Adaptor::makeAPICall(juce::URL url, bool synchronous)
{
    if (! hasBaseAddress() || closing)
        return {};

    if (! synchronous)
    {
        addRequest(url, RequestType::apiCall, {});
        return {};
    }

    const auto answer = WebRequest::post(url, waitingCallTimeoutMs, streams);
    // This call's own answer is returned, whether or not it could be stored.
    auto response = makeResponse(url, answer.text);
    // The client may have begun closing during the wait; the caller still gets its answer, but
    // nobody is notified.
    if (closing)
        return response;
    if (! beginsWithFile(response.text) && store(response) && onResponse)
        onResponse();
    // Sent even if the answer was not stored, unlike in waitAndStore, which returns early for a
    // text beginning with "file".
    sendChangeMessage();
    return response;
}

API_Adaptor::Response API_Adaptor::staticAPICall(juce::URL url)
{
    if (ServiceAddress::getTrustedBaseAddress().isEmpty())
        return {};
    // These streams belong to this call alone, so no client's cancelling or closing reaches it;
    // only the time-out ends the wait early.
    OpenStreams own;
    const auto answer = WebRequest::post(url, waitingCallTimeoutMs, own);
    Response response;
    response.url = url;
    response.text = answer.text;
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(answer.text, response.tree);
    response.time = juce::Time::getMillisecondCounter();
    return response;
}

void API_Adaptor::addRequest(juce::URL url, RequestType type, juce::File file)
{
    if (closing || ! hasBaseAddress() || ! WebRequest::isTrustedAddress(url))
        return;

    const auto fullURL = url.toString(true);
    {
        // Search and insertion share one hold of the lock, so two threads cannot both queue the
        // same call. A request the worker has already taken is no longer in the list and can be
        // queued again.
        const juce::ScopedLock sl(requests.getLock());
        for (int i = requests.size(); --i >= 0;)
            if (requests.getReference(i).url.toString(true) == fullURL)
                return;
        requests.add({ url, type, file });
    }

    if (isThreadRunning())
        startTimer(workerPeriodMs); // the next run starts once this one has ended
    else
        startWorker();
}

void API_Adaptor::startWorker()
{
    const juce::ScopedLock sl(workerStartLock);
    if (! closing)
        startThread();
}

// Blocks the calling thread until the answer or the time-out, and runs onResponse on that same
// thread.
API_Adaptor::Response API_Adaptor::waitAndStore(const juce::URL& url, int timeoutMs, bool announce)
{
    auto response = makeResponse(url, ownPost(url, timeoutMs));
    if (closing || beginsWithFile(response.text))
        return response;
    if (store(response) && onResponse)
        onResponse();
    if (announce)
        sendChangeMessage();
    return response;
}

juce::String API_Adaptor::ownPost(const juce::URL& url, int timeoutMs, bool quiet)
{
    if (! hasBaseAddress() || closing)
        return {};
    return WebRequest::post(url, timeoutMs, streams, quiet).text;
}

// Unlike waitAndStore, this hands the answer to the caller alone: it is neither stored nor
// announced.
juce::ValueTree API_Adaptor::waitForTree(const juce::URL& url, int timeoutMs, const juce::Identifier& type, bool quiet)
{
    juce::ValueTree tree(type);
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(ownPost(url, timeoutMs, quiet), tree);
    return tree;
}

//==== Worker cycle ===================================================================================
void API_Adaptor::run()
{
    // Started before any work, so that a tick is sure to follow the end of this run, whichever way
    // it ends. Ticks during the run are ignored by timerCallback.
    startTimer(workerPeriodMs);

    API_Request request;
    bool taken = false;
    {
        // The lock covers only the removal. Sending may take up to 150 seconds for an upload, and
        // other threads must be able to queue requests meanwhile.
        const juce::ScopedLock sl(requests.getLock());
        if (! requests.isEmpty())
        {
            request = requests.removeAndReturn(0);
            taken = true;
        }
    }

    if (taken)
    {
        switch (request.type)
        {
            case RequestType::download: startDownload(request.url, request.file); break;
            case RequestType::upload:
            case RequestType::apiCall:
            {
                // Calls are made for the service the settings name when they are sent. One queued before the
                // settings were read (the editor's usage report at start) names the address they replaced,
                // which a user who moved the service elsewhere, or switched it off, never wants reached.
                if (! isForTheCurrentService(request.url))
                {
                    juce::Logger::writeToLog("Queued call dropped (the settings name another service, or none): "
                                             + ServiceAddress::forLog(request.url.toString(false)));
                    break;
                }
                const auto timeout = request.type == RequestType::upload ? uploadTimeoutMs : queuedCallTimeoutMs;
                const bool isUpload = request.type == RequestType::upload;
                if (isUpload)
                    uploading = true;
                const auto answer = WebRequest::post(request.url, timeout, streams);
                if (isUpload)
                    uploading = false;
                // Asked to exit meanwhile (getImageAtUrl, or the client closing): the answer is dropped.
                if (threadShouldExit())
                    return;
                saveResponse(request.url, answer.text);
                break;
            }
        }
    }

    // Also sent after a dropped call or a run that found the queue empty, so a listener cannot
    // take it as proof of a new answer.
    if (! closing)
        sendChangeMessage();
}

void API_Adaptor::timerCallback()
{
    if (isThreadRunning() || closing)
        return;
    // Stopped before the next run is started, since that run starts the timer again from its own
    // thread.
    stopTimer();
    threadComplete();
}

void API_Adaptor::threadComplete()
{
    if (getNumQueuedRequests() > 0)
        startWorker();
    // With the timer stopped, ageing is not continuous: after the last run, old answers stay until
    // something calls removeOldResponses again.
    removeOldResponses();
}

//==== Stored answers =================================================================================
API_Adaptor::Response API_Adaptor::makeResponse(const juce::URL& url, const juce::String& text) const
{
    Response response;
    response.url = url;
    response.text = text;
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(text, response.tree);
    response.time = now();
    return response;
}

// Keeps one answer per address, form fields ignored: two calls to the same path with different ids
// leave only the later answer. A failed call counts as well and replaces the earlier answer with
// an empty text.
bool API_Adaptor::store(const Response& response)
{
    if (closing)
        return false;
    const auto address = response.url.toString(false);
    const juce::ScopedLock sl(responses.getLock());
    // Walking backwards keeps the remaining indices valid, since a removal shifts only entries
    // already visited.
    for (int i = responses.size(); --i >= 0;)
        if (responses.getReference(i).url.toString(false) == address)
            responses.remove(i);
    // Appending keeps the newest answer last, which getLastTree and getRecentResponsesNewestFirst
    // rely on.
    responses.add(response);
    return true;
}

void API_Adaptor::saveResponse(juce::URL url, juce::String text)
{
    if (closing || beginsWithFile(text))
        return;
    // store has released the lock by the time onResponse runs, so the callback does not hold up
    // other threads that read the answers.
    if (store(makeResponse(url, text)) && onResponse)
        onResponse();
}

API_Adaptor::Response API_Adaptor::getMostRecentResponseOfType(juce::URL url)
{
    const auto address = url.toString(false);
    const juce::ScopedLock sl(responses.getLock());
    for (int i = responses.size(); --i >= 0;)
        if (responses.getReference(i).url.toString(false) == address)
            return responses.getReference(i);
    return {};
}

juce::ValueTree API_Adaptor::getLastTree()
{
    removeOldResponses();
    // The emptiness test and the access to the last entry need the same hold of the lock, or
    // another thread could clear the list in between.
    const juce::ScopedLock sl(responses.getLock());
    return responses.isEmpty() ? juce::ValueTree() : responses.getReference(responses.size() - 1).tree;
}

void API_Adaptor::removeResponse(Response answer)
{
    // Compares the form fields too, unlike store, so an answer to the same path with other fields
    // is left in place.
    const auto fullURL = answer.url.toString(true);
    const juce::ScopedLock sl(responses.getLock());
    for (int i = responses.size(); --i >= 0;)
        if (responses.getReference(i).url.toString(true).equalsIgnoreCase(fullURL))
            responses.remove(i);
}

void API_Adaptor::removeOldResponses()
{
    const auto current = now();
    const juce::ScopedLock sl(responses.getLock());
    for (int i = responses.size(); --i >= 0;)
        // Unsigned arithmetic keeps ages right across the wrap of the 32-bit counter.
        if (static_cast<juce::uint32>(current - responses.getReference(i).time) > answerLifetimeMs)
            responses.remove(i);
}

void API_Adaptor::reset()
{
    // Releases its lock before the queue's is taken; the two are never held together here.
    clearAllResponses();
    const juce::ScopedLock sl(requests.getLock());
    requests.clear();
    requests.minimiseStorageOverheads();
}

void API_Adaptor::clearAllResponses()
{
    const juce::ScopedLock sl(responses.getLock());
    responses.clear();
}

int API_Adaptor::getNumResponses() const
{
    const juce::ScopedLock sl(responses.getLock());
    return responses.size();
}

juce::Array<API_Adaptor::Response> API_Adaptor::getResponses() const
{
    const juce::ScopedLock sl(responses.getLock());
    // The copy lets callers walk the answers without the lock. Its trees still share their data
    // with the stored ones, so changing a property changes both.
    juce::Array<Response> copy;
    copy.addArray(responses);
    return copy;
}

juce::Array<API_Adaptor::Response> API_Adaptor::getRecentResponsesNewestFirst()
{
    if (getNumResponses() >= 10)
        removeOldResponses();
    auto answers = getResponses();
    // Only the local copy is reversed; the stored list stays oldest first.
    std::reverse(answers.begin(), answers.end());
    return answers;
}

int API_Adaptor::getNumQueuedRequests() const
{
    const juce::ScopedLock sl(requests.getLock());
    return requests.size();
}
