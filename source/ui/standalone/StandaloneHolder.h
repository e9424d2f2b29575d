#pragma once

#include "framework/shared/MySharedData.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_audio_utils/juce_audio_utils.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <functional>
#include <memory>

// The stand-alone program without its window: the main processor made as a stand-alone plug-in and played
// through the shared data's device manager, the one that every panel of the product shows and sets. The
// device opens with the product's stored "audioDevice" set-up (initAudioDevice); the processor's play head
// is the process's shared clock, which runs freely here, at the tempo and bar the product's settings keep.
//
// Like JUCE's stand-alone holder it mutes the input against a feedback loop between speakers and a
// microphone, until the user unmutes it or sets up the deck's vinyl input: the timecode must then reach the
// deck. The product decodes its input and never passes it to its outputs, so that is safe.
//
// Message thread, apart from the device callbacks. One lives at a time.
class StandaloneHolder : private juce::AudioIODeviceCallback, private juce::Value::Listener
{
public:
    // What the program asks of a device: both input pairs that the vinyl panel offers, and a stereo output.
    static constexpr int numInputChannels = 4, numOutputChannels = 2;
    static inline const juce::Identifier muteInputId { "shouldMuteInput" };
    static inline const juce::Identifier tempoId { "tempo" }, timeSignatureId { "timeSignature" };
    static inline const juce::String stateKey { "filterState" };

    // Adds device types of its own to the manager before the device opens (tests add theirs).
    using DeviceTypes = std::function<void(juce::AudioDeviceManager&)>;

    // settings keeps the processor's state between runs; not owned, may be null.
    explicit StandaloneHolder(juce::PropertySet* settings, const DeviceTypes& addDeviceTypes = {});
    ~StandaloneHolder() override;

    // The living holder, or null (inside a host there is none).
    static StandaloneHolder* getInstance() noexcept;

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() { return sharedData->getDeviceManager(); }
    // Whether the stored device set-up opened a device at start.
    bool openedStoredDevice() const noexcept { return storedDeviceOpened; }

    //==== Input mute ==================================================================================
    // The mute switch (a bool), which the settings panel and the banner refer to.
    juce::Value& getMuteInputValue() noexcept { return shouldMuteInput; }
    bool isInputMuted() const noexcept { return muteInput.load(); }
    // Takes effect at once and is kept in the product's settings.
    void setInputMuted(bool muted);
    // The user chose a timecode format or an input pair for the deck: from now on the input reaches it.
    void vinylInputChosen() { setInputMuted(false); }

    //==== The processor ===============================================================================
    void savePluginState();
    void reloadPluginState();
    // Pop up a file chooser for the processor's state.
    void askUserToSaveState();
    void askUserToLoadState();
    // Deletes the processor and makes a new one in its default state; whoever shows its editor lets go
    // of it first.
    void resetToDefaultState();

    void startPlaying();
    void stopPlaying();

private:
    void createProcessor();
    void deleteProcessor();
    void restoreTransport();
    void storeTransport();
    juce::ValueTree productSettings();
    juce::File lastStateFile() const;
    void rememberStateFile(const juce::File& file);
    void valueChanged(juce::Value& value) override;

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Declared first: the shared data outlives the processor.
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::PropertySet* const settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    juce::Value shouldMuteInput;
    std::atomic<bool> muteInput { true };
    bool storedDeviceOpened = false;
    std::unique_ptr<juce::FileChooser> stateFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneHolder)
};
