// The shared data's audio device: the manager every panel reads, which the stand-alone program opens and
// plays through, and what the shared data keeps of each change to it.

#include "framework/shared/MySharedData.h"

#include "framework/plugin/InternalPlugin.h"
#include "sampler/AudioPlayer.h"

juce::AudioDeviceManager::AudioDeviceSetup MySharedData::initialDeviceSetup()
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.sampleRate = 44100.0;
    setup.bufferSize = 512;
    return setup;
}

juce::AudioDeviceManager& MySharedData::getDeviceManager()
{
    const juce::ScopedLock sl(deviceManagerLock);
    if (deviceManager == nullptr)
    {
        deviceManager = std::make_unique<juce::AudioDeviceManager>();
        deviceManager->addChangeListener(this);
    }
    return *deviceManager;
}

juce::String MySharedData::getDeviceProductName() const
{
    // The device belongs to the program, whose settings the master loads and saves: the focus moves to a
    // sample player as soon as a clip loads, and its settings are never read at start-up.
    {
        const juce::ScopedLock sl(registryLock);
        for (auto* plugin : registry)
            if (plugin->isMasterProcessor() && plugin->getName().isNotEmpty())
                return plugin->getName();
    }
    return getCurrentProductName();
}

bool MySharedData::initAudioDevice(int numInputs, int numOutputs)
{
    auto& manager = getDeviceManager();
    auto* current = manager.getCurrentAudioDevice();
    if (numInputs < 0)
        numInputs = current != nullptr ? current->getActiveInputChannels().countNumberOfSetBits() : 1;
    if (numOutputs < 0)
        numOutputs = current != nullptr ? current->getActiveOutputChannels().countNumberOfSetBits() : 2;

    if (numInputs > 0 && juce::RuntimePermissions::isRequired(juce::RuntimePermissions::recordAudio)
        && ! juce::RuntimePermissions::isGranted(juce::RuntimePermissions::recordAudio))
    {
        juce::RuntimePermissions::request(juce::RuntimePermissions::recordAudio, [](bool) {});
        numInputs = 0;
    }

    juce::String storedText;
    if (const auto product = getDeviceProductName(); product.isNotEmpty())
    {
        const juce::ScopedLock sl(settingsLock);
        storedText = getSettingsFor(product)[audioDeviceId].toString();
    }
    // The setting comes from a file: text that is no XML is passed over, and the manager itself falls back
    // to its default device for a set-up it cannot open.
    std::unique_ptr<juce::XmlElement> stored;
    if (storedText.isNotEmpty())
        stored = juce::parseXML(storedText);
    if (stored != nullptr)
        manager.initialise(numInputs, numOutputs, stored.get(), true, {}, nullptr);

    const bool opened = manager.getCurrentAudioDevice() != nullptr;
    if (! opened)
        manager.initialise(numInputs, numOutputs, nullptr, true, {}, nullptr);

    deviceSetup = manager.getAudioDeviceSetup();
    setSettingsLoaded();
    return opened;
}

void MySharedData::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // The known plug-in list keeps its own file (KnownPlugins listens to it).
    if (source != nullptr && source == deviceManager.get())
        deviceManagerChanged();
}

void MySharedData::deviceManagerChanged()
{
    const auto setup = deviceManager->getAudioDeviceSetup();
    if (! (setup.sampleRate > 0.0))
        return;

    deviceSetup = setup;
    refreshMidiDeviceLists();
    if (const auto state = deviceManager->createStateXml())
        storeDeviceState(*state);
    if (auto* preview = getExistingPreviewPlayer())
        preview->prepareToPlay(getInternalBlockSize(), (double) getInternalSampleRate());
}

void MySharedData::refreshMidiDeviceLists()
{
    midiInputDevices = juce::MidiInput::getAvailableDevices();
    midiOutputDevices = juce::MidiOutput::getAvailableDevices();
    midiInputBuffers.clear();
    midiOutputBuffers.clear();
    for (int i = 0; i < midiInputDevices.size(); ++i)
        midiInputBuffers.add(new juce::MidiBuffer());
    for (int i = 0; i < midiOutputDevices.size(); ++i)
        midiOutputBuffers.add(new juce::MidiBuffer());
}

void MySharedData::storeDeviceState(const juce::XmlElement& state)
{
    const auto product = getDeviceProductName();
    if (product.isEmpty())
        return;

    const juce::ScopedLock sl(settingsLock);
    auto settings = getSettingsFor(product);
    settings.setProperty(audioDeviceId, state.toString(), nullptr);
    if (isSettingsLoaded())
        saveSettingsForProduct(product, settings);
}
