#include "online/WebRequest.h"

#include "framework/util/JsonToJuceReader.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/ServiceReachability.h"

namespace
{
const juce::Identifier errorMessageId { "error_message" };

bool isSuccessStatus(int status) { return status >= 200 && status < 300; }

// A failure status still carries the service's reason when its answer names one.
bool carriesErrorMessage(const juce::String& text)
{
    juce::ValueTree tree("response");
    JsonToJuceReader reader;
    return reader.ReadJsonSynchronous(text, tree) && tree.hasProperty(errorMessageId);
}

// Reads until the stream ends; false when more than limit bytes arrive.
bool readAtMost(juce::WebInputStream& stream, juce::MemoryBlock& body, juce::int64 limit)
{
    juce::HeapBlock<char> buffer(16384);
    for (;;)
    {
        const auto n = stream.read(buffer.get(), 16384);
        if (n <= 0)
            return true;
        if (static_cast<juce::int64>(body.getSize()) + n > limit)
            return false;
        body.append(buffer.get(), static_cast<size_t>(n));
    }
}

// The process's online flag follows what the requests meet: an answer with a status shows the service
// there, a request that got none (no name resolution, no connection, no answer in time) shows it away.
// A request cancelled by its own client's teardown says nothing about the service.
void notePeerSeen(int status, const OpenStreams& streams)
{
    if (status > 0)
        ServiceReachability::noteAnswered();
    else if (! streams.isClosed())
        ServiceReachability::noteUnreachable();
}
} // namespace

namespace WebRequest
{
bool isOpenableAddress(const juce::URL& url)
{
    const auto address = url.toString(false);
    return (address.startsWithIgnoreCase("https://") || address.startsWithIgnoreCase("http://"))
           && url.getDomain().isNotEmpty();
}

bool isTrustedAddress(const juce::URL& url)
{
    const auto address = url.toString(false);
    if (isOpenableAddress(url) && ServiceAddress::isTrustedFetchAddress(address))
        return true;
    juce::Logger::writeToLog("Address refused (not the service's, or not https): " + ServiceAddress::forLog(address));
    return false;
}

Answer post(const juce::URL& url, int timeoutMs, OpenStreams& streams, bool quiet)
{
    Answer answer;
    if (! isTrustedAddress(url))
        return answer;

    juce::WebInputStream stream(url, true);
    stream.withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(0);
    if (! streams.add(stream))
        return answer;

    juce::MemoryBlock body;
    bool whole = false;
    juce::int64 declared = -1;
    if (stream.connect(nullptr))
    {
        answer.status = stream.getStatusCode();
        declared = stream.getTotalLength();
        whole = declared <= maxAnswerBytes && readAtMost(stream, body, maxAnswerBytes);
    }

    // Asked only once no other thread can cancel the stream any more.
    streams.remove(stream);
    notePeerSeen(answer.status, streams);
    whole = whole && ! stream.isError() && (declared < 0 || declared == static_cast<juce::int64>(body.getSize()));

    if (! whole)
    {
        if (! quiet)
        {
            DBG("Web request failed: " << url.toString(false));
        }
        return { {}, answer.status };
    }

    auto text = juce::String::createStringFromData(body.getData(), static_cast<int>(body.getSize()));
    if (! isSuccessStatus(answer.status) && ! carriesErrorMessage(text))
    {
        if (! quiet)
        {
            DBG("Web request answered " << answer.status << ": " << url.toString(false));
        }
        text.clear();
    }
    answer.text = text;
    return answer;
}
} // namespace WebRequest
