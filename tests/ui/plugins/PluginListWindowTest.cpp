/*
 * Opens the plugin list window through the application command and follows it through reuse,
 * closing and reopening. The window is reached through the shared data, while the plugins live in
 * a list that outlasts any one window. The tests therefore compare the window's table, the effects
 * and instruments lists and the known list with each other. Each test sets up its temporary
 * folders before it takes hold of the shared data.
 */
#include <gtest/gtest.h>

#include "framework/fx/KnownPlugins.h"
#include "ui/plugins/PluginListWindow.h"
#include "framework/shared/MySharedData.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Walks the desktop's top-level components and counts those of the window's type, so a second
// window shows up even if the shared data no longer points to it.
int openListWindows()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (dynamic_cast<PluginListWindow*>(juce::Desktop::getInstance().getComponent(i)) != nullptr)
            ++count;
    return count;
}

// The false asks for a synchronous call, so the command has run by the time this returns. A failed
// ASSERT leaves only this helper, not the calling test, which is why callers check the window
// pointer themselves.
void openThroughTheCommand(MySharedData& shared)
{
    ASSERT_TRUE(shared.getCommandManager().invokeDirectly(MySharedData::managePluginsCommand, false));
}

// Closes a window a failed test left open, so it cannot keep the shared data alive for later tests.
struct ClosesPluginListAtEnd
{
    explicit ClosesPluginListAtEnd(MySharedData& s) : shared(s) {}
    // Looks the window up at the end instead of keeping a pointer, since the test may have closed
    // or replaced it by then; with no window open this does nothing.
    ~ClosesPluginListAtEnd()
    {
        if (auto* w = shared.getPluginListWindow())
            w->closeButtonPressed();
    }
    MySharedData& shared;
};
} // namespace

TEST(PluginListWindow, ManagePluginsOpensOneWindowOverTheKnownList)
{
    // The order of these three matters, as they are destroyed in reverse: the closer shuts the
    // window, then this hold on the shared data is released, and the folders go last.
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    const ClosesPluginListAtEnd closer(*shared);

    openThroughTheCommand(*shared);
    auto* window = shared->getPluginListWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Available Plugins");
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_EQ(window->getTitleBarHeight(), 20);

    auto* list = dynamic_cast<juce::PluginListComponent*>(window->getContentComponent());
    ASSERT_NE(list, nullptr);
    // The table has no count of its own to trust here: its model must report as many rows as the
    // known list has types.
    EXPECT_EQ(list->getTableListBox().getModel()->getNumRows(), shared->getKnownPluginList().getNumTypes());
    EXPECT_EQ(shared->getEffectsList().size(), 20); // the built-ins
    EXPECT_TRUE(shared->getInstrumentsList().isEmpty());
    EXPECT_TRUE(PluginListWindow::getCrashFile().getParentDirectory().isDirectory());
    EXPECT_EQ(PluginListWindow::getCrashFile().getFileName(), "RecentlyCrashedPluginsList");

    ASSERT_TRUE(StyleSheet::isDefault()); // installed by the shared data
    const auto& sheet = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_EQ(window->getBackgroundColour(), sheet.findColour(StyleSheet::backgroundColorId));
    EXPECT_EQ(window->findColour(juce::DocumentWindow::textColourId), sheet.findColour(StyleSheet::accentColorId));

    openThroughTheCommand(*shared); // a second request raises the open window
    EXPECT_EQ(shared->getPluginListWindow(), window);
    EXPECT_EQ(openListWindows(), 1);
}

TEST(PluginListWindow, ClosingDeletesItAndOpeningAgainBuildsANewOneOverTheSameList)
{
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    const ClosesPluginListAtEnd closer(*shared);
    juce::SharedResourcePointer<KnownPlugins> known;

    openThroughTheCommand(*shared);
    // A SafePointer turns null when its component is deleted, so the check after closing proves
    // the deletion without touching a dead window. No message loop runs in between, so the
    // deletion has to happen within the call.
    juce::Component::SafePointer<PluginListWindow> first(shared->getPluginListWindow());
    ASSERT_NE(first.getComponent(), nullptr);
    first->closeButtonPressed();
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_EQ(shared->getPluginListWindow(), nullptr);

    // Added while no window is open, so the second window can only learn of it from the list
    // itself. isInstrument keeps its default of false, which makes this an effect.
    juce::PluginDescription scanned;
    scanned.name = scanned.descriptiveName = "Scanned Elsewhere";
    scanned.pluginFormatName = "VST3";
    scanned.fileOrIdentifier = "/plugins/Scanned.vst3";
    scanned.uniqueId = 99;
    ASSERT_TRUE(known->getList().addType(scanned));

    openThroughTheCommand(*shared);
    auto* second = shared->getPluginListWindow();
    ASSERT_NE(second, nullptr);
    auto* list = dynamic_cast<juce::PluginListComponent*>(second->getContentComponent());
    ASSERT_NE(list, nullptr);
    // Comparing addresses shows that both shared objects lead to one list, not to two with equal
    // contents.
    EXPECT_EQ(&shared->getKnownPluginList(), &known->getList());
    EXPECT_EQ(list->getTableListBox().getModel()->getNumRows(), known->getList().getNumTypes());
    // The 20 built-ins plus the one added above.
    EXPECT_EQ(shared->getEffectsList().size(), 21);
}

TEST(PluginListWindow, ClearingTheListLeavesOnlyTheBuiltIns)
{
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    juce::PluginDescription instrument;
    instrument.name = "Keys";
    instrument.pluginFormatName = "VST3";
    instrument.fileOrIdentifier = "/plugins/Keys.vst3";
    // This flag sorts the plugin into the instruments list; without it the entry would count among
    // the effects.
    instrument.isInstrument = true;
    shared->getKnownPluginList().addType(instrument);
    EXPECT_EQ(shared->getInstrumentsList().size(), 1);

    shared->clearPluginList();
    EXPECT_TRUE(shared->getInstrumentsList().isEmpty());
    EXPECT_EQ(shared->getEffectsList().size(), 20);
}
