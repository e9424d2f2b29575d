/*
 * Gives the preset tests a plug-in that works on files and web requests of their own. A test
 * writes preset files or sets a reply, calls the plug-in, pumps the message loop and then looks at
 * the disk, the metadata trees or the number of requests received. Helpers cover these steps and
 * switch the administrator role on and off.
 */
#pragma once

#include "framework/plugin/TestPlugin.h"
#include "framework/shared/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "framework/util/Folders.h"
#include "support/CapturedMessageWindows.h"
#include "support/LoopbackWebService.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

// Temporary maker folders, a stand-in web service and a plug-in object named "Test Plugin".
class PresetTest : public ::testing::Test
{
protected:
    static inline const juce::String adminEmail { "admin@example.com" };

    void TearDown() override
    {
        // Callbacks already posted get to run while the plug-in and the service still exist.
        pump(20);
        setAdmin(false);
    }

    // Must be called on the message thread, which it keeps dispatching for about ms milliseconds.
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // Once the plug-in's web client has nothing queued, sent or downloading: the requests the stand-in
    // received for path.
    int requestsFor(const juce::String& path)
    {
        auto& client = plugin.getWebClient();
        // Lets a request that is still only a posted message reach the client; otherwise the idle
        // check could pass too early and the count come out too low.
        pump(20);
        EXPECT_TRUE(pumpMessagesUntil([&client] {
            return client.getNumQueuedRequests() == 0 && ! client.isThreadRunning() && ! client.isDownloading({});
        }));
        // The count is a running total for the whole test, not the number since the last call.
        return service.count(path);
    }

    juce::File userPluginFolder() const { return PresetFiles::pluginFolder(presetDir(), plugin.getName()); }
    juce::File machinePluginFolder() const { return PresetFiles::pluginFolder(factoryPresetDir(), plugin.getName()); }

    // Writes a preset file the way a saved one looks, with extra root attributes.
    static juce::File writePreset(const juce::File& pluginFolder, const juce::String& pack, const juce::String& name,
                                  std::initializer_list<std::pair<const char*, const char*>> extra = {})
    {
        juce::ValueTree preset("Preset");
        preset.setProperty("product_name", "Test Plugin", nullptr);
        preset.setProperty("name", name, nullptr);
        preset.setProperty("preset_name", name, nullptr);
        preset.setProperty("pack", pack, nullptr);
        // Applied after the standard attributes, so extra can override them, for example to give a
        // pack that differs from the folder.
        for (const auto& [key, value] : extra)
            preset.setProperty(key, value, nullptr);
        preset.appendChild(juce::ValueTree("asset"), nullptr);
        preset.appendChild(juce::ValueTree("TestPlugin"), nullptr);
        const auto file = pluginFolder.getChildFile(pack).getChildFile(name + ".fx");
        file.getParentDirectory().createDirectory();
        file.replaceWithText(preset.createXml()->toString());
        return file;
    }

    void setAdmin(bool admin)
    {
        auto& shared = plugin.getSharedData();
        // The role is set up in two halves: the address in this list and user data with the same
        // email. Switching it off only empties the list.
        shared.getServiceSettings().setAdminIdentities(admin ? juce::StringArray { adminEmail } : juce::StringArray {});
        if (admin)
        {
            juce::ValueTree answer("userData");
            answer.setProperty("email", adminEmail, nullptr);
            shared.update_QV_UserData(answer);
        }
    }

    void nameCurrentPreset(const juce::String& name) { plugin.getCurrentMetadata().setProperty("name", name, nullptr); }

    // Members are built in this order and destroyed in reverse. The plug-in stays last so that the
    // folders and the service are there before it starts and until it is gone.
    CapturedMessageWindows messageWindows;
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    TestPlugin plugin;
};
