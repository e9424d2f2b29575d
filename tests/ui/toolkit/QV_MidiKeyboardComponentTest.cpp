// The on-screen keyboard: its scroll buttons and computer keys, its labels and hue drift, and how it follows
// its state.
#include "framework/shared/MySharedData.h"
#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/QV_MidiKeyboardComponent.h"
#include "ui/toolkit/QV_MidiKeyboardUpDownButton.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Keyboard = juce::MidiKeyboardComponent;

// Keeps (channel, note) pairs in the order they arrive and drops the velocity, so a test can
// compare whole sequences. The state holds listeners by pointer, and the test that uses the log
// detaches it before it goes out of scope.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float) override
    {
        ons.push_back({ channel, note });
    }
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float) override
    {
        offs.push_back({ channel, note });
    }
    std::vector<std::pair<int, int>> ons, offs;
};

// A default look-and-feel with plain keyboard colours for the time of a test.
struct ScopedPlainLook
{
    explicit ScopedPlainLook(juce::Colour white)
    {
        look.setColour(Keyboard::whiteNoteColourId, white);
        look.setColour(Keyboard::textLabelColourId, juce::Colours::red);
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    // Runs before the member look is destroyed, so the default never points at a dead object.
    ~ScopedPlainLook() { juce::LookAndFeel::setDefaultLookAndFeel(previous); }

    // Member initialisers run before the constructor body, so this holds the look in force before
    // the body swaps it.
    juce::LookAndFeel* previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel_V4 look;
};

// Paints the component with its children into a cleared, transparent image. No window is needed,
// so tests built on it also run without a display.
juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

class QV_MidiKeyboardTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the style sheet goes in after the shared
    // data has done its own setup.
    QV_MidiKeyboardTest() { StyleSheet::installAsDefault(); }

    // Kept for the whole test: made anew, the shared data installs the style sheet as the default look again.
    juce::SharedResourcePointer<MySharedData> shared;
    // As a fixture member it outlives the keyboards made in the test bodies, which are bound to
    // it.
    juce::MidiKeyboardState state;
};
} // namespace

TEST_F(QV_MidiKeyboardTest, StartsWithTheToolkitsSettings)
{
    QV_MidiKeyboardComponent keyboard(state, Keyboard::horizontalKeyboard);
    EXPECT_EQ(keyboard.getKeyWidth(), 16.0f);
    EXPECT_EQ(keyboard.getLowestVisibleKey(), 48);
    EXPECT_EQ(keyboard.getMidiChannel(), 1);
    // Base octave 6 puts the first computer key on note 6 * 12 = 72, the note that 'a' plays
    // further down.
    EXPECT_EQ(keyboard.getKeyPressBaseOctave(), 6);
    EXPECT_EQ(keyboard.getOctaveForMiddleC(), 3);
    EXPECT_EQ(keyboard.getRangeStart(), 0);
    EXPECT_EQ(keyboard.getRangeEnd(), 127);
}

TEST_F(QV_MidiKeyboardTest, TheScrollButtonsMoveByWholeOctavesAndAnnounceIt)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    QV_MidiKeyboardComponent keyboard(state, Keyboard::horizontalKeyboard);
    keyboard.setBounds(80, 80, 400, 60);
    keyboard.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    keyboard.setVisible(true);
    PeerMouse::pump(50);

    // Change messages are delivered asynchronously and several can merge into one, so the count is
    // only meaningful after the message loop has been pumped.
    struct Count : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++n; }
        int n = 0;
    } changes;
    keyboard.addChangeListener(&changes);

    struct Case
    {
        bool up;
        int from, to;
    };
    // The target is a C, not simply 12 keys away: from 50 the keyboard goes up to 60 and down to
    // 48, not to 62 and 38. From 48, itself a C, it moves a full octave either way.
    for (const auto& c :
         { Case { true, 48, 60 }, Case { false, 48, 36 }, Case { true, 50, 60 }, Case { false, 50, 48 } })
    {
        keyboard.setLowestVisibleKey(c.from);
        // Lets any message caused by setting the start key arrive before the counter is cleared,
        // so the count of 1 below belongs to the click alone.
        PeerMouse::pump(20);
        changes.n = 0;
        auto& button = c.up ? keyboard.getScrollUpButton() : keyboard.getScrollDownButton();
        ASSERT_TRUE(button.isVisible());
        EXPECT_EQ(button.getWidth(), 12);
        EXPECT_TRUE(PeerMouse::click(button, button.getLocalBounds().getCentre()));
        PeerMouse::pump(30);
        EXPECT_EQ(keyboard.getLowestVisibleKey(), c.to) << (c.up ? "up from " : "down from ") << c.from;
        EXPECT_EQ(changes.n, 1);
    }

    keyboard.setLowestVisibleKey(0);
    keyboard.resized();
    EXPECT_FALSE(keyboard.getScrollDownButton().isVisible()) << "nothing lies below the first key";
    // The counter is declared after the keyboard and so is destroyed first; it has to be detached
    // while both are alive.
    keyboard.removeChangeListener(&changes);
    keyboard.removeFromDesktop();
}

TEST_F(QV_MidiKeyboardTest, ComputerKeysPlayFromTheMappingOctaveOnChannelOne)
{
    QV_MidiKeyboardComponent keyboard(state, Keyboard::horizontalKeyboard);
    NoteLog log;
    state.addListener(&log);

    int held = 0;
    // Replaces the real key state with the variable held, captured by reference. The test changes
    // held and then calls keyStateChanged, as a window would after a key event; 0 stands for no
    // key down.
    keyboard.setKeyDownQuery([&held](int code) { return code == held; });
    // Each note is 72 plus the key's place in the mapping: 'a' adds 0, 'w' adds 1 and ';' adds 16,
    // which gives 88.
    for (const auto& [key, note] : { std::pair { 'a', 72 }, std::pair { ';', 88 }, std::pair { 'w', 73 } })
    {
        log.ons.clear();
        log.offs.clear();
        held = key;
        EXPECT_TRUE(keyboard.keyStateChanged(true));
        EXPECT_FALSE(keyboard.keyStateChanged(true)) << "a held key plays once";
        held = 0;
        EXPECT_TRUE(keyboard.keyStateChanged(false));
        // Comparing the whole log, not just its last entry, also shows that the repeated
        // keyStateChanged(true) added no second note-on.
        const std::vector<std::pair<int, int>> expected { { 1, note } };
        EXPECT_EQ(log.ons, expected) << key;
        EXPECT_EQ(log.offs, expected) << key;
    }

    // A key still held when the keyboard lets go of it (focus lost, octave moved) is released.
    held = 'a';
    keyboard.keyStateChanged(true);
    log.offs.clear();
    // The release must use the note that was started, 72, and not the one the new octave would
    // give the same key, 2 * 12 = 24.
    keyboard.setKeyPressBaseOctave(2);
    EXPECT_EQ(log.offs, (std::vector<std::pair<int, int>> { { 1, 72 } }));
    EXPECT_FALSE(state.isNoteOn(1, 72));

    // Octave 10 puts the upper keys past note 127: they play nothing.
    keyboard.setKeyPressBaseOctave(10);
    held = ';';
    log.ons.clear();
    EXPECT_FALSE(keyboard.keyStateChanged(true));
    EXPECT_TRUE(log.ons.empty());
    state.removeListener(&log);
}

TEST_F(QV_MidiKeyboardTest, OnlyCKeysCarryLabelsAndOnlyAbove14Pixels)
{
    // With white keys and red label text, a label can be found by colour alone, without knowing
    // its font or exact place.
    ScopedPlainLook plain(juce::Colours::white);
    for (const float width : { 14.0f, 15.0f, 16.0f })
    {
        QV_MidiKeyboardComponent keyboard(state, Keyboard::horizontalKeyboard);
        keyboard.setKeyWidth(width);
        // The keys looked at lie well away from the scroll buttons at either end.
        keyboard.setSize(static_cast<int>(width * 30), 60);
        keyboard.setLowestVisibleKey(36);
        const auto image = paintOf(keyboard);
        for (int note = 48; note <= 72; ++note)
        {
            if (juce::MidiMessage::isMidiNoteBlack(note))
                continue;
            const auto key = keyboard.getRectangleForKey(note).toNearestInt().getIntersection(image.getBounds());
            int red = 0;
            // Scans the rows from 42 px down, the lower 18 of a 60 px key. White has full green
            // and fails the test; a pixel blended with red passes once roughly 30 % of it is
            // covered, so thin, smoothed strokes still count.
            for (int y = key.getY() + 42; y < key.getBottom(); ++y)
                for (int x = key.getX(); x < key.getRight(); ++x)
                    if (const auto c = image.getPixelAt(x, y); c.getRed() > 200 && c.getGreen() < 180)
                        ++red;
            // Width 14 expects no label on any key, while 15 and 16 expect one on notes 48, 60 and
            // 72 alone. A key that falls outside the image has no pixels to show one.
            const bool labelled = width > 14.0f && note % 12 == 0 && ! key.isEmpty();
            EXPECT_EQ(red > 0, labelled) << "width " << width << ", note " << note;
        }
    }
}

TEST_F(QV_MidiKeyboardTest, WhiteKeysDriftInHueAlongTheKeyboardInTheColourOfTheDefaultLook)
{
    QV_MidiKeyboardComponent keyboard(state, Keyboard::horizontalKeyboard);
    keyboard.setKeyWidth(15.0f);
    keyboard.setSize(300, 60);
    keyboard.setLowestVisibleKey(48);

    // The colour needs full saturation, since white or grey has no hue to drift. A hue of 0.3 also
    // stays clear of the wrap from 1 to 0, so the two readings can simply be subtracted.
    const auto saturated = juce::Colour::fromHSV(0.3f, 1.0f, 1.0f, 1.0f);
    ScopedPlainLook plain(saturated);
    // The keyboard was made under the previous look, so it has to be told before it reads the new
    // white-key colour.
    keyboard.sendLookAndFeelChange();
    EXPECT_EQ(keyboard.getWhiteNoteColour(), saturated) << "taken again on a look-and-feel change";

    // D3 and G4 (neither carries a label) lie ten white keys, 150 px, apart.
    const auto image = paintOf(keyboard);
    const auto d = keyboard.getRectangleForKey(50), g = keyboard.getRectangleForKey(67);
    ASSERT_FLOAT_EQ(g.getX() - d.getX(), 150.0f);
    const auto first = image.getPixelAt(static_cast<int>(d.getCentreX()), 55);
    const auto second = image.getPixelAt(static_cast<int>(g.getCentreX()), 55);
    EXPECT_NEAR(second.getHue() - first.getHue(), 0.01f, 0.003f)
        << first.toDisplayString(true) << " " << second.toDisplayString(true);
}

TEST_F(QV_MidiKeyboardTest, ANoteSwitchedOnElsewhereIsDrawnDown)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // Overrides the drawing of white keys to notice when note 60 is painted as down, then passes
    // the call on. The flag stays set once raised, so a poll cannot miss a short-lived paint.
    struct Watched : QV_MidiKeyboardComponent
    {
        using QV_MidiKeyboardComponent::QV_MidiKeyboardComponent;
        void drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                           juce::Colour line, juce::Colour text) override
        {
            if (note == 60 && isDown)
                drawnDown = true;
            QV_MidiKeyboardComponent::drawWhiteNote(note, g, area, isDown, isOver, line, text);
        }
        bool drawnDown = false;
    } keyboard(state, Keyboard::horizontalKeyboard);
    keyboard.setBounds(80, 200, 400, 60);
    keyboard.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    keyboard.setVisible(true);
    PeerMouse::pump(50);
    ASSERT_FALSE(keyboard.drawnDown);

    // Channel 3 differs from the keyboard's own channel 1, so the key has to follow notes it could
    // not have played itself.
    state.noteOn(3, 60, 0.8f);
    // The repaint comes some time after the note, so this polls in 50 ms steps, stops at the first
    // hit and gives up after 5 seconds.
    for (int waited = 0; waited < 5000 && ! keyboard.drawnDown; waited += 50)
        PeerMouse::pump(50);
    EXPECT_TRUE(keyboard.drawnDown);
    // Channel 0 means all 16 channels here, so the note on channel 3 is released too.
    state.allNotesOff(0);
    keyboard.removeFromDesktop();
}

TEST_F(QV_MidiKeyboardTest, ReviewImagesAtWidths14And16WithTwoKeysDown)
{
    // Note 60 is a white key and 63 a black one, so both kinds are shown pressed.
    state.noteOn(1, 60, 1.0f);
    state.noteOn(1, 63, 1.0f);
    for (const float width : { 14.0f, 16.0f })
    {
        QV_MidiKeyboardComponent keyboard(state, Keyboard::horizontalKeyboard);
        keyboard.setKeyWidth(width);
        keyboard.setSize(360, 60);
        keyboard.setLowestVisibleKey(50);
        // Twice the component's 360 x 60, matched by the scale of 2 below, so the drawing fills
        // the image at double resolution.
        juce::Image image(juce::Image::ARGB, 720, 120, true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        keyboard.paintEntireComponent(g, false);
        // Only the writing of the file is checked; how the keys look is left to whoever opens the
        // image.
        EXPECT_TRUE(
            ReviewImages::write(image, "midi-keyboard-" + juce::String(static_cast<int>(width))).existsAsFile());
    }
    state.allNotesOff(0);
}
