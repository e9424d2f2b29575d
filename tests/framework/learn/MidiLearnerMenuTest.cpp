/*
 * Checks the menu a MidiLearner offers, what choosing an item does, and the glow that shows its
 * learning state. Menus and glows are first reduced to plain structs, so the tests compare ids,
 * texts and ARGB numbers. Choices are passed to midiMenuCallback by id, with no menu on screen,
 * while a CapturedMessageWindows records the messages. The last test runs MidiGlowEffect by itself
 * on images in memory.
 */
#include "framework/learn/LearnTestSupport.h"
#include "support/CapturedMessageWindows.h"
#include "ui/learn/MidiGlowEffect.h"

#include <gtest/gtest.h>

using namespace learntest;

namespace
{
struct MenuLine
{
    int id;
    juce::String text;
    bool header, enabled;
    juce::uint32 colour;
};

// The lines are copies, so they outlive the temporary menu passed in. Submenus are not entered,
// because the iterator is not asked to recurse.
std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back({ item.itemID, item.text, item.isSectionHeader, item.isEnabled, item.colour.getARGB() });
    }
    return lines;
}

struct Glow
{
    float radius;
    juce::uint32 colour;
};

Glow glowOf(MidiLearner& l)
{
    auto* glow = l.getGlowEffect();
    return { glow->getRadius(), glow->getColour().getARGB() };
}
} // namespace

TEST(MidiLearnerMenu, OffersTheTriggersThenTheKeyThenTheMessagesLastLearntFirst)
{
    MidiLearner l;
    auto plain = linesOf(l.getMidiLearnMenu());
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].id, 221);
    EXPECT_EQ(plain[0].text, "Add Midi Trigger");
    EXPECT_EQ(plain[1].id, 223);
    EXPECT_EQ(plain[1].text, "Add Keyboard Trigger");
    EXPECT_EQ(plain[2].id, 222);
    EXPECT_EQ(plain[2].text, "Clear Triggers");

    const auto first = juce::MidiMessage::controllerEvent(1, 7, 0);
    const auto second = juce::MidiMessage::noteOn(2, 60, 1.0f);
    for (const auto& m : { first, second })
    {
        MidiMessageParsed p(m, juce::String());
        l.mapMidiCommand(p);
    }
    l.setMappedKey(juce::KeyPress('q'));

    const auto lines = linesOf(l.getMidiLearnMenu());
    // Three fixed items, two headers, one key and two messages make 8.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[3].header);
    EXPECT_EQ(lines[3].text, "Keyboard Shortcut:");
    EXPECT_EQ(lines[4].id, 9999);
    EXPECT_EQ(lines[4].text, "Key: " + juce::KeyPress('q').getTextDescription());
    EXPECT_FALSE(lines[4].enabled);
    EXPECT_EQ(lines[4].colour, 0xff00ffffu);
    EXPECT_TRUE(lines[5].header);
    EXPECT_EQ(lines[5].text, "Mapped MIDI:");
    // Ids count in learning order while the listing runs backwards: the controller learnt first
    // has id 3 and stands last, the note has 4.
    EXPECT_EQ(lines[6].id, 4);
    EXPECT_EQ(lines[6].text, second.getDescription());
    EXPECT_EQ(lines[6].colour, 0xff008000u);
    EXPECT_EQ(lines[7].id, 3);
    EXPECT_EQ(lines[7].text, first.getDescription());
}

TEST(MidiLearnerMenu, ChoicesStartLearningOrClear)
{
    const CapturedMessageWindows captured;
    MidiLearner l;

    l.midiMenuCallback(223);
    EXPECT_TRUE(l.isKeyLearnEnabled());
    l.midiMenuCallback(221);
    EXPECT_TRUE(l.isMidiLearnEnabled());
    EXPECT_EQ(captured.getMessages(),
              juce::StringArray("Press any key to map it to this parameter", " Waiting for Midi "));

    EXPECT_TRUE(l.displayMenuIfAppropriate(nullptr)) << "a click while learning repeats the waiting message";
    EXPECT_EQ(captured.getMessages()[2], " Waiting for Midi ");

    // Clearing ends the wait for MIDI but not the key learning that 223 switched on.
    l.midiMenuCallback(222);
    EXPECT_FALSE(l.isMidiLearnEnabled());
    EXPECT_TRUE(l.isKeyLearnEnabled());

    // 9999 is the id of the key line and 3 that of a message line; neither choice adds a fourth
    // message.
    l.midiMenuCallback(9999);
    l.midiMenuCallback(3);
    EXPECT_EQ(captured.getMessages().size(), 3);

    // The modifiers are a static that earlier code could have left set, so a plain click needs
    // them cleared.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_FALSE(l.displayMenuIfAppropriate(nullptr)) << "a plain click is the control's own";
}

TEST(MidiLearnerMenu, GlowShowsWhatIsBeingLearnt)
{
    const CapturedMessageWindows captured;
    MidiLearner l;
    EXPECT_EQ(glowOf(l).radius, 0.0f);
    EXPECT_EQ(glowOf(l).colour, 0x00000000u);

    l.enableKeyLearn(true);
    EXPECT_EQ(glowOf(l).radius, 3.0f);
    EXPECT_EQ(glowOf(l).colour, 0xff00ffffu);

    l.mapNextMidi();
    EXPECT_EQ(glowOf(l).colour, 0xff00ffffu) << "MIDI learning with nothing learnt and key learning on";
    l.enableKeyLearn(false);
    EXPECT_EQ(glowOf(l).colour, 0xff008000u);

    MidiMessageParsed p(juce::MidiMessage::controllerEvent(1, 7, 0), juce::String());
    l.mapMidiCommand(p);
    // With an entry already in the map, waiting for another one glows orange, not green.
    l.mapNextMidi();
    EXPECT_EQ(glowOf(l).colour, 0xffffa500u);
    EXPECT_EQ(glowOf(l).radius, 3.0f);
}

TEST(MidiLearnerMenu, GlowTintsTheControlAtMostOneFifth)
{
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    juce::Image target(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g(target);

    MidiGlowEffect glow;
    glow.setGlow(3.0f, juce::Colours::green);
    // The source image is fully transparent, so what shows in the target comes from the glow
    // alone. An alpha of 0.2 is 51 of 255.
    glow.applyEffect(image, g, 1.0f, 1.0f);
    const auto tinted = target.getPixelAt(10, 10);
    EXPECT_NEAR(tinted.getFloatAlpha(), 0.2f, 0.01f);
    EXPECT_GT(tinted.getGreen(), 0);

    juce::Image untouched(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g2(untouched);
    MidiGlowEffect off;
    off.applyEffect(image, g2, 1.0f, 1.0f);
    EXPECT_EQ(untouched.getPixelAt(10, 10).getAlpha(), 0);
}
