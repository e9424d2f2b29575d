#include "ui/standalone/StandaloneHolder.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
StandaloneHolder*& liveHolder()
{
    static StandaloneHolder* holder = nullptr;
    return holder;
}
} // namespace

StandaloneHolder::StandaloneHolder(juce::PropertySet* settingsToUse, const DeviceTypes& addDeviceTypes)
    : settings(settingsToUse)
{
    if (liveHolder() == nullptr)
        liveHolder() = this;

    createProcessor();

    {
        const juce::ScopedLock sl(sharedData->getSettingsLock());
        shouldMuteInput = static_cast<bool>(productSettings().getProperty(muteInputId, true));
    }
    muteInput = static_cast<bool>(shouldMuteInput.getValue());
    shouldMuteInput.addListener(this);

    auto& manager = getDeviceManager();
    if (addDeviceTypes)
        addDeviceTypes(manager);
    manager.addAudioCallback(this);
    manager.addMidiInputDeviceCallback({}, &player);
    storedDeviceOpened = sharedData->initAudioDevice(numInputChannels, numOutputChannels);

    reloadPluginState();
    startPlaying();
}

StandaloneHolder::~StandaloneHolder()
{
    shouldMuteInput.removeListener(this);
    stopPlaying();

    auto& manager = getDeviceManager();
    manager.removeMidiInputDeviceCallback({}, &player);
    manager.removeAudioCallback(this);
    deleteProcessor();
    // The program opened the device; nothing plays through it once the program's engine is gone.
    manager.closeAudioDevice();

    if (liveHolder() == this)
        liveHolder() = nullptr;
}

StandaloneHolder* StandaloneHolder::getInstance() noexcept { return liveHolder(); }

juce::ValueTree StandaloneHolder::productSettings()
{
    return sharedData->getSettingsFor(sharedData->getDeviceProductName());
}

//==== The processor ======================================================================================
void StandaloneHolder::createProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    processor.reset(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    // Given before the player first runs it: JUCE's player lends a processor without a play head one of
    // each block's own, which the object would keep (it ignores the null that follows) after the block.
    processor->setPlayHead(&sharedData->getPlayHead());
    restoreTransport();
}

void StandaloneHolder::deleteProcessor()
{
    if (processor == nullptr)
        return;
    // Into the settings tree, which the processor writes to its file as it goes.
    storeTransport();
    processor.reset();
}

void StandaloneHolder::startPlaying() { player.setProcessor(processor.get()); }

void StandaloneHolder::stopPlaying() { player.setProcessor(nullptr); }

void StandaloneHolder::resetToDefaultState()
{
    stopPlaying();
    deleteProcessor();
    if (settings != nullptr)
        settings->removeValue(stateKey);
    createProcessor();
    startPlaying();
}

//==== Input mute =========================================================================================
void StandaloneHolder::setInputMuted(bool muted)
{
    shouldMuteInput = muted;
    // The value's listeners hear of it later; the audio thread must not wait for that.
    valueChanged(shouldMuteInput);
}

void StandaloneHolder::valueChanged(juce::Value& value)
{
    if (! value.refersToSameSourceAs(shouldMuteInput))
        return;
    const bool muted = static_cast<bool>(value.getValue());
    muteInput = muted;

    const auto product = sharedData->getDeviceProductName();
    const juce::ScopedLock sl(sharedData->getSettingsLock());
    auto stored = sharedData->getSettingsFor(product);
    if (stored.hasProperty(muteInputId) && static_cast<bool>(stored[muteInputId]) == muted)
        return;
    stored.setProperty(muteInputId, muted, nullptr);
    if (sharedData->isSettingsLoaded())
        sharedData->saveSettingsForProduct(product, stored);
}

//==== Device callbacks ===================================================================================
void StandaloneHolder::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext& context)
{
    // Without device inputs the player gives the processor silent ones.
    if (muteInput.load())
    {
        inputs = nullptr;
        numInputs = 0;
    }
    player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void StandaloneHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart(device);
    player.setMidiOutput(getDeviceManager().getDefaultMidiOutput());
}

void StandaloneHolder::audioDeviceStopped()
{
    player.setMidiOutput(nullptr);
    player.audioDeviceStopped();
}
