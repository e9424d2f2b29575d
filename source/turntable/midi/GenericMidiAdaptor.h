#pragma once

#include "framework/shared/MySharedData.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

class MidiParam;

// Shows a list of parameters on the RGB pads of a Launchpad: pad i takes the colour of parameter i, bright
// while the parameter is on and dim while it is off. The model is recognised from the MIDI port's name;
// the colours go out as System Exclusive messages queued on an output collector, which the audio thread
// drains into its outgoing MIDI. Pad presses are not read.
//
// Threads: everything runs on the message thread except processMidiOutputs (audio thread). The collector
// takes its own lock on both sides.
class GenericMidiAdaptor : public juce::ChangeListener,
                           public juce::ChangeBroadcaster,
                           public juce::Value::Listener,
                           public juce::Timer
{
public:
    enum DeviceType : int
    {
        notAPadPort = 0,
        noPadOutput = 1,
        launchpadMK2 = 2,
        launchpadPro = 3,
        launchpadX = 4,
        launchpadProMK3 = 5,
        launchpadMini = 6
    };

    static constexpr juce::uint32 defaultPadColour = 0xff808080; // a pad without a parameter
    static constexpr juce::uint32 singlePadColour = 0xff008000;  // what refreshPadColor lights
    static constexpr float offBrightness = 0.3f;
    static constexpr float onHueRotation = 0.1f;
    static constexpr int padGridSize = 8;
    static constexpr int proPadCount = 100;  // pads 0 to 99 in a Launchpad Pro refresh
    static constexpr int proMK3LastPad = 99; // pads 1 to 99 in a Launchpad Pro MK3 refresh

    GenericMidiAdaptor();
    ~GenericMidiAdaptor() override;

    // The Launchpad model behind a MIDI port name.
    static DeviceType isValidDeviceType(const juce::String& portName);
    // The colour pad i shows for its parameter (null: the default grey).
    static juce::Colour getPadColour(const MidiParam* p);

    void setDeviceType(DeviceType type) noexcept { deviceType.store(type); }
    DeviceType getDeviceType() const noexcept { return static_cast<DeviceType>(deviceType.load()); }

    // Keeps the collector once the shared sample rate is known (resetting it to that rate) and paints
    // every pad; before that, or with null, nothing changes.
    void linkMidiOut(juce::MidiMessageCollector* collector);
    void linkParams(juce::Array<MidiParam*> params) { linkedParams = std::move(params); }

    // Paints every pad; a Launchpad Pro is told to light its full grid. MK2 and X get nothing.
    void refreshFull();
    void initLaunchPadPro() { refreshFull(); }
    // Paints every pad without the Launchpad Pro's full-grid switch.
    void refreshPads();
    // Lights one pad of the 8 x 8 grid (counted from the top left) green on an MK2 or a Pro.
    void refreshPadColor(int index);

    //==== Audio thread ===========================================================================
    // With a pad output, replaces the block's MIDI by what the collector holds for the block; the buffer
    // should have room for a full refresh (about 600 bytes) reserved, or adding it allocates.
    void processMidiOutputs(juce::MidiBuffer& buffer, int numSamples);

    //==== Message thread =========================================================================
    // Pad presses are not consumed.
    bool handleMidi(juce::MidiMessage&) { return false; }
    void loadMidiMap(juce::ValueTree) {}
    void saveMidiMap(juce::ValueTree) {}
    juce::Value& getEnabledValue() noexcept { return enabled; }

    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void timerCallback() override { refreshPads(); }
    void valueChanged(juce::Value&) override {}

private:
    void refreshAll(bool fullGrid);
    void refreshPads_LaunchPad_PRO(bool fullGrid);
    void refreshPads_LaunchPad_Pro_MK3();
    juce::Colour colourOfPad(int index) const;
    void queueSysEx(const juce::uint8* bytes, int size);

    std::atomic<int> deviceType { noPadOutput };
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::atomic<juce::MidiMessageCollector*> output { nullptr };
    juce::Value enabled { juce::var(1) };
    juce::Array<MidiParam*> linkedParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GenericMidiAdaptor)
};
