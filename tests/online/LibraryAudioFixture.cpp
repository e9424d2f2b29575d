/*
 * Brings up a library whose loading and first scan have ended, and gives tests silent audio files
 * and ways to wait for its background work. The waits pump the message loop, so they belong on the
 * message thread.
 */
#include "online/LibraryAudioFixture.h"

LibraryAudioFixture::LibraryAudioFixture() : library(std::make_unique<LibraryManager>())
{
    pumpMessagesUntil([this] { return library->loaded.load(); });
    waitForScan(); // of the downloads folder, at start
}

LibraryAudioFixture::~LibraryAudioFixture() { library->api.shutDown(); }

juce::File LibraryAudioFixture::writeAudio(const juce::File& file, double seconds,
                                           const juce::StringPairArray& metadata)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file appends to it, so the old content has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension(".aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension(".flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(stream.get(), rate, 1, 16, metadata, 0));
    EXPECT_NE(writer, nullptr) << file.getFullPathName();
    // The writer takes over the stream only when it was created; on failure the stream's own
    // pointer still deletes it.
    if (writer == nullptr)
        return file;
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> silence(1, 8000);
    silence.clear();
    // At 8000 frames a second, 0.1 s is 800 frames in one write and 180 s is 1440000 in 180.
    auto frames = juce::roundToInt(seconds * rate);
    while (frames > 0)
    {
        const auto n = juce::jmin(frames, silence.getNumSamples());
        writer->writeFromAudioSampleBuffer(silence, 0, n);
        frames -= n;
    }
    return file;
}

bool LibraryAudioFixture::waitForScan(int timeoutMs)
{
    return pumpMessagesUntil([this] { return ! library->isScanning(); }, timeoutMs);
}

void LibraryAudioFixture::settle()
{
    // Lets messages already posted start their requests, so the client isn't taken for idle too
    // early.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    pumpMessagesUntil([this] {
        return library->api.getNumQueuedRequests() == 0 && ! library->api.isThreadRunning()
               && ! library->api.isDownloading({});
    });
}

juce::File LibraryAudioFixture::folder(const juce::String& name) const
{
    auto f = folders.getRoot().getChildFile(name);
    f.createDirectory();
    return f;
}
