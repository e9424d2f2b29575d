#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

// The command-line identifier that marks a process started as a plug-in scanning worker.
inline const juce::String processUID { "QvScanner" };

// Start-up of a stand-alone program: claims a command line made by the plug-in scanner for its worker.
// When it does, the worker is kept for the rest of the process and the program must run only as a
// worker (a message loop, no windows, no audio); it quits the application when its coordinator goes.
bool checkPluginScannerWorker(const juce::String& commandLine);
// Ends a worker made by checkPluginScannerWorker. Call on the message thread once the loop has ended,
// while JUCE is still initialised.
void releasePluginScannerWorker();

// The worker end of out-of-process scanning: each request names a format and a file or identifier, is
// scanned on this process's message thread one at a time, and is answered with the types found, so a
// plug-in that crashes while being scanned takes only this process down.
class PluginScannerWorker : private juce::ChildProcessWorker
{
public:
    PluginScannerWorker();
    ~PluginScannerWorker() override;

    bool claimCommandLine(const juce::String& commandLine);

    // The messages of the protocol. A request is the format name then the file or identifier, each as
    // UTF-8 followed by a zero byte; an answer is the UTF-8 text (without a terminating zero) of a "LIST"
    // element holding one description element per type found, in order.
    static juce::MemoryBlock makeRequest(const juce::String& formatName, const juce::String& fileOrIdentifier);
    static juce::MemoryBlock makeAnswer(const juce::OwnedArray<juce::PluginDescription>& types);
    static inline const juce::String answerTag { "LIST" };

private:
    // What a request uses. A scan posted to the message thread holds it too, so a scan that is still
    // queued when the worker goes finds its formats alive. Requests arrive only while the coordinator is
    // connected, and the worker is released only after the connection is lost.
    struct State
    {
        State();

        std::mutex requestMutex;
        std::atomic<bool> stopping { false };
        std::shared_ptr<juce::AudioPluginFormatManager> formats;
    };

    void handleMessageFromCoordinator(const juce::MemoryBlock& message) override;
    void handleConnectionLost() override;

    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE(PluginScannerWorker)
};
