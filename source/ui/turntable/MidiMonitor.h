#pragma once

#include "framework/shared/MySharedData.h"

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Shows which MIDI messages reached the plug-in, so that a user about to learn a control sees what the
// controller sends. It keeps no history of its own: it reads the shared ring of the last 20 messages. A
// short monitor (under 26 pixels) shows the newest message; a taller one lists the ten newest, newest at the
// top. A click selects a row's message, and rows of the same kind, channel and number as the selection are
// drawn in the accent colour. Message thread; the ring is written by the audio thread.
class MidiMonitor : public juce::Component, private juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 100;
    static constexpr int tallHeight = 26;
    static constexpr int numRows = 10;
    // One pitch for drawing and hit testing, so that a click selects the row drawn under it.
    static constexpr int rowPitch = 22;
    static inline const juce::String emptyText { "last message received" };

    MidiMonitor();
    ~MidiMonitor() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The message of row k (0 the newest); an empty message outside the ring.
    // An empty message for a row no message has reached yet.
    juce::MidiMessage getRowMessage(int row) const;
    static constexpr const char* noMessagesText = "No MIDI received";
    const juce::MidiMessage& getSelectedMessage() const noexcept { return selected; }
    // Controllers on one channel with one number, or note-ons and note-offs on one channel with one note.
    static bool matches(const juce::MidiMessage& row, const juce::MidiMessage& selection);

private:
    // Repaints when a message arrived (the newest row's sequence number moved) or the colours changed.
    void timerCallback() override;

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::MidiMessage selected;
    juce::uint64 lastTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiMonitor)
};
