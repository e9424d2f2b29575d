#pragma once

#include "modulation/curves/Curve.h"
#include "modulation/sources/AutoMod.h"

#include <atomic>

// Maps one MIDI-derived value, the running state's input level (0..1), through a response curve. Its
// type names the MIDI datum meant; the owner's MIDI stage sets the level once per block.
class MidiMod : public AutoMod, private juce::ChangeListener
{
public:
    enum MidiType : int32_t
    {
        velocity = 0,
        aftertouch = 1,
        mpeX = 2,
        mpeY = 3,
        note = 4,
        release = 5
    };
    static const juce::StringArray typeNames; // the editor's button labels, in type order

    MidiMod();
    MidiMod(MidiType initialType, SourceList* list);
    ~MidiMod() override;

    void processAutomation(ModState::Ptr state) override; // audio thread
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    juce::Component* getEditor() override { return nullptr; } // the strip builds the MIDI panel itself

    Curve& getCurve() noexcept { return curve; }
    MidiType getMidiType() const noexcept { return midiType.load(std::memory_order_relaxed); }
    void setMidiType(MidiType t) noexcept { midiType.store(t, std::memory_order_relaxed); }
    SourceList* getSourceList() const noexcept { return sourceList; }

    static inline const juce::Identifier midiTypeId { "midiType" };
    static inline const juce::Identifier curveChildId { "curve" };

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { sendChangeMessage(); }

    Curve curve;
    std::atomic<MidiType> midiType { velocity };
    SourceList* sourceList = nullptr; // not owned

    JUCE_DECLARE_NON_COPYABLE(MidiMod)
};
