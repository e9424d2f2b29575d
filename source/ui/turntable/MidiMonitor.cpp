/*
 * Polls the shared MIDI ring on a timer and repaints when its newest entry has changed. Painting
 * and clicking both read the ring afresh through getRowMessage, so a message moves down a row when
 * a newer one arrives. The selection is a copied message, not a row number, so the highlight
 * follows the clicked control while the list scrolls.
 */
#include "ui/turntable/MidiMonitor.h"

#include "ui/toolkit/FrameSignature.h"
#include "ui/toolkit/StyleSheet.h"

MidiMonitor::MidiMonitor() { startTimer(refreshIntervalMs); }

MidiMonitor::~MidiMonitor() { stopTimer(); }

void MidiMonitor::timerCallback()
{
    const auto& recent = sharedData->getRecentMidi();
    // The write index and the newest sequence number stand for the whole ring, so an idle ring
    // costs no repaint.
    const auto tick =
        FrameSignature().add(recent.getWriteIndex()).add((juce::uint32) recent.getRow(0).sequence).getValue();
    if (tick == lastTick)
        return;
    lastTick = tick;
    repaint();
}

juce::MidiMessage MidiMonitor::getRowMessage(int row) const
{
    if (! juce::isPositiveAndBelow(row, RecentMidi::size))
        return {};
    // The ring entry is one atomic word: the copy is whole even while the audio thread writes. The ring's
    // placeholders were never received: they show (and select) as nothing.
    const auto entry = sharedData->getRecentMidi().getRow(row);
    return entry.sequence == 0 ? juce::MidiMessage() : entry.toMidiMessage();
}

bool MidiMonitor::matches(const juce::MidiMessage& row, const juce::MidiMessage& selection)
{
    // Values are ignored: controller 7 on channel 1 matches at value 10 and at value 90, and a
    // key's release matches its press. An empty message is neither kind, so an empty selection
    // highlights nothing.
    if (row.isController() && selection.isController())
        return row.getChannel() == selection.getChannel()
               && row.getControllerNumber() == selection.getControllerNumber();
    if (row.isNoteOnOrOff() && selection.isNoteOnOrOff())
        return row.getChannel() == selection.getChannel() && row.getNoteNumber() == selection.getNoteNumber();
    return false;
}

void MidiMonitor::mouseDown(const juce::MouseEvent& e)
{
    // Integer division rounds towards zero, so y = -5 would give row 0; hence the separate test of
    // e.y. Clicking an unfilled row stores an empty message, which clears the highlight.
    const int row = e.y / rowPitch;
    // The next timer tick shows the new highlight.
    if (e.y >= 0 && juce::isPositiveAndBelow(row, RecentMidi::size))
        selected = getRowMessage(row);
}

void MidiMonitor::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto text = findColour(StyleSheet::textColorId, true);
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId, true));

    // Until a message arrives the ring holds placeholders, which are no messages: the monitor says so.
    const auto describe = [](const juce::MidiMessage& m) {
        // A default MidiMessage is a sysex without data, so this test turns an empty row into
        // blank text.
        return m.isSysEx() && m.getSysExDataSize() == 0 ? juce::String() : m.getDescription();
    };
    const bool nothingYet = describe(getRowMessage(0)).isEmpty();
    if (h < tallHeight || nothingYet)
    {
        g.setColour(nothingYet ? text.withAlpha(0.5f) : text);
        g.setFont(juce::Font(13.0f));
        g.drawFittedText(nothingYet ? juce::String(noMessagesText) : describe(getRowMessage(0)),
                         getLocalBounds().reduced(4, 0), juce::Justification::centred, 1);
    }
    else
    {
        const auto accent = findColour(StyleSheet::accentColorId, true);
        g.setFont(juce::Font(13.0f));
        for (int k = 0; k < numRows; ++k)
        {
            const auto message = getRowMessage(k);
            g.setColour(matches(message, selected) ? accent : text);
            g.drawFittedText(describe(message), { 4, rowPitch * k, w - 8, rowPitch }, juce::Justification::centredLeft,
                             1);
        }
    }

    g.setColour(findColour(StyleSheet::raisedColorId, true));
    g.drawRect(getLocalBounds(), 2);
}
