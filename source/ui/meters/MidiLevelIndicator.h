#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class InternalPlugin;

// A column of dots lit from the bottom by a plug-in's MIDI input (or output) activity, which the audio
// thread sets on MIDI traffic and lets decay block by block. Repainted on the vertical blank. Message thread.
class MidiLevelIndicator : public SyncRepaintComponent
{
public:
    MidiLevelIndicator() = default;

    void paint(juce::Graphics& g) override;

    // The number of dots a column of this size shows: one per width of height, 4 to 12.
    static int dotCountFor(int width, int height) noexcept;

    InternalPlugin* source = nullptr; // not owned
    bool showOutput = false;

protected:
    void describeFrame(FrameSignature& frame) override;

    // The activity shown, 0..1: the source's MIDI output or input level, or 0 without a source.
    virtual float readActivity() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLevelIndicator)
};
