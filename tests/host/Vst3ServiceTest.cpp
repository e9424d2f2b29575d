// The plug-in bundle, loaded as a host loads it, talks to the web service its own settings name.
#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "support/LoopbackWebService.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"

#include <gtest/gtest.h>

#include <functional>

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

// Creates an instance and prepares it at once, as a host would: the first preparation asks for the
// "Default" preset, which is missing, from the service its settings name. Returns once the stand-in has
// seen `requests` requests and done(instance) holds, after the instance is gone.
void prepareAnInstance(LoopbackWebService& service, int requests,
                       const std::function<bool(juce::AudioPluginInstance&)>& done)
{
    juce::String error;
    auto instance = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    instance->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(pumpMessagesUntil([&] { return service.getNumRequests() == requests && done(*instance); }, 120000));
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
    // The instance stays until it has loaded the arriving preset: an instance that goes while its download
    // lands leaves the bundle's guard against a repeated request armed, and the next instance's one request
    // for the same name would be held back.
    prepareAnInstance(service, 1, [&](juce::AudioPluginInstance& instance) {
        const auto files = presetFilesIn(presets);
        return files.size() == 1 && files[0].getFileName() == "Default.fx"
               && Vst3State::findProperty(Vst3State::treeOf(instance), "loaded_preset").toString() == "Default";
    });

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

    // A failed answer leaves nothing behind, also once the instance that asked is gone, which ends its
    // download.
    service.setReply("presets/download_preset/", LoopbackWebService::Reply::text("<html/>", 500, "text/html"));
    prepareAnInstance(service, 2, [](juce::AudioPluginInstance&) { return true; });
    EXPECT_TRUE(presetFilesIn(presets).isEmpty());

    if (previousSettings.isEmpty())
        settingsFile.deleteFile();
    else
        settingsFile.replaceWithData(previousSettings.getData(), previousSettings.getSize());
}
