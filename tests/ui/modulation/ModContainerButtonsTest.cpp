// A container's header buttons: what hovering shows, "clearButton", "IO" and "pin".
#include "ui/modulation/BlankModUI.h"
#include "ui/modulation/ModStripFixture.h"

#include <limits>

namespace
{
struct Shown
{
    bool io, link, showLinks, pin, clear;
};

Shown shownOf(ModRow::ModContainer& c)
{
    return { c.getIOButton().isVisible(), c.getLinkButton().isVisible(), c.getShowLinksButton().isVisible(),
             c.getPinButton().isVisible(), c.getClearButton().isVisible() };
}

juce::Image paintOf(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds(), false); }

// The pixels of a collapsed container's trace. The fill is a vertical gradient, so anything else on a row
// below the header is the trace, and it must lie between h/2 - 6 and h - 14.
int tracedPixels(ModRow::ModContainer& c)
{
    const auto image = paintOf(c);
    const int h = c.getHeight();
    const auto differs = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
                   + std::abs(a.getBlue() - b.getBlue())
               > 24;
    };
    int traced = 0;
    for (int y = 20; y < h - 4; ++y)
        for (int x = 8; x < c.getWidth() - 8; ++x)
            if (differs(image.getPixelAt(x, y), image.getPixelAt(3, y)))
            {
                EXPECT_GE(y, h / 2 - 7);
                EXPECT_LE(y, h - 13);
                ++traced;
            }
    return traced;
}
} // namespace

using ModContainerButtons = ModStripFixture;

TEST_F(ModContainerButtons, HoverShowsTheButtonsThatFitTheSourceAndTheyFadeWhenThePointerLeaves)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the fixed blank source's header never starts its fade once the pointer leaves:
    // an open fault, seen only there so far.
    GTEST_SKIP() << "open fault: the header fade does not start under AddressSanitizer";
#endif
    struct Case
    {
        const char* what;
        AutoMod::MOD_TYPE kind;
        bool enabled, fixed;
        Shown expected;
    };
    const Case cases[] = {
        { "blank", AutoMod::NONE, true, false, { true, false, false, false, true } },
        { "active lfo", AutoMod::LFO, true, false, { true, true, true, true, false } },
        { "lfo switched off", AutoMod::LFO, false, false, { true, false, false, false, true } },
        { "fixed blank", AutoMod::NONE, true, true, { true, false, false, false, false } },
    };
    auto& row = openStrip();
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.what);
        plugin->setMod(0, tc.kind);
        settle(150);
        auto* c = row.getContainer(0);
        c->getSource()->enabled = tc.enabled;
        c->getSource()->isLocked = tc.fixed;
        moveTo(*c, { 120, 100 });
        const auto shown = shownOf(*c);
        EXPECT_EQ(shown.io, tc.expected.io);
        EXPECT_EQ(shown.link, tc.expected.link);
        EXPECT_EQ(shown.showLinks, tc.expected.showLinks);
        EXPECT_EQ(shown.pin, tc.expected.pin);
        EXPECT_EQ(shown.clear, tc.expected.clear);
        EXPECT_FALSE(shown.link && shown.clear);
        EXPECT_EQ(c->getIOButton().getAlpha(), 1.0f);

        // The fade runs on the message thread's clock: pumped in short steps, a loaded machine only makes it
        // take longer, and it passes through the values in between. Each button fades on its own animation,
        // so one can end a tick before the other.
        moveTo(row.getAddButton());
        bool seenHalfWay = false;
        const auto fading = [c] { return c->getIOButton().getAlpha() > 0.0f || c->getPinButton().getAlpha() > 0.0f; };
        for (int step = 0; step < 300 && fading(); ++step)
        {
            ProcessorFixture::pumpMessages(10);
            const auto alpha = c->getIOButton().getAlpha();
            seenHalfWay = seenHalfWay || (alpha > 0.0f && alpha < 1.0f);
        }
        EXPECT_TRUE(seenHalfWay);
        EXPECT_EQ(c->getIOButton().getAlpha(), 0.0f);
        EXPECT_EQ(c->getPinButton().getAlpha(), 0.0f);
        c->getSource()->isLocked = false;
    }
}

TEST_F(ModContainerButtons, ACollapsedContainerShowsNoButtonsOnHover)
{
    plugin->setMod(0, AutoMod::LFO);
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    click(c->getPinButton());
    settle();
    ASSERT_FALSE(c->isExpanded());
    moveTo(*c, { 50, 100 });
    const auto shown = shownOf(*c);
    EXPECT_FALSE(shown.io || shown.link || shown.showLinks || shown.pin || shown.clear);
}

TEST_F(ModContainerButtons, ClearRemovesABlankSourceAndEmptiesATypedOneDroppingItsFocus)
{
    auto& row = openStrip();
    click(row.getAddButton());
    settle();
    ASSERT_EQ(row.getNumContainers(), 2);

    // A blank source goes.
    auto* blank = plugin->getModSource(1);
    auto* second = row.getContainer(1);
    row.getViewport().setViewPosition(row.getContent().getWidth(), 0); // its header's right end in view
    moveTo(*second);
    EXPECT_TRUE(second->getClearButton().isVisible());
    click(second->getClearButton());
    settle();
    EXPECT_EQ(plugin->getNumModSources(), 1);
    EXPECT_EQ(row.getNumContainers(), 1);
    EXPECT_NE(plugin->getModSource(0), blank);

    // A typed source becomes blank in place and loses the focus it had.
    plugin->setMod(0, AutoMod::LFO);
    settle(150);
    auto* c = row.getContainer(0);
    c->getSource()->enabled = false; // an inactive source offers the button
    click(*c, { 120, 5 });
    ASSERT_EQ(shared->getFocusedMod(), plugin->getModSource(0));
    moveTo(*c);
    ASSERT_TRUE(c->getClearButton().isVisible());
    EXPECT_TRUE(c->getClearButton().getToggleState());
    click(c->getClearButton());
    EXPECT_EQ(plugin->getModSource(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(shared->getFocusedMod(), nullptr);
    EXPECT_NE(dynamic_cast<BlankModUI*>(c->getEditor()), nullptr);

    // The only source, blank, stays as it is.
    settle(150);
    click(row.getContainer(0)->getClearButton());
    settle();
    EXPECT_EQ(plugin->getNumModSources(), 1);
    EXPECT_EQ(row.getNumContainers(), 1);
    EXPECT_EQ(plugin->getModSource(0)->getType(), AutoMod::NONE);
}

TEST_F(ModContainerButtons, AFixedSourceIgnoresClear)
{
    plugin->setMod(0, AutoMod::LFO);
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    c->getSource()->enabled = false;
    c->getSource()->isLocked = true;
    moveTo(*c);
    EXPECT_FALSE(c->getClearButton().isVisible());
    c->getClearButton().triggerClick();
    settle(150);
    EXPECT_EQ(plugin->getModSource(0)->getType(), AutoMod::LFO);
    c->getSource()->isLocked = false;
}

TEST_F(ModContainerButtons, SwitchingOffDimsTheFillStopsTheTraceAndOffersClear)
{
    plugin->setMod(0, AutoMod::LFO);
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    click(*c, { 120, 5 }); // the click on "IO" focuses it as well
    settle();
    const auto on = paintOf(*c);
    moveTo(*c);
    click(c->getIOButton());
    settle(150);
    EXPECT_FALSE(c->getSource()->enabled);
    EXPECT_FALSE(c->isActive());

    // A pixel of the fill, clear of the header and the editor.
    const auto off = paintOf(*c);
    const auto before = on.getPixelAt(2, 60), after = off.getPixelAt(2, 60);
    EXPECT_NEAR(after.getSaturation(), before.getSaturation() * 0.6f, 0.03f);
    EXPECT_NEAR(after.getBrightness(), before.getBrightness() * 0.6f, 0.03f);

    moveTo(*c);
    EXPECT_TRUE(c->getClearButton().isVisible());
    EXPECT_FALSE(c->getLinkButton().isVisible());
    EXPECT_FALSE(c->getPinButton().isVisible());
}

TEST_F(ModContainerButtons, UnpinningCollapsesToATraceAndDropsTheFocusWithoutABroadcast)
{
    plugin->setMod(0, AutoMod::LFO);
    auto& row = openStrip();
    auto* c = row.getContainer(0);

    // Unfocused: 100 px wide, with a trace in the source's colour in the lower half.
    moveTo(*c);
    c->getPinButton().triggerClick();
    settle();
    ASSERT_EQ(c->getWidth(), 100);
    const int h = c->getHeight();
    const auto trace = ModRow::ModContainer::buildTrace({ 0.5f, -0.25f, 1.0f }, c->getWidth(), h);
    EXPECT_FLOAT_EQ(trace.getBounds().getY(), static_cast<float>(h / 2 - 6));
    EXPECT_FLOAT_EQ(trace.getBounds().getBottom(), static_cast<float>(h - 14));
    EXPECT_GT(tracedPixels(*c), 0);

    // Switched off, it draws no trace.
    c->getSource()->enabled = false;
    EXPECT_EQ(tracedPixels(*c), 0);
    c->getSource()->enabled = true;

    // Focused: unpinning drops the focus quietly.
    c->getPinButton().triggerClick();
    settle();
    shared->setFocusedMod(c->getSource());
    settle(100);
    BroadcastCount broadcasts(*shared);
    c->getPinButton().triggerClick();
    settle(50);
    EXPECT_EQ(shared->getFocusedMod(), nullptr);
    settle();
    EXPECT_EQ(broadcasts.count, 0);
    EXPECT_EQ(c->getWidth(), 100);
}

TEST_F(ModContainerButtons, AFlatOrBrokenHistoryStillGivesATrace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto flat = ModRow::ModContainer::buildTrace({ 0.0f, 0.0f, 0.0f, 0.0f }, 100, 200);
    EXPECT_FLOAT_EQ(flat.getBounds().getHeight(), 200.0f / 2 - 8);
    const auto broken = ModRow::ModContainer::buildTrace({ nan, 1.0f, std::numeric_limits<float>::infinity() }, 100,
                                                         200);
    EXPECT_TRUE(broken.getBounds().isFinite());
    EXPECT_FLOAT_EQ(broken.getBounds().getWidth(), 92.0f);
}
