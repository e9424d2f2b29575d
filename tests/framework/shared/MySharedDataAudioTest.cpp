// The shared data's device manager: opened from the product's stored "audioDevice" set-up (or the default
// device), and what each change to it leaves in the shared data and the product's settings file.
#include "framework/shared/MySharedData.h"
#include "framework/shared/SettingsFile.h"
#include "sampler/AudioPlayer.h"
#include "sampler/player/SamplePlayer.h"
#include "support/DrivenAudioDevice.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "ui/standalone/StandaloneHolder.h"
#include "ui/turntable/VL_VinylControlPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Runs the message loop in 10 ms slices until done() holds. The condition is tested before the
// first slice and once more after the last, so a state already reached costs no wait. The limit
// counts slices, not measured time: 5000 allows 500 of them.
bool pumpUntil(const std::function<bool()>& done, int maxMs)
{
    for (int waited = 0; ! done(); waited += 10)
    {
        if (waited >= maxMs)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Builds the set-up as text, not through the device manager, so that a test can also store a rate
// no device would report, such as a NaN.
juce::String drivenSetup(double sampleRate, int bufferSize)
{
    return "<DEVICESETUP deviceType=\"Driven\" audioOutputDeviceName=\"Test Interface\" audioInputDeviceName=\"Test "
           "Interface\" audioDeviceRate=\""
           + juce::String(sampleRate) + "\" audioDeviceBufferSize=\"" + juce::String(bufferSize) + "\"/>";
}
} // namespace

class DeviceState : public ::testing::Test
{
protected:
    // The process's master, whose product ("Vantorel") keeps the device; a fresh shared data comes with it.
    VantorelProcessor& makeMaster(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone)
    {
        // The JUCE base constructor picks this type up, so it has to be set before the factory
        // runs; it is put back afterwards so that later processors don't inherit it. The factory
        // also runs before reset() deletes a previous master, so a test that wants a fresh start
        // resets master first.
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
        master.reset(createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        return dynamic_cast<VantorelProcessor&>(*master);
    }

    MySharedData& shared() { return dynamic_cast<VantorelProcessor&>(*master).getSharedData(); }
    juce::ValueTree stored() const { return SettingsFile::read(SettingsFile::forProduct("Vantorel")); }

    // Declared before master and so destroyed after it: whatever the master writes on its way out
    // still finds the temporary folders.
    TemporaryMakerFolders folders;
    std::unique_ptr<juce::AudioProcessor> master;
};

TEST_F(DeviceState, TheStoredSetUpOpensElseTheDefaultDeviceDoes)
{
    struct Case
    {
        const char* name;
        juce::String stored;
        double rate;
        int bufferSize;
        bool result; // whether a device was open once the stored set-up had been tried
    };
    // The result doesn't say that the stored device was found. The card that is gone gives true
    // with the default device at 44100 Hz and 512 samples, while broken XML gives false like an
    // empty store, yet a device is open afterwards in both.
    const Case cases[] = {
        { "nothing stored", {}, 44100.0, 512, false },
        { "the driven interface at 48 kHz", drivenSetup(48000.0, 256), 48000.0, 256, true },
        { "text that is no XML", "<DEVICESETUP deviceType=\"Driven", 44100.0, 512, false },
        { "a device that is gone", "<DEVICESETUP deviceType=\"Gone\" audioDeviceName=\"Old Card\"/>", 44100.0, 512,
          true },
        { "a rate that is no number", drivenSetup(std::nan(""), 256), 44100.0, 256, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ValueTree settings("Vantorel");
        if (c.stored.isNotEmpty())
            settings.setProperty(MySharedData::audioDeviceId, c.stored, nullptr);
        ASSERT_TRUE(SettingsFile::write(settings, SettingsFile::forProduct("Vantorel")));

        makeMaster();
        auto& manager = shared().getDeviceManager();
        ASSERT_EQ(manager.getCurrentAudioDevice(), nullptr);
        // The type must be registered between the creation of the shared data, which brings the
        // manager, and initAudioDevice, which looks for a device.
        manager.addAudioDeviceType(std::make_unique<DrivenAudioDeviceType>());
        EXPECT_EQ(shared().initAudioDevice(4, 2), c.result);

        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getName(), DrivenAudioDevice::deviceName);
        EXPECT_EQ(device->getCurrentSampleRate(), c.rate);
        EXPECT_EQ(device->getCurrentBufferSizeSamples(), c.bufferSize);
        EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 4);
        EXPECT_EQ(shared().getAudioDeviceSetup().sampleRate, c.rate);
        EXPECT_TRUE(shared().isSettingsLoaded());
        // The next case needs a new manager that reads the newly written settings, so this master
        // has to go first.
        master.reset();
    }
}

TEST_F(DeviceState, AChangeIsKeptAsTheMastersAudioDeviceWithTheMidiListsAndThePreviewPlayerFollows)
{
    auto& main = makeMaster();
    auto& manager = shared().getDeviceManager();
    manager.addAudioDeviceType(std::make_unique<DrivenAudioDeviceType>());
    ASSERT_FALSE(shared().initAudioDevice(4, 2));
    auto* preview = shared().getPreviewPlayer();
    // 22050 Hz is neither the device's first rate nor its next one, so a player that missed the
    // change would keep a telling value.
    preview->prepareToPlay(512, 22050.0);
    // A loaded clip focuses its sample player: the device still belongs to the program's product.
    main.getSampler(0)->focus();
    ASSERT_EQ(shared().getCurrentProductName(), "Sample Player");

    // Starting from the current set-up changes the rate alone. Passing true marks it as the user's
    // explicit choice, which JUCE requires before it will give the set-up out as state to store;
    // an empty string means success.
    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    ASSERT_TRUE(manager.setAudioDeviceSetup(setup, true).isEmpty());
    // The manager announces changes through the message loop, so the shared data learns of this
    // one only while messages are pumped.
    ASSERT_TRUE(pumpUntil([&] { return shared().getAudioDeviceSetup().sampleRate == 48000.0; }, 5000));

    // Read while the master is still alive: the change itself must have reached the file, not the
    // shutdown.
    const auto text = stored()[MySharedData::audioDeviceId].toString();
    EXPECT_TRUE(text.contains("audioDeviceRate=\"48000")) << text;
    EXPECT_FALSE(SettingsFile::forProduct("Sample Player").exists());
    EXPECT_EQ(preview->getPlayerRate(), static_cast<int>(shared().getInternalSampleRate()));

    const auto inputs = juce::MidiInput::getAvailableDevices();
    const auto outputs = juce::MidiOutput::getAvailableDevices();
    EXPECT_EQ(shared().getMidiInputDevices(), inputs);
    EXPECT_EQ(shared().getMidiOutputDevices(), outputs);
    for (int i = 0; i < inputs.size(); ++i)
        EXPECT_TRUE(shared().getMidiDeviceBuffer(true, i) != nullptr
                    && shared().getMidiDeviceBuffer(true, i)->isEmpty());
    // One past the end gives null, which also covers a machine with no MIDI devices, where index 0
    // is already out of range.
    EXPECT_EQ(shared().getMidiDeviceBuffer(true, inputs.size()), nullptr);
    EXPECT_EQ(shared().getMidiDeviceBuffer(false, outputs.size()), nullptr);

    // Gone again, the next start finds the device where the user left it.
    master.reset();
    makeMaster();
    shared().getDeviceManager().addAudioDeviceType(std::make_unique<DrivenAudioDeviceType>());
    // True this time, where the first start gave false, because a set-up is now stored.
    EXPECT_TRUE(shared().initAudioDevice(4, 2));
    EXPECT_EQ(shared().getAudioDeviceSetup().sampleRate, 48000.0);
}

TEST_F(DeviceState, InsideAHostNothingOpensADeviceOrStoresOne)
{
    auto& main = makeMaster(juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ(StandaloneHolder::getInstance(), nullptr);
    {
        VL_VinylControlPanel panel(&main);
        EXPECT_EQ(panel.getPairList().getNumItems(), 0);
        // Gives callbacks that the panel may have left pending time to run before the device is
        // checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }
    EXPECT_EQ(shared().getDeviceManager().getCurrentAudioDevice(), nullptr);
    // Destroyed before the file is read, so that anything stored at shutdown would be seen too.
    master.reset();
    EXPECT_FALSE(stored().hasProperty(MySharedData::audioDeviceId));
}
