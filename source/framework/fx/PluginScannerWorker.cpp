/*
 * Turns a process started for plug-in scanning into one that answers scan requests.
 * checkPluginScannerWorker keeps a worker only when it claims the command line. From then on each
 * request arrives on a background thread, which posts the scan to the message thread, polls until
 * it has finished and sends the answer. The stopping flag in the shared State ends that poll; it
 * is set when the connection is lost or the worker is destroyed.
 */
#include "framework/fx/PluginScannerWorker.h"

#include "framework/fx/InProcessPluginScan.h"

namespace
{
std::unique_ptr<PluginScannerWorker>& workerHolder()
{
    static std::unique_ptr<PluginScannerWorker> holder;
    return holder;
}

constexpr int requestPollMs = 50;
} // namespace

bool checkPluginScannerWorker(const juce::String& commandLine)
{
    auto worker = std::make_unique<PluginScannerWorker>();
    // A worker that does not claim the command line is destroyed on return and the holder stays
    // empty, so releasePluginScannerWorker then has nothing to end.
    if (! worker->claimCommandLine(commandLine))
        return false;
    workerHolder() = std::move(worker);
    return true;
}

void releasePluginScannerWorker() { workerHolder().reset(); }

PluginScannerWorker::State::State() : formats(std::make_shared<juce::AudioPluginFormatManager>())
{
    // Only the formats compiled into this build can be scanned; VST3 first, then Audio Unit, then VST.
#if JUCE_PLUGINHOST_VST3
    formats->addFormat(new juce::VST3PluginFormat());
#endif
#if JUCE_PLUGINHOST_AU && JUCE_MAC
    formats->addFormat(new juce::AudioUnitPluginFormat());
#endif
#if JUCE_PLUGINHOST_VST
    formats->addFormat(new juce::VSTPluginFormat());
#endif
}

PluginScannerWorker::PluginScannerWorker() : state(std::make_shared<State>()) {}

PluginScannerWorker::~PluginScannerWorker() { state->stopping = true; }

bool PluginScannerWorker::claimCommandLine(const juce::String& commandLine)
{
    return initialiseFromCommandLine(commandLine, processUID);
}

juce::MemoryBlock PluginScannerWorker::makeRequest(const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream(block, false);
    stream.writeString(formatName);
    stream.writeString(fileOrIdentifier);
    // The stream may grow the block beyond what was written. Flushing trims it to the real length
    // while the block is still to be returned: "VST3" and "/a" give 5 + 3 = 8 bytes.
    stream.flush();
    return block;
}

juce::MemoryBlock PluginScannerWorker::makeAnswer(const juce::OwnedArray<juce::PluginDescription>& types)
{
    juce::XmlElement list(answerTag);
    // The list takes ownership of the element, hence the release.
    for (const auto* type : types)
        list.addChildElement(type->createXml().release());
    const auto text = list.toString();
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

void PluginScannerWorker::handleMessageFromCoordinator(const juce::MemoryBlock& message)
{
    if (message.isEmpty())
        return;

    // This copy outlives the lock below, so the mutex still exists when it is unlocked.
    auto s = state;
    const std::lock_guard<std::mutex> lock(s->requestMutex);

    juce::MemoryInputStream stream(message, false);
    const auto formatName = stream.readString();
    const auto identifier = stream.readString();

    // Scans run on the message thread, as they would in the coordinator's own process. The wait gives
    // up when the worker is told to stop, so a request never holds up the worker's shutdown.
    struct Scan
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::WaitableEvent finished;
    };
    // Shared with the posted lambda, because the wait below can return first; a scan that runs
    // later still has somewhere to put its types and an event to signal.
    auto scan = std::make_shared<Scan>();
    juce::MessageManager::callAsync([s, scan, formatName, identifier] {
        for (auto* format : s->formats->getFormats())
            if (format->getName() == formatName)
            {
                InProcessPluginScan::findTypes(*format, scan->types, identifier);
                break;
            }
        scan->finished.signal();
    });

    // A wait that times out returns false, so a long scan just goes round again and a stop is
    // noticed within about one poll interval.
    while (! scan->finished.wait(requestPollMs))
        if (s->stopping)
            return;

    // A format name that matches none of the formats leaves the types empty, and the coordinator
    // still gets an answer: a list without children.
    sendMessageToCoordinator(makeAnswer(scan->types));
}

void PluginScannerWorker::handleConnectionLost()
{
    // Set before quitting: once the message loop ends, a queued scan may never signal, and only
    // this flag lets the waiting request return.
    state->stopping = true;
    juce::JUCEApplicationBase::quit();
}
