/*
 * Calls vb_update by hand with invented times and tells from getLastRepaintTime whether a repaint
 * was asked for, so most of these tests need neither a window nor real waiting. They cover the cap
 * on the repaint rate, the skipping of frames whose signature has not changed, and the flags that
 * stop painting. The clock is set for SyncRepaintComponent as a whole and MySharedData is shared,
 * so a test that changes either must leave it fit for the next one. The last test uses a desktop
 * window and real blanks instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "ui/toolkit/SyncRepaintComponent.h"
#include "ui/toolkit/SyncRepaintProxy.h"

namespace
{
// Drives vertical blanks on a fake clock and counts the repaints they ask for.
struct FakeBlanks
{
    // The clock reads now through this object's address, so the object must stay in place until
    // the destructor hands back the earlier clock.
    FakeBlanks() : previous(SyncRepaintComponent::setClock([this] { return now; })) {}
    ~FakeBlanks() { SyncRepaintComponent::setClock(previous); }

    // A blank counts as a repaint when the last repaint time differs after the update. At 60 Hz
    // for one second there are 60 blanks, from 1000.0 to about 1000.983. Each call starts again at
    // 1000.0, so a second run on the same view takes the time back.
    template <typename Update, typename LastRepaint>
    std::vector<double> run(double rateHz, double seconds, Update update, LastRepaint last)
    {
        std::vector<double> repaints;
        const auto blanks = (int) (rateHz * seconds);
        for (int i = 0; i < blanks; ++i)
        {
            // Worked out from the index rather than summed, so rounding errors do not build up.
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
    // Repaints fall on blanks and must be at least 25 ms apart. At 60 Hz one blank is 16.7 ms, too
    // soon, and two are 33.3 ms, which gives 30 a second. At 144 Hz three blanks are 20.8 ms and
    // four are 27.8 ms, which gives 36.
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
            // The gap times the rate is the number of blanks between two repaints, so this also
            // catches an uneven rhythm with the right total.
            EXPECT_NEAR((repaints[i] - repaints[i - 1]) * c.rate, c.everyNth, 1e-6);
        }
    }
}

namespace
{
// A view whose picture is one value, drawn at a chosen number of frames per change.
struct DescribedView : SyncRepaintComponent
{
    explicit DescribedView(int frames) { setFramesPerChange(frames); }
    void describeFrame(FrameSignature& frame) override { frame.addQuantised(value); }
    double value = 0.0;
};

// The component is its own target. juce::Component has to stay the first base, so that it is
// constructed before its address goes to the proxy.
struct DescribedTarget : juce::Component, SyncRepaintProxy
{
    DescribedTarget() : SyncRepaintProxy(this) {}
    void describeFrame(FrameSignature& frame) override { frame.addQuantised(value); }
    double value = 0.0;
};
} // namespace

TEST(SyncRepaint, AViewThatDescribesItsFrameIsRepaintedOnlyWhileItChanges)
{
    // Blanks at 60 Hz on one clock that runs on from call to call.
    FakeBlanks blanks;
    // Carried on across both views and the proxy's target. FakeBlanks::run would go back to 1000.0
    // on each call, and a quiet stretch could then come from the clock instead of the unchanged
    // picture.
    int blank = 0;
    const auto run = [&](int count, auto update, auto last) {
        size_t repaints = 0;
        for (int i = 0; i < count; ++i, ++blank)
        {
            blanks.now = 1000.0 + blank / 60.0;
            const auto before = last();
            update(blanks.now);
            repaints += last() != before ? 1 : 0;
        }
        return repaints;
    };

    for (const int framesPerChange : { 1, 2 })
    {
        SCOPED_TRACE(framesPerChange);
        DescribedView view(framesPerChange);
        const auto frames = [&](int count) {
            return run(
                count, [&](double t) { view.vb_update(t); }, [&] { return view.getLastRepaintTime(); });
        };
        EXPECT_EQ(frames(60), (size_t) framesPerChange) << "the first frame, then nothing";
        EXPECT_TRUE(view.isStill());

        // Less than an eighth of a pixel is not seen; more is, once.
        view.value = 0.05;
        EXPECT_EQ(frames(60), 0u);
        // In eighths, 0.2 lies 1.6 steps from the 0.0 last drawn, where 0.05 lay only 0.4 of a
        // step away.
        view.value = 0.2;
        EXPECT_EQ(frames(60), (size_t) framesPerChange);

        // A value that moves on every blank is drawn at the capped rate.
        size_t moving = 0;
        for (int i = 0; i < 60; ++i)
        {
            // A whole pixel is eight steps, so the signature differs on each blank. The cap still
            // lets through only every second one, whether a change is worth one frame or two.
            view.value += 1.0;
            moving += frames(1);
        }
        EXPECT_EQ(moving, 30u);
    }

    // The proxy's target likewise.
    DescribedTarget target;
    const auto proxyFrames = [&] {
        return run(
            60, [&](double t) { target.vb_update(t); }, [&] { return target.getLastRepaintTime(); });
    };
    EXPECT_EQ(proxyFrames(), 1u);
    EXPECT_EQ(proxyFrames(), 0u);
    target.value = 3.0;
    EXPECT_EQ(proxyFrames(), 1u);
}

TEST(SyncRepaint, FrameSignaturesTellWhatTheEyeCanTell)
{
    // The fold adds the values from left to right, so the order of the arguments is the order in
    // the signature.
    const auto of = [](auto... values) {
        FrameSignature s;
        (s.add(values), ...);
        return s.getValue();
    };
    EXPECT_EQ(of(1.0f, 2), of(1.0f, 2));
    EXPECT_NE(of(1.0f, 2), of(2, 1.0f)) << "order counts";
    EXPECT_EQ(of(std::nanf("1")), of(std::nanf("2"))) << "every NaN is one value";
    // The two zeros compare equal as numbers, yet their signatures must differ.
    EXPECT_NE(of(0.0f), of(-0.0f));

    const auto at = [](double v, double steps) { return FrameSignature().addQuantised(v, steps).getValue(); };
    // With eight steps to the unit, 10.01 is 80.08 and 10.04 is 80.32, the same step, while 10.2
    // below is 81.6 against 80 for 10.0.
    EXPECT_EQ(at(10.01, 8.0), at(10.04, 8.0));
    EXPECT_NE(at(10.0, 8.0), at(10.2, 8.0));
    EXPECT_NE(at(INFINITY, 8.0), at(1.0e30, 8.0)) << "out of range values are kept apart";

    FrameSignature unknown;
    unknown.changesEveryFrame();
    EXPECT_TRUE(unknown.isAlwaysNew());
}

TEST(SyncRepaint, ADisabledViewStillMarksTheBlankSeenButIsNotRepainted)
{
    juce::SharedResourcePointer<MySharedData> shared;
    // The flag is shared and may still be set from earlier blanks, so it is cleared before the
    // updates that should set it.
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
    // Cleared before the next check, which would otherwise find no repaints because of this flag
    // and say nothing about the disabled target. Other users of the shared data would keep seeing
    // it too.
    shared->noGraphPainting = false;

    target.setEnabled(false);
    EXPECT_EQ(proxyRepaints(), 0u);
}

TEST(SyncRepaint, EdgeFadeSwitchesTheEffectAndLeavesTheViewTranslucent)
{
    SyncRepaintComponent view;
    // Made opaque first, so that the next check shows the fade taking opacity away. Switching the
    // fade off removes the effect but does not bring opacity back.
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
    // The blanks are delivered while messages are pumped, so without this the flag would stay
    // false.
    ProcessorFixture::pumpMessages(1000);

    EXPECT_TRUE(shared->vBlankSeen.load());
    EXPECT_GT(view.getLastRepaintTime(), 0.0);
    view.removeFromDesktop();
}
