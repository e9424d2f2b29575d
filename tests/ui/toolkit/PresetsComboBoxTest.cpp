/*
 * Checks what the preset box shows and lists for three kinds of source: the fixture's own plugin
 * with presets in packs, a hosted instance with programs, and an effects slot. The usual path is
 * to write presets and add them to the plugin, name the current one, set its metadata as a load
 * would, and then call refreshUI and read the display text and menu. Choices are made by calling
 * the popup callback directly, so no menu is opened. One test holds the metadata lock on another
 * thread to see that a refresh does not wait for it.
 */
#include "framework/fx/EffectsHost.h"
#include "framework/fx/FxTestInstances.h"
#include "framework/state/PresetTestFixture.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <thread>

namespace
{
// A hosted instance of another maker with three programs it leaves unnamed.
struct ThreeProgramInstance : GainInstance
{
    int getNumPrograms() override { return 3; }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram(int index) override { current = index; }
    // Starts on the second program, so a tick on the first line would show that the current index
    // was ignored.
    int current = 1;
};

struct MenuLine
{
    juce::String text;
    bool ticked;
    int id;
};

std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    // Walks one level: a pack appears as a single line, and its presets are read by passing in its
    // submenu.
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        lines.push_back({ it.getItem().text, it.getItem().isTicked, it.getItem().itemID });
    return lines;
}
} // namespace

class PresetsComboBoxTest : public PresetTest
{
protected:
    // As a fixture member it is in force throughout each test's body, where refreshUI is called by
    // hand.
    RefreshReadiness::ScopedForce ready;
};

TEST_F(PresetsComboBoxTest, PresetsAreGroupedByPackWithTheLooseOnesUnderNoPack)
{
    PresetsComboBox none(&plugin);
    none.refreshUI();
    EXPECT_EQ(none.getMenu().getNumItems(), 0); // no presets at all

    for (auto name : { "Alpha", "Beta" })
        plugin.addPreset(writePreset(userPluginFolder(), "Bass", name));
    plugin.addPreset(writePreset(userPluginFolder(), "", "Loose"));
    nameCurrentPreset("Beta");
    plugin.setMetadata(plugin.getCurrentMetadata().createCopy()); // as a load leaves it

    PresetsComboBox box(&plugin);
    box.refreshUI();
    EXPECT_EQ(box.getDisplayText(), "Beta");
    const auto packs = linesOf(box.getMenu());
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].text, "Bass");
    EXPECT_EQ(packs[1].text, "No Pack");

    // The iterator has to be advanced once before getItem() is valid; it then stands on "Bass".
    juce::PopupMenu::MenuItemIterator it(box.getMenu());
    ASSERT_TRUE(it.next());
    const auto bass = linesOf(*it.getItem().subMenu);
    ASSERT_EQ(bass.size(), 2u);
    EXPECT_EQ(bass[1].text, "Beta");
    EXPECT_TRUE(bass[1].ticked);
    EXPECT_FALSE(bass[0].ticked);

    // Item k loads preset k - 1.
    PresetsComboBox::myPopupCallback(0, &box);
    PresetsComboBox::myPopupCallback(bass[0].id, &box);
    // The new name may appear only after messages have run, so it is polled and not read at once.
    EXPECT_TRUE(pumpMessagesUntil([this] { return plugin.getCurrentPresetName() == "Alpha"; }));
}

TEST_F(PresetsComboBoxTest, AnEditedPresetIsFramedAndTicksNothing)
{
    plugin.addPreset(writePreset(userPluginFolder(), "Bass", "Alpha"));
    nameCurrentPreset("Alpha");
    plugin.setMetadata(plugin.getCurrentMetadata().createCopy());
    PresetsComboBox box(&plugin);
    box.refreshUI();
    EXPECT_EQ(box.getDisplayText(), "Alpha");

    // Changes the live metadata after setMetadata took a copy, and that difference is what marks
    // the preset as edited.
    plugin.getCurrentMetadata().setProperty("tags", "edited", nullptr);
    box.refreshUI();
    EXPECT_EQ(box.getDisplayText(), "*Alpha*");
    juce::PopupMenu::MenuItemIterator it(box.getMenu());
    ASSERT_TRUE(it.next());
    for (const auto& line : linesOf(*it.getItem().subMenu))
        EXPECT_FALSE(line.ticked);
}

TEST_F(PresetsComboBoxTest, ABusyPresetLockLeavesTheMenuEmptyWithoutWaiting)
{
    plugin.addPreset(writePreset(userPluginFolder(), "Bass", "Alpha"));
    PresetsComboBox box(&plugin);

    std::atomic<bool> held { false }, release { false };
    // The lock is taken on a second thread because a juce::CriticalSection can be entered again by
    // the thread that already holds it.
    std::thread holder([&] {
        const juce::ScopedLock sl(plugin.getMetadataLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // Waits until the lock is really held; otherwise the refresh could get in first and fill the
    // menu.
    while (! held)
        std::this_thread::yield();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The holder lets go only after this returns, so a refresh that waited for the lock would hang
    // here.
    box.refreshUI();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    release = true;
    holder.join();

    EXPECT_EQ(box.getMenu().getNumItems(), 0);
    EXPECT_LT(took, 500.0);
    // With the lock free again the same box fills its menu, so the failed attempt left nothing
    // behind that blocks it.
    box.refreshUI();
    EXPECT_EQ(box.getMenu().getNumItems(), 1); // "Bass"; nothing lies outside a pack
}

TEST_F(PresetsComboBoxTest, AnotherMakersPluginListsItsPrograms)
{
    ThreeProgramInstance hosted;
    PresetsComboBox box(&hosted);
    box.refreshUI();
    const auto lines = linesOf(box.getMenu());
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].text, "program");
        EXPECT_EQ(lines[i].ticked, i == 1);
    }
    // Item ids start at 1 and program indexes at 0, so item 3 selects program 2.
    PresetsComboBox::myPopupCallback(3, &box);
    EXPECT_EQ(hosted.current, 2);

    box.setSize(100, 80);
    // The requested height of 80 is cut to 50.
    EXPECT_EQ(box.getHeight(), 50);
}

TEST_F(PresetsComboBoxTest, ABoxOnASlotListsTheSlotsPlugin)
{
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    PresetsComboBox box(slot.get());
    // The slot has no plugin yet. The box is made before one arrives and must find it through the
    // slot later.
    EXPECT_EQ(box.getPluginInstance(), nullptr);

    auto* hosted = new ThreeProgramInstance();
    slot->getEffect()->setPlugin(hosted);
    EXPECT_EQ(box.getPluginInstance(), hosted);
    box.refreshUI();
    EXPECT_EQ(box.getMenu().getNumItems(), 3);
}

// For a person to look at, not compared: the box plain and with unsaved edits.
TEST_F(PresetsComboBoxTest, WritesThePlainAndTheEditedBoxForReview)
{
    plugin.addPreset(writePreset(userPluginFolder(), "Bass", "Deep Sub"));
    nameCurrentPreset("Deep Sub");
    plugin.setMetadata(plugin.getCurrentMetadata().createCopy());

    juce::Image image(juce::Image::ARGB, 340, 50, true);
    juce::Graphics g(image);
    g.fillAll(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::backgroundColorId));
    PresetsComboBox box(&plugin);
    box.setSize(150, 28);
    for (int i = 0; i < 2; ++i)
    {
        if (i == 1)
            plugin.getCurrentMetadata().setProperty("tags", "edited", nullptr);
        box.refreshUI();
        // The plain box lands at x = 10 and the edited one at x = 180, both inside the 340 px
        // image.
        g.drawImageAt(box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f), 10 + 170 * i, 11);
    }
    EXPECT_EQ(box.getDisplayText(), "*Deep Sub*");
    EXPECT_TRUE(ReviewImages::write(image, "preset-box").existsAsFile());
}
