/*
 * Tests that feed MIDI messages into the ring held by the shared data and then look at the monitor
 * from outside: by row message, by selected message after a synthetic click, or by the pixels of a
 * painted image. The monitor is not handed the messages; both sides meet in the ring, which a
 * SharedResourcePointer keeps alive as long as some holder remains. Messages from an earlier test
 * may therefore still be there, so the tests that check row contents first add enough of their own
 * to fill the rows. Pixel checks compare against palette colours taken from the monitor itself, so
 * they follow the style sheet.
 */
#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/turntable/MidiMonitor.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Calls paint directly on a transparent image, so no window is needed and child components are not
// drawn.
juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paint(g);
    return image;
}

// The three channel differences are summed and alpha is ignored: differences of 4, 4 and 3 give 11
// and count as close, 4, 4 and 4 give 12 and do not.
bool close(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
               + std::abs(a.getBlue() - b.getBlue())
           < 12;
}

int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
           + std::abs(a.getBlue() - b.getBlue());
}

// Whether the band's text is drawn in `colour` rather than `other`: judged by its strongest ink, the
// pixel farthest from the background.
bool inkIs(const juce::Image& image, juce::Rectangle<int> band, juce::Colour background, juce::Colour colour,
           juce::Colour other)
{
    // Antialiased glyph edges are blends of ink and background, so only the farthest pixel is a
    // fair sample of the text colour. A blank band leaves this at the background, and the answer
    // then says only which colour lies nearer to it.
    juce::Colour strongest = background;
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
            if (distance(image.getPixelAt(x, y), background) > distance(strongest, background))
                strongest = image.getPixelAt(x, y);
    return distance(strongest, colour) < distance(strongest, other);
}

// The leftmost column holding text inside the border, or -1.
int firstInkColumn(const juce::Image& image, juce::Colour background)
{
    // Columns are the outer loop, so the first hit is the leftmost one; three pixels are skipped
    // on each side to keep the border from counting as ink.
    for (int x = 3; x < image.getWidth() - 3; ++x)
        for (int y = 3; y < image.getHeight() - 3; ++y)
            if (! close(image.getPixelAt(x, y), background))
                return x;
    return -1;
}

juce::Colour palette(const juce::Component& c, int id) { return c.findColour(id, true); }
} // namespace

TEST(MidiMonitor, ANewProcessShowsNoMessageUntilOneArrives)
{
    // A ring of its own, as a new process has: its placeholder note-ons were never received.
    RecentMidi fresh;
    for (int k = 0; k < RecentMidi::size; ++k)
        EXPECT_EQ(fresh.getRow(k).sequence, 0u) << k;

    MidiMonitor monitor;
    juce::SharedResourcePointer<MySharedData> shared;
    if (shared->getRecentMidi().getRow(0).sequence != 0)
        return; // the shared data outlived an earlier test, with its messages: the rows are real ones
    for (int k = 0; k < MidiMonitor::numRows; ++k)
        EXPECT_FALSE(monitor.getRowMessage(k).isNoteOnOrOff()) << k;
    monitor.setSize(300, 230);
    const auto background = palette(monitor, StyleSheet::deepBackgroundColorId);
    const auto image = paintOf(monitor);
    // List rows begin within the first few columns, so ink that starts beyond 60 means centred
    // text. A blank image gives -1 and fails here too.
    EXPECT_GT(firstInkColumn(image, background), 60) << "one centred line, no list of note-ons";
    monitor.mouseDown(ToolkitEvents::at(monitor, { 20.0f, 5.0f }));
    EXPECT_FALSE(monitor.getSelectedMessage().isNoteOnOrOff()) << "nothing to learn from a placeholder";
}

TEST(MidiMonitor, ListsTheTenNewestMessagesNewestFirst)
{
    MidiMonitor monitor;
    juce::SharedResourcePointer<MySharedData> shared;
    // The values run from 1 to 25, more than the rows can show, so row 0 must hold 25 and row 9
    // must hold 16.
    for (int i = 1; i <= 25; ++i)
        shared->getRecentMidi().add(juce::MidiMessage::controllerEvent(1, 7, i));
    for (int k = 0; k < MidiMonitor::numRows; ++k)
        EXPECT_EQ(monitor.getRowMessage(k).getControllerValue(), 25 - k) << k;
    // The index one past the last slot must be accepted; the result is compared by size with a
    // default-constructed message.
    EXPECT_EQ(monitor.getRowMessage(RecentMidi::size).getRawDataSize(), juce::MidiMessage().getRawDataSize())
        << "outside the ring: an empty message";
}

TEST(MidiMonitor, A25PixelMonitorShowsOneCentredLineAnd26PixelsTheList)
{
    MidiMonitor monitor;
    juce::SharedResourcePointer<MySharedData> shared;
    shared->getRecentMidi().add(juce::MidiMessage::noteOn(3, 64, 0.5f));
    const auto background = palette(monitor, StyleSheet::deepBackgroundColorId);

    // Heights 25 and 26 sit on either side of the switch between the two layouts; both images show
    // the same newest message.
    monitor.setSize(300, 25);
    const auto shortImage = paintOf(monitor);
    monitor.setSize(300, 26);
    const auto tallImage = paintOf(monitor);
    monitor.setSize(300, 230);
    ReviewImages::write(shortImage, "MidiMonitor-short");
    ReviewImages::write(paintOf(monitor), "MidiMonitor-tall");

    // Short: the newest message centred; tall: the rows start at the left margin.
    EXPECT_GT(firstInkColumn(shortImage, background), 30);
    const auto tallInk = firstInkColumn(tallImage, background);
    EXPECT_GE(tallInk, 3);
    EXPECT_LE(tallInk, 8);
}

// Channel and note number decide the highlight. Velocity and the on/off kind do not: the note-on
// at full velocity in row 4 and both note-offs are expected to light up.
TEST(MidiMonitor, ASelectedNoteOnHighlightsNotesOfItsChannelAndNumberOnly)
{
    MidiMonitor monitor;
    monitor.setSize(320, 230);
    juce::SharedResourcePointer<MySharedData> shared;
    auto& ring = shared->getRecentMidi();
    // Oldest first; the rows list them newest first.
    const std::vector<std::pair<juce::MidiMessage, bool>> messages {
        { juce::MidiMessage::noteOn(2, 60, 0.5f), true },         // row 9: the one selected
        { juce::MidiMessage::controllerEvent(2, 60, 10), false }, // row 8: same numbers, a controller
        { juce::MidiMessage::noteOff(2, 60), true },              // row 7
        { juce::MidiMessage::noteOn(3, 60, 0.5f), false },        // row 6: other channel
        { juce::MidiMessage::noteOn(2, 61, 0.5f), false },        // row 5: other note
        { juce::MidiMessage::noteOn(2, 60, 1.0f), true },         // row 4
        { juce::MidiMessage::controllerEvent(2, 61, 10), false }, // row 3
        { juce::MidiMessage::pitchWheel(2, 60), false },          // row 2
        { juce::MidiMessage::noteOff(2, 60, 0.2f), true },        // row 1
        { juce::MidiMessage::noteOn(1, 60, 0.5f), false },        // row 0
    };
    // Ten messages fill the ten rows, pushing anything left by an earlier test out of view.
    for (const auto& m : messages)
        ring.add(m.first);

    const auto selectedRow = 9;
    // Five pixels below the top of row 9, which lies inside that row.
    monitor.mouseDown(ToolkitEvents::at(monitor, { 20.0f, MidiMonitor::rowPitch * selectedRow + 5.0f }));
    ASSERT_TRUE(monitor.getSelectedMessage().isNoteOn());
    EXPECT_EQ(monitor.getSelectedMessage().getNoteNumber(), 60);

    const auto image = paintOf(monitor);
    const auto accent = palette(monitor, StyleSheet::accentColorId);
    const auto text = palette(monitor, StyleSheet::textColorId);
    const auto background = palette(monitor, StyleSheet::deepBackgroundColorId);
    // inkIs picks the nearer of two colours, which means little if the palette makes them almost
    // alike, so the test stops here in that case.
    ASSERT_GT(distance(accent, text), 60);
    for (int k = 0; k < MidiMonitor::numRows; ++k)
    {
        // The list runs opposite to the vector: row 9 is entry 0, row 4 is entry 5.
        const bool highlighted = messages[(size_t) (MidiMonitor::numRows - 1 - k)].second;
        // Two pixels are cut from the top and bottom of the row so that ink from its neighbours is
        // not sampled.
        const juce::Rectangle<int> band { 4, MidiMonitor::rowPitch * k + 2, 300, MidiMonitor::rowPitch - 4 };
        EXPECT_EQ(inkIs(image, band, background, accent, text), highlighted) << "row " << k;
    }
}
