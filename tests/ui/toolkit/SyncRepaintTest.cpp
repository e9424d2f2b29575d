#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "ui/toolkit/SyncRepaintComponent.h"
#include "ui/toolkit/SyncRepaintProxy.h"

namespace
{
// Drives vertical blanks on a fake clock and counts the repaints they ask for.
struct FakeBlanks
{
    FakeBlanks() : previous(SyncRepaintComponent::setClock([this] { return now; })) {}
    ~FakeBlanks() { SyncRepaintComponent::setClock(previous); }

    template <typename Update, typename LastRepaint>
    std::vector<double> run(double rateHz, double seconds, Update update, LastRepaint last)
    {
        std::vector<double> repaints;
        const auto blanks = (int) (rateHz * seconds);
        for (int i = 0; i < blanks; ++i)
        {
            now = 1000.0 + i / rateHz;
            const auto before = last();
            update(now);
            if (last() != before)
                repaints.push_back(now);
        }
        return repaints;
    }

    double now = 1000.0;
    SyncRepaintComponent::Clock previous;
};
} // namespace

TEST(SyncRepaint, VerticalBlanksRepaintAtMostFortyTimesASecond)
{
    struct Case
    {
        double rate;
        size_t perSecond;
        int everyNth;
    };
    for (const auto& c : { Case { 60.0, 30, 2 }, Case { 144.0, 36, 4 } })
    {
        SCOPED_TRACE(c.rate);
        FakeBlanks blanks;
        SyncRepaintComponent view;
        const auto repaints = blanks.run(
            c.rate, 1.0, [&](double t) { view.vb_update(t); }, [&] { return view.getLastRepaintTime(); });
        EXPECT_EQ(repaints.size(), c.perSecond);
        for (size_t i = 1; i < repaints.size(); ++i)
        {
            EXPECT_GE(repaints[i] - repaints[i - 1], 0.025 - 1e-9);
            EXPECT_NEAR((repaints[i] - repaints[i - 1]) * c.rate, c.everyNth, 1e-6);
        }
    }
}

TEST(SyncRepaint, ADisabledViewStillMarksTheBlankSeenButIsNotRepainted)
{
    juce::SharedResourcePointer<MySharedData> shared;
    shared->vBlankSeen = false;
    FakeBlanks blanks;
    SyncRepaintComponent view;
    view.setEnabled(false);
    const auto repaints = blanks.run(
        60.0, 1.0, [&](double t) { view.vb_update(t); }, [&] { return view.getLastRepaintTime(); });
    EXPECT_TRUE(repaints.empty());
    EXPECT_TRUE(shared->vBlankSeen.load());
}

TEST(SyncRepaint, NoGraphPaintingStopsOnlyTheProxy)
{
    juce::SharedResourcePointer<MySharedData> shared;
    FakeBlanks blanks;
    juce::Component target;
    SyncRepaintProxy proxy(&target);
    SyncRepaintComponent view;

    const auto proxyRepaints = [&] {
        return blanks
            .run(
                60.0, 1.0, [&](double t) { proxy.vb_update(t); }, [&] { return proxy.getLastRepaintTime(); })
            .size();
    };
    EXPECT_EQ(proxyRepaints(), 30u);

    shared->noGraphPainting = true;
    EXPECT_EQ(proxyRepaints(), 0u);
    EXPECT_EQ(blanks
                  .run(
                      60.0, 1.0, [&](double t) { view.vb_update(t); }, [&] { return view.getLastRepaintTime(); })
                  .size(),
              30u);
    shared->noGraphPainting = false;

    target.setEnabled(false);
    EXPECT_EQ(proxyRepaints(), 0u);
}

TEST(SyncRepaint, EdgeFadeSwitchesTheEffectAndLeavesTheViewTranslucent)
{
    SyncRepaintComponent view;
    view.setOpaque(true);
    view.setEdgeFadeEnabled(true);
    EXPECT_FALSE(view.isOpaque());
    EXPECT_EQ(view.getComponentEffect(), &view.getEdgeFadeFilter());

    view.setEdgeFadeEnabled(false);
    EXPECT_EQ(view.getComponentEffect(), nullptr);
    EXPECT_FALSE(view.isOpaque());
}

// A real window under Xvfb: its display's vertical blanks arrive through JUCE's attachment.
TEST(SyncRepaint, ADesktopWindowSeesVerticalBlanksWithinASecond)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    juce::SharedResourcePointer<MySharedData> shared;
    shared->vBlankSeen = false;
    SyncRepaintComponent view;
    view.setSize(120, 80);
    view.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    view.setVisible(true);
    ProcessorFixture::pumpMessages(1000);

    EXPECT_TRUE(shared->vBlankSeen.load());
    EXPECT_GT(view.getLastRepaintTime(), 0.0);
    view.removeFromDesktop();
}
