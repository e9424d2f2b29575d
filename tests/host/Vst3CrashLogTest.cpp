// A crash log that an earlier run left behind is uploaded by the bundle once, by the next instance made.
#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "support/LoopbackWebService.h"
#include "support/Vst3Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST(Vst3Harness, ACrashLogIsUploadedOnceWhenTheNextInstanceIsMadeAndNotAgain)
{
    ASSERT_EQ(MakerFolders::getRoots().userApplicationData, MakerFolders::getDefaultRoots().userApplicationData);
    const juce::String productName { "Vantorel" };
    const auto settingsFile = SettingsFile::forProduct(productName);
    juce::MemoryBlock previousSettings;
    settingsFile.loadFileAsData(previousSettings);

    LoopbackWebService service(LoopbackWebService::Options::leavingTheServiceAddress());
    service.setReply("crashlogs/report_crash/", LoopbackWebService::Reply::json("{}"));
    juce::ValueTree settings(productName);
    settings.setProperty(ServiceSettings::serviceAddressId, service.getBaseAddress(), nullptr);
    ASSERT_TRUE(SettingsFile::write(settings, settingsFile));

    juce::String error;
    auto first = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(first, nullptr) << error;
    // Its first preparation asks the service its settings name for the missing default preset: once the
    // stand-in sees that, the settings are in.
    first->prepareToPlay(44100.0, 512);
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("presets/download_preset/") == 1; }, 120000));

    const auto crashLog = appDir().getChildFile("crashLog");
    appDir().createDirectory();
    ASSERT_TRUE(crashLog.replaceWithText("an earlier crash"));

    auto second = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_TRUE(pumpMessagesUntil([&] { return service.count("crashlogs/report_crash/") == 1 && ! crashLog.exists(); },
                                  120000));

    auto third = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(third, nullptr) << error;
    // An upload is posted by the instance as it is made, so it would have run before this.
    auto drained = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([drained] { drained->store(true); });
    ASSERT_TRUE(pumpMessagesUntil([&] { return drained->load(); }, 120000));
    EXPECT_EQ(service.count("crashlogs/report_crash/"), 1);

    const auto uploads = service.getRequests("crashlogs/report_crash/");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].data.toString(), "an earlier crash");

    first->releaseResources();
    third.reset();
    second.reset();
    first.reset();
    crashLog.deleteFile();
    if (previousSettings.isEmpty())
        settingsFile.deleteFile();
    else
        settingsFile.replaceWithData(previousSettings.getData(), previousSettings.getSize());
}
