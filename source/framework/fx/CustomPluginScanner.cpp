#include "framework/fx/CustomPluginScanner.h"

#include "framework/fx/InProcessPluginScan.h"
#include "framework/fx/PluginScannerWorker.h"

namespace
{
constexpr int answerPollMs = 50;
} // namespace

// The coordinator end of the link to one worker process; launching it starts the worker.
class CustomPluginScanner::Superprocess : private juce::ChildProcessCoordinator
{
public:
    explicit Superprocess(CustomPluginScanner& s) : scanner(s)
    {
        launched = launchWorkerProcess(juce::File::getSpecialLocation(juce::File::currentExecutableFile), processUID, 0,
                                       0);
    }

    // The connection is closed here, while this object is whole, so no callback can arrive half-way
    // through its destruction.
    ~Superprocess() override { killWorkerProcess(); }

    bool isLaunched() const noexcept { return launched; }

    bool send(const juce::MemoryBlock& message) { return launched && sendMessageToWorker(message); }

private:
    void handleMessageFromWorker(const juce::MemoryBlock& message) override
    {
        {
            const std::lock_guard<std::mutex> lock(scanner.mutex);
            scanner.answer = parseAnswer(message);
            scanner.gotAnswer = true;
        }
        scanner.condition.notify_all();
    }

    void handleConnectionLost() override
    {
        {
            const std::lock_guard<std::mutex> lock(scanner.mutex);
            scanner.answer.reset();
            scanner.gotAnswer = true;
            scanner.connectionLost = true;
        }
        scanner.condition.notify_all();
    }

    CustomPluginScanner& scanner;
    bool launched = false;

    JUCE_DECLARE_NON_COPYABLE(Superprocess)
};

CustomPluginScanner::CustomPluginScanner() = default;

CustomPluginScanner::~CustomPluginScanner() { releaseWorker(); }

bool CustomPluginScanner::scansInProcess() const noexcept
{
    return inProcess || juce::JUCEApplicationBase::createInstance == nullptr;
}

bool CustomPluginScanner::hasWorker() const { return superprocess != nullptr; }

void CustomPluginScanner::releaseWorker()
{
    // Never under the mutex: closing the link waits for the connection thread, which may be waiting for it.
    superprocess.reset();
}

bool CustomPluginScanner::findPluginTypesFor(juce::AudioPluginFormat& format,
                                             juce::OwnedArray<juce::PluginDescription>& result,
                                             const juce::String& fileOrIdentifier)
{
    if (! scansInProcess())
        return scanInWorker(format, result, fileOrIdentifier);

    releaseWorker();
    InProcessPluginScan::findTypes(format, result, fileOrIdentifier);
    return true;
}

bool CustomPluginScanner::scanInWorker(juce::AudioPluginFormat& format,
                                       juce::OwnedArray<juce::PluginDescription>& result,
                                       const juce::String& fileOrIdentifier)
{
    bool workerLost = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        workerLost = connectionLost;
    }

    // A worker that died between two files is replaced before the next one is sent, so that file is
    // not blamed for it.
    if (superprocess == nullptr || workerLost)
    {
        releaseWorker();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            connectionLost = false;
            gotAnswer = false;
            answer.reset();
        }
        superprocess = std::make_unique<Superprocess>(*this);
    }

    {
        // Cleared before sending, so an answer that arrives at once is not lost; a loss reported since
        // the check above stays visible.
        const std::lock_guard<std::mutex> lock(mutex);
        gotAnswer = connectionLost;
        answer.reset();
    }

    if (! superprocess->send(PluginScannerWorker::makeRequest(format.getName(), fileOrIdentifier)))
    {
        releaseWorker();
        return false;
    }

    std::unique_ptr<juce::XmlElement> received;
    bool lost = false;
    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (! gotAnswer)
        {
            if (shouldExit())
            {
                stopped = true;
                break;
            }
            condition.wait_for(lock, std::chrono::milliseconds(answerPollMs));
        }
        lost = connectionLost;
        received = std::move(answer);
    }

    if (stopped)
    {
        releaseWorker();
        return true;
    }

    if (lost)
    {
        releaseWorker();
        return false;
    }

    appendTypesFromAnswer(received.get(), result);
    return true;
}

void CustomPluginScanner::scanFinished() { releaseWorker(); }

int CustomPluginScanner::appendTypesFromAnswer(const juce::XmlElement* list,
                                               juce::OwnedArray<juce::PluginDescription>& result)
{
    if (list == nullptr)
        return 0;

    int added = 0;
    for (const auto* child : list->getChildIterator())
    {
        auto description = std::make_unique<juce::PluginDescription>();
        if (description->loadFromXml(*child))
        {
            result.add(description.release());
            ++added;
        }
    }
    return added;
}

std::unique_ptr<juce::XmlElement> CustomPluginScanner::parseAnswer(const juce::MemoryBlock& message)
{
    return juce::parseXML(message.toString());
}
