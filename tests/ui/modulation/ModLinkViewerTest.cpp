// The link viewer's two forms: rows, layout, the add menus and their results, depth edits and closing.
#include "framework/plugin/TestPlugin.h"
#include "support/ProcessorFixture.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/ModLinking.h"
#include "ui/modulation/ModSlider.h"
#include "ui/toolkit/QV_Slider.h"

#include <gtest/gtest.h>

namespace
{
// Makes ModLinking see a fixed set of modifier keys while the object lives, so that a test can act
// as if shift were held without a keyboard. The flags are captured by value in the query.
struct ScopedModifiers
{
    explicit ScopedModifiers(int flags)
    {
        ModLinking::setModifierQuery([flags] { return flags; });
    }
    ~ScopedModifiers() { ModLinking::setModifierQuery(nullptr); }
};

// A copy of the fields the tests compare, which stays valid after a temporary menu is gone.
struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
};

// Lists the items in menu order, so an index in the result is a position in the menu. Submenus are
// not entered.
std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });
    return items;
}

// Gives each test a fresh plug-in and a modifier query that reports no keys, so that a key held on
// the machine cannot change a result.
struct LinkViewer : ::testing::Test
{
    // Runs while the plug-in still exists, and takes the links off both kinds of source before it
    // is destroyed.
    void TearDown() override
    {
        for (int i = 0; i < plugin.getNumModSources(); ++i)
            plugin.getModSource(i)->clearLinks();
        for (int i = 0; i < plugin.getNumMetaMods(); ++i)
            plugin.getMetaMod(i)->clearLinks();
    }
    MidiParam* param(int i) { return plugin.getMidiParam(i); }
    // The parameter's own tally of links, compared in the tests with the sources' link lists to
    // show that the two agree.
    int count(int i) { return param(i)->getParam()->linkCount; }

    TestPlugin plugin { 3 };
    const ScopedModifiers plain { 0 };
};
} // namespace

// The meta source is linked first and still comes second, so the columns follow the order of the
// sources and not that of linking.
TEST_F(LinkViewer, ParamCentricShowsOneColumnPerSourceInListOrder)
{
    auto lfo = plugin.addMod(AutoMod::LFO);
    auto meta = plugin.addMetaMod();
    meta->addLink(param(0), 0.5f);
    lfo->addLink(param(0), 0.3f);
    plugin.addMod(AutoMod::NONE)->addLink(param(0), 0.9f); // a blank source is never a row

    ModLinkViewer viewer(&plugin, param(0));
    ASSERT_EQ(viewer.getNumDepthSliders(), 2);
    EXPECT_EQ(viewer.getDepthSlider(0)->getSource(), lfo.get());
    EXPECT_EQ(viewer.getDepthSlider(1)->getSource(), meta.get());
    // Sliders show the depth times 100: 0.3 reads as 30. The tolerance allows for the float
    // depth's rounding.
    EXPECT_NEAR(viewer.getDepthSlider(0)->getValue(), 30.0, 1e-4);
    EXPECT_NEAR(viewer.getDepthSlider(1)->getValue(), 50.0, 1e-4);
    EXPECT_GE(viewer.getWidth(), 114);
    EXPECT_GE(viewer.getHeight(), 156);
    EXPECT_EQ(viewer.getDepthSlider(1)->getX(), 38);
    EXPECT_TRUE(viewer.getIcon(1)->isVisible());
    EXPECT_EQ(viewer.getTitle().getText(), "MODS");

    // A parameter without links still gets a viewer of fixed size, with the add button in its
    // centre.
    ModLinkViewer empty(&plugin, param(1));
    EXPECT_EQ(empty.getNumDepthSliders(), 0);
    EXPECT_EQ(empty.getBounds().getWidth(), 80);
    EXPECT_EQ(empty.getHeight(), 156);
    EXPECT_EQ(empty.getAddButton().getBounds().getCentre(), empty.getLocalBounds().getCentre());
}

// Menu ids count the listed items from 1. The blank source is left out, and so is the audio source
// while the parameter's audioRateFlag is off, so id 1 means the LFO although it was added third.
TEST_F(LinkViewer, AddSourceMenuListsWhatCanLinkAndItsResultsFollowTheLinkRule)
{
    plugin.addMod(AutoMod::NONE);
    auto audio = plugin.addMod(AutoMod::AUDIO);
    auto lfo = plugin.addMod(AutoMod::LFO);
    auto meta = plugin.addMetaMod();
    param(0)->getParam()->audioRateFlag = false;

    ModLinkViewer viewer(&plugin, param(0));
    auto items = itemsOf(viewer.buildAddModMenu());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].text, lfo->getName());
    EXPECT_EQ(items[1].id, 2);
    EXPECT_FALSE(items[0].ticked);

    // The item after the skipped audio source links the source listed under it.
    viewer.addModMenuResult(1);
    ASSERT_EQ(lfo->getNumLinks(), 1);
    EXPECT_EQ(audio->getNumLinks(), 0);
    EXPECT_EQ(count(0), 1);

    // Moves the depth off 0.5, so that the next pick can be seen to set it back to 0.5 on the
    // existing link.
    lfo->setLinkDepth(0, 0.2f);
    EXPECT_TRUE(itemsOf(viewer.buildAddModMenu())[0].ticked);
    viewer.addModMenuResult(1);
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, 0.5f);
    {
        // With shift reported, picking the linked source removes its link, and the parameter's
        // count falls back to 0.
        const ScopedModifiers shift(juce::ModifierKeys::shiftModifier);
        viewer.buildAddModMenu();
        viewer.addModMenuResult(1);
    }
    EXPECT_EQ(lfo->getNumLinks(), 0);
    EXPECT_EQ(count(0), 0);
    viewer.addModMenuResult(0); // dismissed
    // An id beyond the listed items must change nothing, just like the 0 of a dismissed menu.
    viewer.addModMenuResult(7);
    EXPECT_EQ(meta->getNumLinks(), 0);

    // The flag lets the audio source in beside the LFO and the meta source; the blank one is still
    // left out.
    param(0)->getParam()->audioRateFlag = true;
    EXPECT_EQ(itemsOf(viewer.buildAddModMenu()).size(), 3u);
}

// A depth of 0 is a value like any other and keeps the link. If the link was removed behind the
// open viewer, the next edit of its slider makes it again.
TEST_F(LinkViewer, DepthSlidersEditTheirLinkAndBringBackOneRemovedMeanwhile)
{
    auto lfo = plugin.addMod(AutoMod::LFO);
    lfo->addLink(param(0), 0.3f);
    ModLinkViewer viewer(&plugin, param(0));
    auto& slider = *viewer.getDepthSlider(0);

    // The synchronous notification runs the slider's callbacks before setValue() returns, so the
    // link can be checked on the next line.
    slider.setValue(0.0, juce::sendNotificationSync);
    ASSERT_EQ(lfo->getNumLinks(), 1);
    EXPECT_EQ(lfo->getLink(0).depth, 0.0f);
    EXPECT_EQ(count(0), 1);

    lfo->removeLink(0);
    // -40 becomes a new link of depth -0.4, and the count is 1 again, not 2.
    slider.setValue(-40.0, juce::sendNotificationSync);
    ASSERT_EQ(lfo->getNumLinks(), 1);
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, -0.4f);
    EXPECT_EQ(count(0), 1);
}

// Rows keep to their parameter while the indexes in the source's link list shift under them.
TEST_F(LinkViewer, ModCentricRowsFindTheirLinkByParameter)
{
    auto lfo = plugin.addMod(AutoMod::LFO);
    lfo->addLink(param(0), 0.3f);
    lfo->addLink(param(1), 0.6f);
    lfo->addLink(param(2), 0.9f);
    ModLinkViewer viewer(&plugin, lfo);
    ASSERT_EQ(viewer.getNumDepthSliders(), 3);
    EXPECT_EQ(viewer.getParamSlider(1)->getMidiParam(), param(1));
    EXPECT_EQ(viewer.getWidth(), 6 * 28 + 58);
    EXPECT_EQ(viewer.getDepthSlider(1)->getBounds().getX(), 10 + 42 + 14);

    // The first link goes elsewhere; the second row still edits its own parameter's link.
    lfo->removeLink(0);
    // With the first link gone, the list holds param 1 at index 0 and param 2 at index 1. Row 1
    // must therefore write to index 0; going by its row number would change param 2's 0.9.
    viewer.getDepthSlider(1)->setValue(10.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, 0.1f);
    EXPECT_FLOAT_EQ(lfo->getLink(1).depth, 0.9f);

    // The first row's link is gone: it is made again, and nothing else moves.
    viewer.getDepthSlider(0)->setValue(20.0, juce::sendNotificationSync);
    // The new link goes to the end, so the list now runs param 1, param 2, param 0, and row 0
    // belongs to index 2.
    ASSERT_EQ(lfo->getNumLinks(), 3);
    EXPECT_EQ(lfo->getLink(2).param.get(), param(0));
    EXPECT_FLOAT_EQ(lfo->getLink(2).depth, 0.2f);
    EXPECT_FLOAT_EQ(lfo->getLink(1).depth, 0.9f);
    EXPECT_EQ(count(0), 1);
}

// Just the parameter whose audioRateFlag is set is offered to an audio source, so id 1 stands for
// param 1 and not for the first parameter.
TEST_F(LinkViewer, AddParameterMenuSkipsWhatAnAudioSourceCannotDrive)
{
    auto audio = plugin.addMod(AutoMod::AUDIO);
    param(1)->getParam()->audioRateFlag = true;
    ModLinkViewer viewer(&plugin, audio);
    const auto items = itemsOf(viewer.buildAddParamMenu());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, param(1)->getName(256));
    viewer.addParamMenuResult(1);
    ASSERT_EQ(audio->getNumLinks(), 1);
    EXPECT_EQ(audio->getLink(0).param.get(), param(1));
    // The tick comes from a menu built anew after the link was made.
    EXPECT_TRUE(itemsOf(viewer.buildAddParamMenu())[0].ticked);
}

// Calls the timer and focus callbacks directly, so the idle count does not depend on real time;
// the fade that follows does run on pumped messages.
TEST_F(LinkViewer, ClosesAfterMoreThanThirtyIdleTicksWithAFadeOrAtOnceOnFocusLoss)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    // The pointer's last known place is far from the viewer.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition({ 5.0f, 5.0f });
    // The viewer deletes itself, so the test holds it weakly and takes a null reference as the
    // sign that it has gone.
    juce::WeakReference<ModLinkViewer> viewer(
        ModLinkViewer::openFor(&plugin, *param(0), { 600, 400 }, juce::Justification::centredTop));
    ASSERT_NE(viewer.get(), nullptr);
    EXPECT_EQ(viewer->getScreenBounds().getCentreX(), 600);
    EXPECT_EQ(viewer->getScreenY(), 400);

    // 31 ticks leave it open and the 32nd starts the closing. No messages are pumped in between,
    // so the viewer's own timer cannot add ticks.
    for (int i = 0; i < 31; ++i)
        viewer->timerCallback();
    EXPECT_FALSE(viewer->isClosing());
    viewer->timerCallback();
    EXPECT_TRUE(viewer->isClosing());
    ProcessorFixture::pumpMessages(300);
    // Still there 300 ms into the fade, which shows that closing by idling does not delete it at
    // once.
    ASSERT_NE(viewer.get(), nullptr);
    // Polls in steps of 50 ms and gives up after about 5 s, so a viewer that stays fails the test
    // instead of hanging it.
    for (int waited = 0; viewer.get() != nullptr && waited < 5000; waited += 50)
        ProcessorFixture::pumpMessages(50);
    EXPECT_EQ(viewer.get(), nullptr);

    juce::WeakReference<ModLinkViewer> focused(
        ModLinkViewer::openFor(&plugin, *param(0), { 600, 400 }, juce::Justification::centredTop));
    ASSERT_NE(focused.get(), nullptr);
    focused->focusGained(juce::Component::focusChangedByMouseClick);
    // Deletes the viewer within the call: no messages are pumped before the check, and the object
    // may be reached just through the weak reference from here on.
    focused->focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(focused.get(), nullptr);
}
