/*
 * Tests AP_Layout, the frame around a plugin's content: its rows and toolbar, the main menu,
 * preset stepping, learnt keys, the state display and the light drawn on top. frameAround() builds
 * a layout for the fixture's plugin; the tests then click its buttons or call menuCallback() and
 * timerCallback() themselves, so the steps run in a known order. paintOf() renders a component at
 * a chosen scale for pixel comparisons, while counters in the layout tell whether a cached image
 * was built anew. Checks that need windows or focus are left out without a display.
 */
#include "EditorFixture.h"

#include "support/ProcessorFixture.h"
#include "support/ReviewImages.h"
#include "turntable/VantorelProcessor.h"
#include "ui/account/AccountUI.h"
#include "ui/browser/PresetSavePanel.h"
#include "ui/editor/ColorShifter.h"
#include "ui/editor/PresetQuickLaunch.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/modulation/ModRow.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/toolkit/QV_Button.h"

namespace
{
using R = juce::Rectangle<int>;

// The image starts transparent and is sized in physical pixels, so a frame 308 wide gives 616 at
// scale 2. The transform passes that scale on to the component, and the frame's light and grain
// depend on it.
juce::Image paintOf(juce::Component& c, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(c.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(c.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, false);
    return image;
}

// Compares the three colour channels and leaves alpha out. The channels are promoted to int before
// the subtraction, so a negative difference comes out right.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Array<int> menuIds(const juce::PopupMenu& menu)
{
    juce::Array<int> ids;
    // The true makes the iterator enter submenus too; entries with id 0, such as separators, are
    // left out.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID != 0)
            ids.add(it.getItem().itemID);
    return ids;
}

// The pointer leads into the menu passed in, so that menu has to live on unchanged while the
// pointer is used. Null if no entry has the id.
const juce::PopupMenu::Item* findItem(const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}
} // namespace

class EditorFrame : public EditorTest
{
protected:
    AP_Layout& frameAround(int w, int h)
    {
        content = new Content(w, h);
        layout = std::make_unique<AP_Layout>(content, &plugin);
        return *layout;
    }

    Content* content = nullptr;
    std::unique_ptr<AP_Layout> layout;
};

TEST_F(EditorFrame, SizesItselfToTheContentAndToTheRowsItShows)
{
    auto& frame = frameAround(200, 100);
    // The content's 200 by 100 is raised to 300 by 200. With 4 at either side, 25 above and 4
    // below, the frame is 308 by 229.
    EXPECT_EQ(frame.getDefaultContentSize(), juce::Point<float>(300.0f, 200.0f));
    EXPECT_EQ(content->getBounds(), R(4, 25, 300, 200)) << "stretched to the least size";
    EXPECT_EQ(frame.getBounds(), R(0, 0, 308, 229));

    click(frame.getFavoritesButton());
    EXPECT_TRUE(frame.getQuickLaunch().isVisible());
    EXPECT_EQ(frame.getQuickLaunch().getBounds(), R(4, 25, 300, 35));
    EXPECT_EQ(content->getY(), 62);
    // The row is 35 high with a gap of 2 below it, so the content moves from 25 to 62 and the
    // frame grows by 37.
    EXPECT_EQ(frame.getHeight(), 229 + 37);

    click(frame.getAutomationButton());
    EXPECT_TRUE(frame.getModRow().isVisible());
    EXPECT_EQ(frame.getModRow().getBounds(), R(4, 62 + 200 + 4 + 2, 300, 150));
    // The bar starts 2 below the former bottom edge, 62 + 200 + 4 = 266, and ends at 268 + 150 =
    // 418, which is the new height.
    EXPECT_EQ(frame.getHeight(), 229 + 37 + 152);

    click(frame.getFavoritesButton());
    click(frame.getAutomationButton());
    EXPECT_EQ(frame.getBounds(), R(0, 0, 308, 229));
    EXPECT_FALSE(frame.getModRow().isVisible());

    // Hiding the preset controls leaves the state buttons and the menu.
    frame.setToolbarVisible(false);
    EXPECT_FALSE(frame.getPresetsCombo().isVisible());
    EXPECT_FALSE(frame.getFavoritesButton().isVisible());
    EXPECT_TRUE(frame.getMenuButton().isVisible());
    EXPECT_TRUE(frame.getEnabledButton().isVisible());
}

TEST_F(EditorFrame, PlacesTheToolbarAroundAContentOfTheMainScreensSize)
{
    VantorelProcessor processor;
    AP_Layout frame(new Content(1100, 370), &processor);
    frame.showAudioLevels(true, true);
    frame.showAudioLevels(true, true); // each meter once
    ASSERT_EQ(frame.getWidth(), 1108);
    ASSERT_EQ(frame.extraItems.size(), 2);

    EXPECT_EQ(frame.getLiveButton().getRight(), 46);
    EXPECT_EQ(frame.getAutomationButton().getX(), 62);
    EXPECT_EQ(frame.getAutomationButton().getRight(), 83);
    EXPECT_EQ(frame.getInMeter()->getX(), 91);
    EXPECT_EQ(frame.getOutMeter()->getX(), 98);
    EXPECT_EQ(frame.getInMeter()->getAudioNode(), &processor.getInputNode());
    EXPECT_EQ(frame.getOutMeter()->getAudioNode(), &processor.getOutputNode());

    // The combo is centred: (1108 - 100) / 2 = 504. The previous button sits 21 to its left and
    // the next one begins at its right edge, 604. With buttons 21 wide, gaps of 4 and 8 set off
    // the groups at 629 and 700, and the menu button keeps 4 from the right: 1108 - 4 - 21.
    const std::pair<juce::Component*, int> xs[] = {
        { &frame.getPresetsCombo(), 504 },    { &frame.getPrevButton(), 483 },  { &frame.getNextButton(), 604 },
        { &frame.getBrowseButton(), 629 },    { &frame.getSaveButton(), 650 },  { &frame.getRefreshButton(), 671 },
        { &frame.getFavoritesButton(), 700 }, { &frame.getMenuButton(), 1083 },
    };
    for (const auto& [c, x] : xs)
    {
        EXPECT_EQ(c->getX(), x) << c->getName();
        EXPECT_EQ(c->getY(), 2) << c->getName();
        EXPECT_EQ(c->getHeight(), 21) << c->getName();
    }
    EXPECT_EQ(frame.getPresetsCombo().getWidth(), 100);
}

TEST_F(EditorFrame, TheMainMenuFollowsTheWrapperAndTheAdministrator)
{
    auto& frame = frameAround(300, 200);
    using W = juce::AudioProcessor;
    // Entry 2 appears where no host wraps the plugin, in the stand-alone and undefined cases, and
    // entries 6 to 13 appear for the administrator. The conditions are independent: the last case
    // meets both and lists both groups.
    const struct
    {
        W::WrapperType type;
        bool admin;
        juce::Array<int> ids;
    } cases[] = {
        { W::wrapperType_VST3, false, { 1, 3, 4 } },
        { W::wrapperType_VST3, true, { 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13 } },
        { W::wrapperType_Standalone, false, { 1, 2, 3, 4 } },
        { W::wrapperType_Undefined, false, { 1, 2, 3, 4 } },
        { W::wrapperType_Undefined, true, { 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13 } },
    };
    for (const auto& c : cases)
    {
        setAdmin(c.admin);
        frame.setWrapperType(c.type);
        EXPECT_EQ(menuIds(frame.buildMainMenu()), c.ids) << c.type << " admin " << c.admin;
    }

    // The admin entries tick with the shared flags.
    setAdmin(true);
    // Set by hand so that the first menu has one flag on and the other off; the two callbacks then
    // flip them.
    shared->noGraphPainting = true;
    auto menu = frame.buildMainMenu();
    EXPECT_TRUE(findItem(menu, 12)->isTicked);
    EXPECT_FALSE(findItem(menu, 13)->isTicked);
    frame.menuCallback(12);
    frame.menuCallback(13);
    // Built again because an entry's tick is fixed when the menu is built. Pointers found in the
    // earlier menu are no longer valid after this assignment.
    menu = frame.buildMainMenu();
    EXPECT_FALSE(findItem(menu, 12)->isTicked);
    EXPECT_TRUE(findItem(menu, 13)->isTicked);
    EXPECT_EQ(findItem(menu, 12)->colour, juce::Colours::orange);
}

TEST_F(EditorFrame, NoAudioProcessingSilencesTheMastersNextBlock)
{
    plugin.setAsMasterProcessor(true);
    ProcessorFixture host(plugin);
    ASSERT_TRUE(host.prepare(44100.0, 256));
    auto& frame = frameAround(300, 200);
    const auto fillOnes = [](juce::AudioBuffer<float>& b, int) {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(b.getWritePointer(ch), 1.0f, b.getNumSamples());
    };
    float loud = 0.0f;
    // Forty blocks of 256 samples are about 232 ms at 44.1 kHz. The callback overwrites loud for
    // each block, so it ends as the level of the last one; more than 0.5 there shows that the
    // later silence comes from the menu item.
    host.processBlocks(40, fillOnes, [&loud](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
        loud = b.getMagnitude(0, b.getNumSamples());
    });
    ASSERT_GT(loud, 0.5f);

    frame.menuCallback(AP_Layout::noAudioProcessingItem);
    // One block is processed and has to be exactly silent, so a gradual fade would fail here.
    host.processBlocks(1, fillOnes, [&loud](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
        loud = b.getMagnitude(0, b.getNumSamples());
    });
    EXPECT_EQ(loud, 0.0f);
}

TEST_F(EditorFrame, MenuItemsOpenTheBarTheColourShifterAndTheDebugView)
{
    VantorelProcessor processor;
    AP_Layout frame(new Content(1100, 370), &processor);
    const int w = frame.getWidth();
    // With the content ending at 25 + 370 = 395, the bar starts at 401.
    const int barTop = frame.getContent()->getBottom() + 4 + 2;

    frame.menuCallback(0); // dismissed
    frame.menuCallback(-1);
    EXPECT_FALSE(frame.getModRow().isVisible());
    EXPECT_FALSE(shared->debugMode);

    frame.menuCallback(AP_Layout::modsItem);
    EXPECT_TRUE(frame.getAutomationButton().getToggleState());
    EXPECT_EQ(frame.getModRow().getBounds(), R(4, barTop, w - 8, 150));

    // Keyboard focus needs a window on the desktop. Without a display the rest of the test still
    // runs and leaves the focus and panel checks out.
    if (PeerMouse::hasDisplay())
        frame.addToDesktop(0);
    frame.setVisible(true);
    frame.menuCallback(AP_Layout::colorsItem);
    ColorShifter* shifter = nullptr;
    for (auto* child : frame.getChildren())
        if (auto* s = dynamic_cast<ColorShifter*>(child))
            shifter = s;
    ASSERT_NE(shifter, nullptr);
    EXPECT_EQ(shifter->getBounds(), R(w / 2 - 75, 0, 150, 150));
    EXPECT_TRUE(shifter->isVisible());
    if (PeerMouse::hasDisplay())
    {
        EXPECT_TRUE(shifter->hasKeyboardFocus(true));
    }
    delete shifter;

    ASSERT_FALSE(shared->debugMode);
    frame.menuCallback(AP_Layout::showDebugItem);
    EXPECT_TRUE(shared->debugMode);
    EXPECT_TRUE(frame.getDebugButton().isVisible());
    EXPECT_EQ(frame.getDebugButton().getBounds(), R(w - 40, 30, 35, 21));
    if (PeerMouse::hasDisplay())
    {
        EXPECT_EQ(openPanelTitles(), juce::StringArray("DEBUG"));
        EXPECT_NE(openPanelContent("DEBUG"), nullptr);
    }
    frame.menuCallback(AP_Layout::showDebugItem);
    EXPECT_FALSE(shared->debugMode);
    Screen::closeAll(); // the debug view reads the processor's deck
}

TEST_F(EditorFrame, AudioSettingsOpenOnlyOutsideAHost)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& frame = frameAround(300, 200);
    frame.setWrapperType(juce::AudioProcessor::wrapperType_VST3);
    // Called directly and not through the menu, which has no such entry inside a host, to show
    // that the method itself refuses as well.
    frame.launchAudioSettings();
    EXPECT_TRUE(openPanelTitles().isEmpty());

    frame.setWrapperType(juce::AudioProcessor::wrapperType_Standalone);
    frame.menuCallback(AP_Layout::audioSettingsItem);
    EXPECT_EQ(openPanelTitles(), juce::StringArray("Audio & Midi"));
}

TEST_F(EditorFrame, PresetControlsStepThePresetsAndOpenTheirPanels)
{
    for (auto name : { "Alpha", "Beta", "Gamma" })
        plugin.addPreset(writePreset(userPluginFolder(), "User", name));
    auto& frame = frameAround(300, 200);
    plugin.loadPreset("Beta", false);
    ASSERT_TRUE(waitForStateLoad(plugin));

    click(frame.getNextButton());
    EXPECT_EQ(plugin.getCurrentPresetName(), "Gamma");
    ASSERT_TRUE(waitForStateLoad(plugin));
    // Two steps back without a wait in between: Gamma, Beta, Alpha. The second step has to start
    // from the preset the first one chose, even if its state is still loading.
    click(frame.getPrevButton());
    click(frame.getPrevButton());
    EXPECT_EQ(plugin.getCurrentPresetName(), "Alpha");
    ASSERT_TRUE(waitForStateLoad(plugin));

    if (! PeerMouse::hasDisplay())
        return;
    click(frame.getSaveButton());
    click(frame.getBrowseButton());
    frame.menuCallback(AP_Layout::accountItem);
    EXPECT_EQ(openPanelTitles(), juce::StringArray({ "Save Preset", "Test Plugin Presets", "My Account" }));
    auto* savePanel = dynamic_cast<PresetSavePanel*>(openPanelContent("Save Preset"));
    ASSERT_NE(savePanel, nullptr);
    EXPECT_EQ(savePanel->getPlugin(), &plugin);
    auto* account = dynamic_cast<AccountUI*>(openPanelContent("My Account"));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->getPlugin(), &plugin);
}

TEST_F(EditorFrame, OnlyReleasesOfLearntKeysReachTheParameters)
{
    TestPlugin keyed(3);
    auto* param = keyed.getMidiParam(0);
    const juce::KeyPress key('q');
    param->enableKeyLearn(true);
    // With learning on, the press maps the key to the parameter, as getMappedKey() confirms below.
    // Learning goes off again before the frame handles a key.
    ASSERT_TRUE(param->handleKeyPress(key, true));
    param->enableKeyLearn(false);
    ASSERT_EQ(param->getMappedKey(), key);

    auto* c = new Content(300, 200);
    AP_Layout frame(c, &keyed);
    param->setParamValue(1.0f);
    // The argument false reports a release. The q key is not held down, so the parameter falls
    // from 1 to 0, while the return value is left to the content.
    EXPECT_FALSE(frame.keyStateChanged(false)) << "the content's answer";
    EXPECT_EQ(param->getParamValue(), 0.0f);

    if (! PeerMouse::hasDisplay())
        return;
    // Typing into a text field drives no parameter.
    juce::TextEditor field;
    field.setBounds(0, 0, 100, 20);
    field.addToDesktop(0);
    field.setVisible(true);
    field.grabKeyboardFocus();
    pump(30);
    // The focus must really be in the field: it is what sets the next call apart from the one
    // above, which took the parameter to 0.
    ASSERT_TRUE(field.hasKeyboardFocus(false));
    param->setParamValue(1.0f);
    EXPECT_FALSE(frame.keyStateChanged(false));
    EXPECT_EQ(param->getParamValue(), 1.0f);
}

TEST_F(EditorFrame, TheFrameStateFollowsLiveEnabledAndRecording)
{
    auto& frame = frameAround(300, 200);
    EXPECT_EQ(frame.getFrameState(), 0);
    plugin.getEnabledParam().setParamValue(0.0f);
    // The tick is called by hand. State 0 is normal, 1 is disabled and 3 is recording; Live with
    // Enabled off alternates between 2 and 1.
    frame.timerCallback();
    EXPECT_EQ(frame.getFrameState(), 1);
    plugin.getLiveParam().setParamValue(1.0f);
    juce::Array<int> states;
    for (int i = 0; i < 4; ++i)
    {
        frame.timerCallback();
        states.add(frame.getFrameState());
    }
    EXPECT_EQ(states, juce::Array<int>({ 2, 1, 2, 1 })) << "repainted on every tick";

    // Both parameters are put back first, so that state 3 comes from recording alone.
    plugin.getLiveParam().setParamValue(0.0f);
    plugin.getEnabledParam().setParamValue(1.0f);
    plugin.setRecordMods(true);
    frame.timerCallback();
    EXPECT_EQ(frame.getFrameState(), 3);
    plugin.setRecordMods(false);
    frame.timerCallback();
    EXPECT_EQ(frame.getFrameState(), 0);
}

TEST_F(EditorFrame, TheOverlayVeilsAndRingsTheStateButtons)
{
    auto& frame = frameAround(300, 200);
    // The toolbar point lies in the gap between Live, which ends at 46, and the automation button
    // at 62. leftEdge is in the frame's left margin, rightOfLive is 2 past Live's edge, and below
    // is inside the content. The tolerance of 6 used with them leaves room for the light and the
    // grain.
    const juce::Point<int> toolbar { 54, 12 }, below { 150, 120 }, leftEdge { 2, 12 }, rightOfLive { 48, 12 };

    const auto normal = paintOf(frame);
    const auto bg = frame.findColour(StyleSheet::backgroundColorId);
    const auto deep = frame.findColour(StyleSheet::deepBackgroundColorId);
    EXPECT_TRUE(near(normal.getPixelAt(below.x, below.y), bg, 6));
    EXPECT_TRUE(near(normal.getPixelAt(leftEdge.x, leftEdge.y), bg, 6)) << "no ring";

    plugin.getLiveParam().setParamValue(1.0f);
    plugin.getEnabledParam().setParamValue(0.0f);
    // No timerCallback() comes between the new values and this picture, so painting has to follow
    // Live and Enabled without waiting for a tick.
    const auto live = paintOf(frame);
    EXPECT_TRUE(near(live.getPixelAt(below.x, below.y), bg.overlaidWith(deep.withAlpha(0.33f)), 6));
    EXPECT_TRUE(near(live.getPixelAt(toolbar.x, toolbar.y), bg, 6)) << "the toolbar is not veiled";
    for (auto p : { leftEdge, rightOfLive })
        EXPECT_FALSE(near(live.getPixelAt(p.x, p.y), bg, 30)) << p.toString();
    EXPECT_GT(live.getPixelAt(leftEdge.x, leftEdge.y).getBlue(), live.getPixelAt(leftEdge.x, leftEdge.y).getRed())
        << "ringed in Live's light blue";

    plugin.getLiveParam().setParamValue(0.0f);
    const auto disabled = paintOf(frame);
    EXPECT_FALSE(near(disabled.getPixelAt(leftEdge.x, leftEdge.y), bg, 30)) << "Enabled is ringed";
    EXPECT_TRUE(near(disabled.getPixelAt(rightOfLive.x, rightOfLive.y), bg, 6)) << "Live is not";
}

TEST_F(EditorFrame, TheLightIsRenderedOnlyWhenTheWindowMovesOrResizes)
{
    auto& frame = frameAround(300, 200);
    for (int i = 0; i < 10; ++i)
        paintOf(frame);
    EXPECT_EQ(frame.getOverlayRenders(), 1);
    EXPECT_EQ(frame.getOverlayImage().getWidth(), 154) << "half the frame's width";

    frame.setTopLeftPosition(40, 30); // the frame is its own top-level window here
    // The move and one tick lead to a single new render over two paints; a further tick without a
    // move leads to none.
    frame.timerCallback();
    paintOf(frame);
    paintOf(frame);
    EXPECT_EQ(frame.getOverlayRenders(), 2);
    frame.timerCallback();
    paintOf(frame);
    EXPECT_EQ(frame.getOverlayRenders(), 2);

    paintOf(frame, 2.0f);
    EXPECT_EQ(frame.getOverlayRenders(), 3) << "a quarter of the size on a dense display";
    EXPECT_EQ(frame.getOverlayImage().getWidth(), 77);

    // In its window, every re-scale draws it anew.
    settingsOf("Test Plugin").removeAllProperties(nullptr);
    AP_Editor editor(new Content(300, 200), &plugin);
    for (int i = 0; i < 10; ++i)
        paintOf(editor);
    const int before = editor.layout.getOverlayRenders();
    EXPECT_EQ(before, 1);
    editor.setSize(616, editor.getHeight());
    paintOf(editor);
    paintOf(editor);
    EXPECT_EQ(editor.layout.getOverlayRenders(), before + 1);
}

// The light and the grain come from one image at the frame's size in physical pixels, built once for a
// size and a scale: it draws what scaling the light image over the frame and tiling the grain would, and a
// repaint of a small region copies that region alone.
TEST_F(EditorFrame, TheLightAndGrainAreOneCachedImageDrawnOnlyWhereTheFrameRepaints)
{
    ASSERT_TRUE(shared->getGreyNoise().isValid());
    auto& frame = frameAround(300, 200);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        const auto cached = paintOf(frame, scale);
        const int builds = frame.getFrameOverlayBuilds();
        paintOf(frame, scale);
        EXPECT_EQ(frame.getFrameOverlayBuilds(), builds) << "built once for a size and scale";
        EXPECT_EQ(frame.getFrameOverlay().getWidth(), juce::roundToInt(308.0f * scale));

        // Over the frame's background, the overlay as the frame draws it and the direct way: the light image
        // scaled over the frame, the grain tiled over that.
        const auto overBackground = [&](bool direct) {
            juce::Image image(juce::Image::ARGB, cached.getWidth(), cached.getHeight(), true);
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(scale));
            frame.paint(g);
            if (! direct)
            {
                frame.paintOverChildren(g);
                return image;
            }
            g.drawImage(frame.getOverlayImage(), frame.getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
            // The grain is half as strong at scale 2 as at scale 1, and the direct drawing has to
            // use the same strengths as the frame for the comparison to hold.
            g.setTiledImageFill(shared->getGreyNoise(), 0, 0, scale >= 2.0f ? 0.002f : 0.004f);
            g.fillRect(frame.getLocalBounds());
            return image;
        };
        const auto drawn = overBackground(false), direct = overBackground(true);
        int worst = 0;
        // Steps of 3 in both directions look at about one pixel in nine. The largest difference
        // found in a colour channel may be 2 out of 255.
        for (int y = 0; y < cached.getHeight(); y += 3)
            for (int x = 0; x < cached.getWidth(); x += 3)
            {
                const auto a = drawn.getPixelAt(x, y), b = direct.getPixelAt(x, y);
                worst = juce::jmax(worst, std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                   std::abs(a.getBlue() - b.getBlue()));
            }
        EXPECT_LE(worst, 2) << "the same to the eye";
    }

    // A repaint of a small region draws there what a whole repaint draws, and nothing elsewhere, at whole and
    // fractional scales (the region's edge pixels at a fractional one are shared with its neighbours).
    const juce::Rectangle<int> region(100, 100, 20, 10);
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE(scale);
        paintOf(frame, scale);
        const auto overlayOf = [&frame, scale](juce::Rectangle<int> clip) {
            // Rounded up so that a partial last row has a place: at 1.5 the frame is 462 by 343.5
            // pixels, which needs 344 rows.
            juce::Image image(juce::Image::ARGB, (int) std::ceil((float) frame.getWidth() * scale),
                              (int) std::ceil((float) frame.getHeight() * scale), true);
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(scale));
            // Set after the transform, so the clip is given in the frame's own units. The image
            // starts transparent, so alpha above zero afterwards marks a pixel the overlay drew.
            g.reduceClipRegion(clip);
            frame.paintOverChildren(g);
            return image;
        };
        const auto whole = overlayOf(frame.getLocalBounds()), part = overlayOf(region);
        // At 1.5 the region covers 30 by 15 pixels from 150, 150. Shrunk by 1 to 28 by 13 it must
        // match the whole repaint exactly, and outside the grown 32 by 17 nothing may be drawn;
        // the border between the two is not checked.
        const auto inside = (region.toFloat() * scale).getSmallestIntegerContainer().reduced(1);
        // Hides the helper function near() for the rest of this loop body.
        const auto near = (region.toFloat() * scale).getSmallestIntegerContainer().expanded(1);
        int differing = 0, outside = 0;
        for (int y = 0; y < part.getHeight(); ++y)
            for (int x = 0; x < part.getWidth(); ++x)
            {
                if (inside.contains(x, y))
                    differing += part.getPixelAt(x, y) != whole.getPixelAt(x, y) ? 1 : 0;
                else if (! near.contains(x, y))
                    outside += part.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(EditorFrame, GrainIsDrawnAtLowPixelScalesOnly)
{
    ASSERT_TRUE(shared->getGreyNoise().isValid());
    auto& frame = frameAround(300, 200);
    paintOf(frame, 1.0f);
    EXPECT_EQ(frame.getPixelScale(), 1.0f);
    // The count rises to 1 at scale 1 and stays there after the paint at scale 3, where the grain
    // is left out.
    EXPECT_EQ(frame.getGrainPaints(), 1);
    paintOf(frame, 3.0f);
    EXPECT_EQ(frame.getPixelScale(), 3.0f);
    EXPECT_EQ(frame.getGrainPaints(), 1);
}

TEST_F(EditorFrame, ReviewImagesOfTheFrame)
{
    // Writes pictures for a person to look at. No pixel is checked, so a change in looks does not
    // fail here.
    auto& frame = frameAround(300, 200);
    ReviewImages::write(paintOf(frame), "EditorFrame_Dummy");
    click(frame.getFavoritesButton());
    click(frame.getAutomationButton());
    ReviewImages::write(paintOf(frame), "EditorFrame_DummyWithFavouritesAndBar");
    plugin.getLiveParam().setParamValue(1.0f);
    plugin.getEnabledParam().setParamValue(0.0f);
    ReviewImages::write(paintOf(frame), "EditorFrame_DummyLiveAndDisabled");
    plugin.getLiveParam().setParamValue(0.0f);
    ReviewImages::write(paintOf(frame), "EditorFrame_DummyDisabled");

    VantorelProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ReviewImages::write(paintOf(*editor), "EditorFrame_MainScreen");
    auto& mainFrame = dynamic_cast<AP_Editor&>(*editor).layout;
    mainFrame.setModBarVisible(true);
    click(mainFrame.getFavoritesButton());
    ReviewImages::write(paintOf(*editor), "EditorFrame_MainScreenWithFavouritesAndBar");

    if (! PeerMouse::hasDisplay())
        return;
    // The main menu, open under its button.
    setAdmin(true);
    editor->addToDesktop(0);
    editor->setVisible(true);
    pump(50);
    click(mainFrame.getMenuButton());
    pump(200);
    auto& desktop = juce::Desktop::getInstance();
    // Finds the open menu among the desktop's components as one that is showing, is not the editor
    // and is less than 400 wide. A second match would be written under the same name.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != editor.get() && c->isShowing() && c->getWidth() < 400)
            ReviewImages::write(c->createComponentSnapshot(c->getLocalBounds()), "EditorFrame_MainMenu");
    // The menu is closed, and given 50 ms of messages to finish, before the editor it was opened
    // from is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    pump(50);
}
