// The plug-in bundle, loaded as a host loads it, talks to the web service its own settings name.
#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "support/LoopbackWebService.h"
#include "support/Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
const juce::String productName { "Vantorel" };

juce::Array<juce::File> presetFilesIn(const juce::File& folder)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*.fx;*.tmp", juce::File::findFiles))
        found.add(entry.getFile());
    return found;
}

// Creates an instance, lets it load its settings, then prepares it as a host would: the first preparation
// asks for the "Default" preset, which is missing. Returns once the stand-in has seen `requests` requests
// and the instance has had time to finish.
void prepareAnInstance(LoopbackWebService& service, int requests)
{
    juce::String error;
    auto instance = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1000); // the settings load after creation
    instance->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(pumpMessagesUntil([&] { return service.getNumRequests() == requests; }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
    instance->releaseResources();
}
} // namespace

TEST(Vst3Harness, AnInstanceFetchesItsMissingDefaultPresetFromTheServiceItsSettingsName)
{
    // The bundle finds its maker folders in the isolated home, as this process does without redirection.
    ASSERT_EQ(MakerFolders::getRoots().userApplicationData, MakerFolders::getDefaultRoots().userApplicationData);
    const auto settingsFile = SettingsFile::forProduct(productName);
    juce::MemoryBlock previousSettings;
    settingsFile.loadFileAsData(previousSettings);
    const auto presets = presetDir().getChildFile(productName);
    ASSERT_TRUE(presetFilesIn(presets).isEmpty());

    LoopbackWebService service(
        LoopbackWebService::Options::leavingTheServiceAddress()); // the bundle's, not this process's
    juce::ValueTree settings(productName);
    settings.setProperty(ServiceSettings::serviceAddressId, service.getBaseAddress(), nullptr);
    ASSERT_TRUE(SettingsFile::write(settings, settingsFile));

    service.setReply(
        "presets/download_preset/",
        LoopbackWebService::Reply::text(R"(<?xml version="1.0"?><Preset name="Default" product_name="Vantorel"/>)"));
    prepareAnInstance(service, 1);

    const auto requests = service.getRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "presets/download_preset/");
    EXPECT_EQ(requests[0].field("preset_name"), "Default");
    EXPECT_EQ(requests[0].field("product_name"), productName);
    auto files = presetFilesIn(presets);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getFileName(), "Default.fx");
    files[0].deleteFile();

    // A failed answer leaves nothing behind.
    service.setReply("presets/download_preset/", LoopbackWebService::Reply::text("<html/>", 500, "text/html"));
    prepareAnInstance(service, 2);
    EXPECT_TRUE(presetFilesIn(presets).isEmpty());

    if (previousSettings.isEmpty())
        settingsFile.deleteFile();
    else
        settingsFile.replaceWithData(previousSettings.getData(), previousSettings.getSize());
}
