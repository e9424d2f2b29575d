#pragma once

#include "turntable/midi/MidiControllerProfile.h"
#include "turntable/midi/MidiOutQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class MidiParam;

// Lists the controller profiles on disk, loads one, and then turns each incoming MIDI buffer into
// parameter changes and messages for the controller's lights.
//
// Threads: listing, loading and unloading run on the message thread (or another thread that is not the
// audio thread). The audio thread's entry points only try the profile lock: while a load or unload holds
// it, they skip the block. A replaced profile is deleted by the thread that replaced it. Nothing goes to a
// device from the audio thread: outgoing messages wait in a queue that the message thread delivers to
// the output every few milliseconds.
//
// Profile files come from outside: they are refused above maxProfileBytes or when nested deeper than any
// profile needs, and every value read from them is kept within its range.
class MidiControllerProfileManager : private juce::Timer
{
public:
    using ParamList = juce::OwnedArray<MidiParam>;

    static inline const juce::String defaultProfileDirectory { "MidiProfiles" };
    static inline const juce::String profileExtension { ".quorvel-midi-profile" };
    static inline const juce::String rootTag { "QuorvelMidiProfile" };
    static constexpr juce::int64 maxProfileBytes = 1 << 20;
    static constexpr int maxProfileNesting = 32;
    // Outputs move at most by this much (0..1) before they are sent again.
    static constexpr double outputResolution = 0.005;
    static constexpr int deliveryIntervalMs = 5;

    MidiControllerProfileManager();
    ~MidiControllerProfileManager() override;

    //==== Set by the owner (message thread) ==========================================================
    // The parameters that targets name; not owned, and must outlive the manager's use of them.
    void setParameters(const ParamList* list) noexcept { parameters.store(list); }
    // Where output messages go; not owned. Null drops what is waiting and queues nothing more.
    void setOutput(MidiOutSink* sink);

    //==== Profiles on disk (message thread) ==========================================================
    // A folder name is taken in the working directory; an absolute path as it is.
    void setProfileDirectory(const juce::String& directory) { profileDirectory = directory; }
    // The profiles of the user's "MidiProfiles" folder, then those of the profile directory that are not
    // listed yet (a name in both is taken from the user's folder). Names are file names without extension.
    juce::StringArray getAvailableProfiles();
    juce::String getProfilePath(const juce::String& name) const;
    // The first listed profile whose name equals, is contained in or contains the device name (the first
    // of all for an empty device name); empty when none fits. Lists the profiles first if none are listed.
    juce::String findProfileForDevice(const juce::String& deviceName);

    // Loads a listed profile, or the profile file at the given path, and sends its init sequence. False
    // (and the current profile kept) when nothing could be read from the file.
    bool loadProfile(const juce::String& nameOrPath);
    void unloadProfile();
    juce::String getActiveProfileName() const;
    bool hasActiveProfile() const;
    // Queues the active profile's init sequence as one block.
    void sendInitSequence();
    // Hands the waiting output messages to the output now (the timer does it otherwise).
    void deliverPendingOutput();

    // A new profile read from the file, or null for a missing, oversized or malformed file or another root.
    static std::unique_ptr<MidiControllerProfile> parseProfileXml(const juce::String& path);

    //==== Audio thread ===============================================================================
    // Each message in order: the shift button, else the control it matches (read, remembered, held back
    // by soft takeover or sent to its parameter). Never allocates or waits.
    void processMidi(const juce::MidiBuffer& midi);
    void dispatchToParam(const MidiProfileEntry& control, float value);
    // Queues the target's output for a normalised value, unless it moved too little since the last one.
    void sendOutputForParam(const juce::String& target, double value);
    // The last value (0..127) computed for a control target of the active profile; 0 for any other.
    float getPrevValue(const juce::String& target) const;
    // Ignored for a name that no control of the active profile drives.
    void setPrevValue(const juce::String& target, float value);

    static MidiParam* findParamByName(const ParamList& list, const juce::String& name);

private:
    void timerCallback() override { deliverPendingOutput(); }
    void replaceProfile(std::unique_ptr<MidiControllerProfile> next);

    // These expect the profile lock to be held.
    void processMessage(MidiControllerProfile& profile, const ParamList& list, const juce::uint8* data, int size);
    void dispatch(MidiControllerProfile& profile, const ParamList& list, const MidiProfileEntry& control, float value);
    void sendOutput(MidiControllerProfile& profile, const juce::String& target, double value);
    void queueInitSequence(const MidiControllerProfile& profile);

    juce::String profileDirectory { defaultProfileDirectory };
    juce::StringArray profileNames, profilePaths;

    juce::CriticalSection profileLock; // guards activeProfile and the queue's producer side
    std::unique_ptr<MidiControllerProfile> activeProfile;

    std::atomic<const ParamList*> parameters { nullptr };
    std::atomic<MidiOutSink*> output { nullptr };
    MidiOutQueue outQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiControllerProfileManager)
};
