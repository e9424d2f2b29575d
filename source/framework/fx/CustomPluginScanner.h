#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// The known list's scanner. A stand-alone program hands each file to a worker process (this same
// executable started as a PluginScannerWorker), so that a plug-in that crashes while being scanned takes
// only the worker down: the file is reported as failed and the next one starts a fresh worker. Plug-in
// builds, which have no stand-alone application object, scan in their own process.
//
// findPluginTypesFor runs on the framework's scanning thread; the worker's answers arrive on the
// connection's thread and are handed over under the mutex.
class CustomPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    CustomPluginScanner();
    ~CustomPluginScanner() override;

    // True when the file was dealt with (even when it holds no types), false when the worker died on it.
    bool findPluginTypesFor(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier) override;
    void scanFinished() override;

    // Scans in this process even in a stand-alone program.
    void setScansInProcess(bool shouldScanInProcess) noexcept { inProcess = shouldScanInProcess; }
    bool scansInProcess() const noexcept;
    // True while this scanner holds a worker process. Ask on the scanning thread or once its scan is over.
    bool hasWorker() const;

    // Appends the valid descriptions among the children of a worker's answer; none for a null answer.
    // Returns how many were appended.
    static int appendTypesFromAnswer(const juce::XmlElement* answer, juce::OwnedArray<juce::PluginDescription>& result);
    // A worker's answer as XML, or null when it is not valid XML.
    static std::unique_ptr<juce::XmlElement> parseAnswer(const juce::MemoryBlock& message);

private:
    class Superprocess;

    bool scanInWorker(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                      const juce::String& fileOrIdentifier);
    void releaseWorker();

    // Touched only by the scanning thread; the coordinator's callbacks reach the fields below instead.
    std::unique_ptr<Superprocess> superprocess;

    mutable std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<juce::XmlElement> answer;
    bool gotAnswer = false;
    bool connectionLost = false;

    std::atomic<bool> inProcess { false };

    JUCE_DECLARE_NON_COPYABLE(CustomPluginScanner)
};
