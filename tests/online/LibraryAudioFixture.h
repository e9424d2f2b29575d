#pragma once

#include "online/LibraryManager.h"

#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

// A loaded library in temporary maker folders, a stand-in web service, and silent audio files of any
// length written at a low rate (so a three-minute file stays small).
class LibraryAudioFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 8000.0;

    LibraryAudioFixture();
    ~LibraryAudioFixture() override;

    // Writes `seconds` of silence in the format the extension names (".wav", ".aiff" or ".flac").
    static juce::File writeAudio(const juce::File& file, double seconds, const juce::StringPairArray& metadata = {});
    // Until the library's scanner has ended.
    bool waitForScan(int timeoutMs = 20000);
    // Until the library's client has sent what it queued.
    void settle();

    juce::File folder(const juce::String& name) const;

    TemporaryMakerFolders folders;
    LoopbackWebService service;
    std::unique_ptr<LibraryManager> library;
};
