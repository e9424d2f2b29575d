/*
 * Drives the deck view without a window: host position, sample rate and deck speed are set by the
 * test, and pictures are painted into images whose pixels are then examined. Time is stepped by
 * hand too, through the scratcher's timer callback and the view's blank update with a substituted
 * clock. The view alternates between two wave images, and the index that switches between them
 * tells the tests whether a paint composed a new frame or showed the old one. Drops are recorded
 * instead of reaching the library, and the mini views are tested on a deck taken from a whole
 * processor.
 */
#include "support/ScriptedPlayHead.h"
#include "support/UniqueTemporaryFolder.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/sampler/PadsContainer.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using P = Turntable::Param;

// One deck with its manager. The deck pointer comes from the manager, so it is valid only while
// this struct lives.
struct Deck
{
    Deck()
    {
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
    }
    float touch() const { return deck->param(P::touchParam).getParamValue(); }

    TurntableManager manager;
    Turntable* deck = nullptr;
};

// The view with the host's rate, position and the deck's speed chosen by the test, and the library's ways in
// recorded.
struct View : TT_LinearWaveDisplay
{
    View(Turntable* deck, int w, int h) : TT_LinearWaveDisplay(deck) { setSize(w, h); }

    // These overrides replace what the view would ask of the host and the deck. A test changes the
    // fields below between paints, and the next paint sees the new values.
    double hostSampleRate() const override { return rate; }
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const override { return position; }
    float readSpeed() const override { return speed; }
    void scanFolder(const juce::File& folder) override { scanned.push_back(folder); }
    void download(const juce::URL& address) override { downloaded.push_back(address.toString(false)); }

    // Paints the view into an image of its size; returns the picture, the image drawn stays readable.
    juce::Image picture()
    {
        juce::Image image(juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g(image);
        paint(g);
        return image;
    }
    // The index names the image that is next to be drawn into, so the finished one is the other:
    // index 1 means image 0. The reference is to a reused buffer, so a test that paints again must
    // take a copy first.
    const juce::Image& lastDrawn() const { return getWaveImage(getBackImageIndex() ? 0 : 1); }
    // The same into a context that scales the view as a scaled window does.
    juce::Image pictureAt(float scale)
    {
        // The size is rounded as the view's own frame is expected to be: 600 by 100 at 1100/1108
        // is 595.7 by 99.3, so 596 by 99.
        juce::Image image(juce::Image::ARGB, juce::roundToInt((float) getWidth() * scale),
                          juce::roundToInt((float) getHeight() * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        paint(g);
        return image;
    }

    double rate = 44100.0;
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    float speed = 0.0f;
    std::vector<juce::File> scanned;
    std::vector<juce::String> downloaded;
};

// Passing nullopt leaves that field out of the position altogether, which differs from a tempo of
// 0. The denominator is fixed at 4, so a numerator of 4 makes a bar of four quarters.
juce::AudioPlayHead::PositionInfo hostAt(double q, std::optional<int> numerator = 4, std::optional<double> bpm = 120.0)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setPpqPosition(q);
    if (numerator)
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { *numerator, 4 });
    if (bpm)
        info.setBpm(*bpm);
    return info;
}

// The largest difference in red, green or blue; alpha is ignored.
int channelDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}
} // namespace

//==== Scratcher ==========================================================================================
TEST(MouseScratcher, HeldStillSendsZeroAJumpIsSpreadOverSixTicksAndReleaseStopsSending)
{
    Deck d;
    MouseScratcher scratcher(d.deck);
    scratcher.startScratching(0.0f);
    EXPECT_EQ(d.touch(), 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        // A stale value is planted before each tick, so the zero read afterwards must have been
        // sent by that tick.
        d.deck->setMouseScratch(99.0f);
        scratcher.timerCallback();
        EXPECT_EQ(d.deck->getMouseScratch(), 0.0f) << "the record stands under a still finger";
    }

    scratcher.adjustMouseDistance(60.0f);
    for (int i = 0; i < 6; ++i)
    {
        scratcher.timerCallback();
        // The jump of 60 gives 60 / 36, about 1.67, on each of six ticks. The seventh tick below
        // finds nothing left and sends zero again.
        EXPECT_NEAR(d.deck->getMouseScratch(), 60.0f / 36.0f, 1e-4) << "tick " << i;
    }
    scratcher.timerCallback();
    EXPECT_EQ(d.deck->getMouseScratch(), 0.0f);

    scratcher.stopScratching();
    EXPECT_EQ(d.touch(), 0.0f);
    // After release the planted 0.5 has to survive a tick. A scratcher that still sent zeros would
    // hold the record still while nobody touches it.
    d.deck->setMouseScratch(0.5f);
    scratcher.timerCallback();
    EXPECT_EQ(d.deck->getMouseScratch(), 0.5f) << "nothing is sent once released";
}

TEST(MouseScratcher, ViewDragsScratchByRightwardMinusDownwardDistance)
{
    Deck d;
    View view(d.deck, 200, 100);
    struct Case
    {
        juce::Point<float> to;
        float perTick;
    };
    // Screen y grows downwards: right 30 and down 30 cancel; right 30 and up 30 add.
    for (const auto& c : { Case { { 80.0f, 80.0f }, 0.0f }, Case { { 80.0f, 20.0f }, 60.0f / 36.0f },
                           Case { { 14.0f, 50.0f }, -1.0f } })
    {
        view.mouseDown(ToolkitEvents::at(view, { 50.0f, 50.0f }));
        EXPECT_EQ(d.touch(), 1.0f);
        view.mouseDrag(
            ToolkitEvents::at(view, c.to, juce::ModifierKeys::leftButtonModifier, juce::Point<float>(50.0f, 50.0f)));
        // One tick is run by hand, so five sixths of the second case's jump are still unsent at
        // release. The third case expects exactly -1, so a new grab must drop that remainder.
        view.getMouseScratcher().timerCallback();
        EXPECT_NEAR(d.deck->getMouseScratch(), c.perTick, 1e-4) << c.to.toString();
        view.mouseUp(ToolkitEvents::at(view, c.to));
        EXPECT_EQ(d.touch(), 0.0f);
    }
}

//==== Picture ============================================================================================
TEST(DeckViewPaint, WithoutAPlayHeadOnlyTheMessageIsDrawn)
{
    Deck d;
    // The test rests on this: a deck that had a play-head would draw its wave picture instead of
    // the message.
    ASSERT_EQ(d.deck->getPlayHead(), nullptr);
    View view(d.deck, 600, 100);
    const auto image = view.picture();
    const auto deep = view.findColour(StyleSheet::deepBackgroundColorId);
    int orange = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto px = image.getPixelAt(x, y);
            // Only pure orange counts as text. Blended edge pixels of the letters match neither
            // colour, so they are tolerated in rows 30 to 70, while outside that band each pixel
            // must be orange or exact background.
            if (px == juce::Colours::orangered)
            {
                ++orange;
            }
            else if (y < 30 || y > 70)
            {
                ASSERT_EQ(px, deep) << x << "," << y;
            }
        }
    EXPECT_GT(orange, 20);
}

TEST(DeckViewPaint, HostRateZeroKeepsTheBackgroundAndDrawsAFlatEnvelope)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    View view(d.deck, 600, 100);
    view.rate = 0.0;
    view.position = hostAt(0.0);
    // The back image is painted red beforehand. Finding red in the drawn frame shows that the
    // background was not rebuilt at rate 0. The two probes lie away from the middle row and the
    // middle column, where other things are drawn.
    view.getBackImage().clear(view.getBackImage().getBounds(), juce::Colours::red);
    view.picture();
    const auto& drawn = view.lastDrawn();
    EXPECT_EQ(drawn.getPixelAt(150, 20), juce::Colours::red);
    EXPECT_EQ(drawn.getPixelAt(450, 60), juce::Colours::red);
    for (float v : d.deck->getOverview())
        ASSERT_EQ(v, 0.0f);
}

TEST(DeckViewPaint, BarBackgroundLightsEachBarLineButNotTheBorders)
{
    Deck d;
    View view(d.deck, 600, 100);
    struct Case
    {
        const char* name;
        juce::AudioPlayHead::PositionInfo position;
        std::vector<int> edges;
    };
    // At this width a 4/4 bar at 120 bpm takes 100 pixels. At q 2 the host is half a bar further,
    // which moves the lines by 50. Without a signature q 1 already gives that half shift, and with
    // tempo 0 the lines stay where q 0 puts them.
    const std::vector<int> onBars { 100, 200, 300, 400, 500 }, halfway { 50, 150, 250, 350, 450, 550 };
    for (const auto& c : { Case { "q 0", hostAt(0.0), onBars }, Case { "q 2", hostAt(2.0), halfway },
                           Case { "no signature, q 1", hostAt(1.0, std::nullopt), halfway },
                           Case { "tempo 0", hostAt(2.0, 4, 0.0), onBars } })
    {
        view.position = c.position;
        view.buildMetersGraphic();
        const auto& image = view.getBackImage();
        auto brightness = [&](int x) { return image.getPixelAt(x, 50).getBrightness(); };
        std::vector<int> found;
        // An edge is a column brighter than 0.12 right after one darker than 0.1, so a light that
        // fades out to the right is counted once, at its start. The scan begins at 1 because it
        // reads the column before.
        for (int x = 1; x < image.getWidth(); ++x)
            if (brightness(x) > 0.12f && brightness(x - 1) < 0.1f)
                found.push_back(x);
        EXPECT_EQ(found, c.edges) << c.name;
        for (int x : c.edges)
            EXPECT_LT(brightness(x - 2), 0.07f) << c.name << " left of " << x;
        // At q 0 the spacing of 100 would also put a line at column 0, and this is the border that
        // must stay dark.
        EXPECT_LT(brightness(0), 0.07f) << c.name;
    }
}

TEST(DeckViewPaint, SpeedTrailLiesBehindTheMiddleForItsSpeed)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    View view(d.deck, 600, 100);
    view.position = hostAt(0.0);
    view.picture();
    // A real copy is needed: a juce::Image assigned plainly shares its pixels, and later paints
    // draw into the same buffers.
    const auto still = view.lastDrawn().createCopy();
    struct Case
    {
        float speed;
        int from, to; // the tinted columns
    };
    // The trail is 25 pixels long per unit of speed and lies on the side the deck comes from:
    // speed 1 tints 275 to 300, speed -2 tints 300 to 350. With speed 0 both ends are 0, so each
    // column from 200 to 399 falls into the second branch and must equal the still picture.
    for (const auto& c : { Case { 1.0f, 300 - 25, 300 }, Case { -2.0f, 300, 300 + 50 }, Case { 0.0f, 0, 0 } })
    {
        view.speed = c.speed;
        view.picture();
        const auto& drawn = view.lastDrawn();
        for (int x = 200; x < 400; ++x)
        {
            const auto px = drawn.getPixelAt(x, 25), before = still.getPixelAt(x, 25);
            // A few columns around each end are left unchecked, as the trail's edges may be partly
            // tinted.
            if (x >= c.from + 5 && x < c.to - 5)
            {
                EXPECT_NE(px, before) << c.speed << " at " << x;
            }
            else if (x < c.from - 2 || x > c.to + 1)
            {
                EXPECT_EQ(px, before) << c.speed << " at " << x;
            }
        }
    }
}

TEST(DeckViewPaint, HeldSliceCoversOneSliceFromTheMiddle)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    // The deck's shared play-head takes the host's state before the slice is triggered. The two
    // assertions below then make sure that a slice is really held and that it starts at position
    // 0, without which the columns checked later would be wrong.
    d.deck->getSharedPlayHead().updateFromDAW(&head);
    View view(d.deck, 600, 100);
    view.position = hostAt(0.0);
    d.deck->param(P::sliceLengthParam).setParamValue(1.0f);
    d.deck->param(P::sliceTriggerParam).setParamValue(1.0f);
    ASSERT_GT(d.deck->getInsetLength(), 0.0);
    ASSERT_EQ(d.deck->getInsetPosition(), 0.0);
    view.picture();
    const auto held = view.lastDrawn().createCopy();

    d.deck->param(P::sliceTriggerParam).setParamValue(0.0f);
    view.picture();
    const auto& released = view.lastDrawn();
    const auto accent = view.findColour(StyleSheet::accentColorId).withAlpha(0.35f);
    // A slice length of 1 covers 100 pixels here, from 300 to 400. Inside it the held picture must
    // be the released one with the accent at 0.35 laid over it, give or take 2 per channel for
    // rounding. Just outside on both sides, and far away, nothing may differ.
    for (int x : { 301, 350, 398 })
        EXPECT_LE(channelDistance(held.getPixelAt(x, 50), released.getPixelAt(x, 50).overlaidWith(accent)), 2) << x;
    for (int x : { 296, 404, 100 })
        EXPECT_EQ(held.getPixelAt(x, 50), released.getPixelAt(x, 50)) << x;
}

TEST(DeckViewPaint, PictureIsMirroredAboutTheMiddle)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    for (const auto size : { juce::Point<int>(100, 300), juce::Point<int>(300, 100) })
    {
        View view(d.deck, size.x, size.y);
        view.position = hostAt(1.3);
        view.speed = 1.0f;
        const auto image = view.picture();
        const int w = size.x, h = size.y;
        // The two forms mirror differently. A tall view is turned by 180 degrees, so in 100 by 300
        // the pixel 10, 20 matches 89, 279. A wide one is only flipped top to bottom, so in 300 by
        // 100 the pixel 10, 20 matches 10, 79.
        const bool tall = h >= w;
        int worst = 0;
        // One half is enough, since each pixel is compared with its partner in the other. The
        // outer 3 pixels are left out.
        for (int y = 3; y < (tall ? h - 3 : h / 2); ++y)
            for (int x = 3; x < (tall ? w / 2 : w - 3); ++x)
            {
                const auto mirror = tall ? image.getPixelAt(w - 1 - x, h - 1 - y) : image.getPixelAt(x, h - 1 - y);
                worst = juce::jmax(worst, channelDistance(image.getPixelAt(x, y), mirror));
            }
        EXPECT_LE(worst, 13) << size.toString();
    }
}

// In a scaled window (the editor's frame is scaled to the window's width, a display may be at scale 2) the
// picture is drawn in the window's pixels and copied, not resampled; the envelope keeps a point per pixel of
// the view, so it shows the same loudness at any scale.
TEST(DeckViewPaint, AScaledContextGetsThePictureInItsOwnPixelsCopiedUnchanged)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    for (const float scale : { 1100.0f / 1108.0f, 2.0f, 1.0f })
    {
        View view(d.deck, 600, 100);
        view.position = hostAt(1.3);
        view.speed = 1.0f;
        const auto shown = view.pictureAt(scale);
        const auto& frame = view.getFrameImage();
        EXPECT_EQ(frame.getWidth(), juce::roundToInt(600.0f * scale)) << scale;
        EXPECT_EQ(frame.getHeight(), juce::roundToInt(100.0f * scale)) << scale;
        EXPECT_EQ(view.lastDrawn().getWidth(), frame.getWidth()) << scale;
        // The overview keeps the view's logical width of 600 even where the frame is 596 or 1200
        // pixels wide.
        EXPECT_EQ(d.deck->getOverview().size(), 600) << scale;
        int differing = 0;
        // The sizes above are expected, not asserted, so the loops stop at the smaller one and
        // stay inside both images if a size is wrong.
        for (int y = 0; y < juce::jmin(shown.getHeight(), frame.getHeight()); ++y)
            for (int x = 0; x < juce::jmin(shown.getWidth(), frame.getWidth()); ++x)
                differing += shown.getPixelAt(x, y) != frame.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << scale;
    }
}

// The view is opaque, so its parents do not paint behind it: every pixel it covers must be its own, at any
// scale the window gives it and with or without a play-head.
TEST(DeckViewPaint, IsOpaqueAndCoversEveryPixelAtAnyScale)
{
    Deck d;
    ScriptedPlayHead head;
    const auto stale = juce::Colour(0xffff00ff);
    for (const bool withHead : { true, false })
    {
        d.deck->setPlayHead(withHead ? &head : nullptr);
        for (const float scale : { 1100.0f / 1108.0f, 1.0f, 1.37f, 2.0f })
        {
            View view(d.deck, 601, 97);
            ASSERT_TRUE(view.isOpaque());
            view.position = hostAt(1.3);
            juce::Image image(juce::Image::ARGB, (int) std::ceil(601.0f * scale), (int) std::ceil(97.0f * scale),
                              false);
            // The target is filled with a colour that the view does not use, so a pixel still
            // showing it was never painted.
            image.clear(image.getBounds(), stale);
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale));
                view.paint(g);
            }
            // The view's last physical row and column may be shared with a neighbour at a fractional scale.
            const int w = (int) std::floor(601.0f * scale), h = (int) std::floor(97.0f * scale);
            int left = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    left += image.getPixelAt(x, y) == stale ? 1 : 0;
            EXPECT_EQ(left, 0) << "scale " << scale << (withHead ? ", playing" : ", no play-head");
        }
    }
    d.deck->setPlayHead(nullptr);
}

// A repaint that reaches a still deck from elsewhere (a neighbour's, or the frame's) shows the frame it
// composed before; what the deck shows moving, or its colours changing, composes a new one.
TEST(DeckViewFrames, ARepaintWithNothingNewComposesNothing)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    View view(d.deck, 600, 100);
    view.position = hostAt(1.0);
    const auto first = view.picture();
    // Composing flips this index, so an equal value after a single paint means that the old frame
    // was shown. Two composed frames would flip it back, which is why each check spans exactly one
    // paint.
    const bool composed = view.getBackImageIndex();
    const auto again = view.picture();
    EXPECT_EQ(view.getBackImageIndex(), composed) << "nothing changed: no frame composed";
    int differing = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            differing += first.getPixelAt(x, y) != again.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    // The changes add up, since none is undone. Each case therefore reads the index afresh and is
    // judged against the frame left by the one before.
    for (const auto& c :
         { Case { "the host moves", [&] { view.position = hostAt(1.5); } },
           Case { "the deck turns", [&] { view.speed = 1.0f; } },
           Case { "the palette changes", [&] { view.setColour(StyleSheet::raisedColorId, juce::Colours::orange); } },
           Case { "the size changes", [&] { view.setSize(500, 100); } } })
    {
        const bool before = view.getBackImageIndex();
        c.change();
        view.picture();
        EXPECT_NE(view.getBackImageIndex(), before) << c.name;
    }
}

// A pad of the samplers' view repaints at its own pace: the deck under it shows the frame it composed, even
// while the deck moves; its own repaint, or a look that changed, composes anew.
TEST(DeckViewFrames, ARepaintForAChildOnlyShowsTheComposedFrame)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    View view(d.deck, 600, 100);
    view.position = hostAt(1.0);
    // The clip region is how the view can tell whose repaint this is: an area inside the pads'
    // view stands for a child's repaint, a larger one for its own.
    const auto paintWithin = [&view](juce::Rectangle<int> area) {
        juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        view.paint(g);
    };
    view.picture();
    const auto pads = view.getDeckViews().getBounds();
    // The cases below rely on the pads' view being shown, as a hidden child would not repaint.
    ASSERT_TRUE(view.getDeckViews().isVisible());

    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        std::function<void()> change;
        bool composes;
    };
    // The order matters. The first two cases change the position and the speed without composing,
    // so the third composes with no change of its own: it catches up with those two. The areas
    // were computed at width 600 and stay the same when the last case resizes the view.
    for (const auto& c :
         { Case { "a pad, the host moved", pads.reduced(20, 4), [&] { view.position = hostAt(1.5); }, false },
           Case { "the whole pads' view, the deck turns", pads, [&] { view.speed = 1.0f; }, false },
           Case { "the deck itself, after those", view.getLocalBounds(), [] {}, true },
           Case { "past the pads' view", pads.expanded(10), [&] { view.position = hostAt(2.5); }, true },
           Case { "a pad, the palette changed", pads.reduced(20, 4),
                  [&] { view.setColour(StyleSheet::raisedColorId, juce::Colours::orange); }, true },
           Case { "a pad, the size changed", pads.reduced(20, 4), [&] { view.setSize(580, 100); }, true } })
    {
        const bool before = view.getBackImageIndex();
        c.change();
        paintWithin(c.area);
        EXPECT_EQ(view.getBackImageIndex() != before, c.composes) << c.name;
    }
}

// A stopped deck with the host standing still is one frame; the host's bar line and the deck's speed each
// ask for frames while they move.
TEST(DeckViewFrames, AStillDeckAsksForNoFramesAndMovementDoes)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    View view(d.deck, 600, 100);
    view.position = hostAt(1.0);
    double now = 7000.0;
    // The clock is shared by all such components, so the previous one is kept and put back at the
    // end. The lambda reads now by reference, so advancing the variable advances the clock.
    const auto previous = SyncRepaintComponent::setClock([&now] { return now; });
    const auto framesIn = [&](int blanks, const std::function<void(int)>& step) {
        int frames = 0;
        for (int i = 0; i < blanks; ++i)
        {
            step(i);
            // 0.026 s is just over the 0.025 s of a 40 Hz cap, so the cap itself never suppresses
            // a frame and the counts reflect the view's own decision.
            now += 0.026; // a blank a little further apart than the 40 Hz cap
            const auto before = view.getFrameRequests();
            view.vb_update(now);
            if (view.getFrameRequests() != before)
            {
                ++frames;
                // A request is answered with a paint, as a window would do, so that the view has
                // shown its current state before the next blank.
                view.picture();
            }
        }
        return frames;
    };
    const auto nothing = [](int) {};

    // The one frame is the first, as nothing had been shown yet; the other 19 blanks find nothing
    // new.
    EXPECT_EQ(framesIn(20, nothing), 1);
    EXPECT_TRUE(view.isStill());
    // The host moves a sixteenth of a bar each blank: the bar lines move with it.
    EXPECT_EQ(framesIn(20, [&](int i) { view.position = hostAt(1.0 + 0.25 * (i + 1)); }), 20);
    EXPECT_EQ(framesIn(20, nothing), 0);
    view.speed = 1.0f;
    // A constant speed gives a trail of constant length, so one frame shows it and the picture is
    // still again.
    EXPECT_EQ(framesIn(20, nothing), 1) << "the trail appears";
    SyncRepaintComponent::setClock(previous);
}

//==== Drops ==============================================================================================
TEST(DeckViewDrops, OneFolderIsScannedWebTextDownloadsAndLocalKindsDoNothing)
{
    Deck d;
    ScriptedPlayHead head;
    d.deck->setPlayHead(&head);
    View view(d.deck, 300, 100);
    const UniqueTemporaryFolder scratch("deck-drop");
    const auto& folder = scratch.getFile();
    ASSERT_NE(folder, juce::File());
    const auto file = folder.getChildFile("a.wav");
    ASSERT_TRUE(file.create());

    // None of these three may scan: two paths at once, even of the same folder, then a file that
    // exists, then a path that is not absolute.
    view.filesDropped({ folder.getFullPathName(), folder.getFullPathName() }, 0, 0);
    view.filesDropped({ file.getFullPathName() }, 0, 0);
    view.filesDropped({ "relative/path" }, 0, 0);
    EXPECT_TRUE(view.scanned.empty());
    view.filesDropped({ folder.getFullPathName() }, 0, 0);
    ASSERT_EQ(view.scanned.size(), 1u);
    EXPECT_EQ(view.scanned[0], folder);

    // Builds a drag that carries only its description, with no source component, so the view has
    // nothing but the text to decide by.
    auto source = [](const juce::String& text) { return juce::DragAndDropTarget::SourceDetails(text, nullptr, {}); };
    const juce::String web = "https://example.com/loop.wav";
    view.itemDragEnter(source(web));
    EXPECT_TRUE(view.isHoveringDrag());
    // The left edge turns goldenrod while a drag hovers. The same pixel is read again after the
    // drop to see that the highlight is gone.
    EXPECT_EQ(view.picture().getPixelAt(0, 50), juce::Colours::goldenrod);
    view.itemDropped(source(web));
    EXPECT_FALSE(view.isHoveringDrag());
    EXPECT_EQ(view.downloaded, std::vector<juce::String> { web });
    EXPECT_NE(view.picture().getPixelAt(0, 50), juce::Colours::goldenrod);

    // These are accepted as drags, yet dropping them must leave both counts at 1. That includes
    // the folder's path, which is scanned when dropped as a file but not when it arrives as drag
    // text.
    for (const auto& accepted : juce::StringArray { "File Tree", "track", folder.getFullPathName() })
    {
        EXPECT_TRUE(view.isInterestedInDragSource(source(accepted))) << accepted;
        view.itemDropped(source(accepted));
    }
    EXPECT_EQ(view.downloaded.size(), 1u);
    EXPECT_TRUE(view.scanned.size() == 1u);
    EXPECT_FALSE(view.isInterestedInDragSource(source("hello")));
    view.itemDragEnter(source("hello"));
    EXPECT_FALSE(view.isHoveringDrag());
}

//==== Mini views =========================================================================================
TEST(DeckViewMiniViews, PadsOpenAfterConstructionAndOneViewAtATime)
{
    // The processor is declared before the view, so it is destroyed after it and the deck stays
    // valid for the view's whole life.
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* deck = dynamic_cast<VantorelProcessor&>(*processor).getTurntableManager().getTurntable(0);
    View view(deck, 1100, 185);
    auto& mini = view.getDeckViews();
    ASSERT_EQ(mini.getNumViews(), 3);
    // Returns the indices of the visible views. Each call also checks that a button is lit exactly
    // when its view is shown, so the two cannot drift apart unnoticed at any step.
    auto open = [&] {
        std::vector<int> shown;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(mini.getButton(i)->getToggleState(), mini.getView(i)->isVisible()) << i;
            if (mini.getView(i)->isVisible())
                shown.push_back(i);
        }
        return shown;
    };
    EXPECT_TRUE(open().empty()) << "the first click waits for its message";
    // The initial click is delivered as a message, so the first view opens only once the message
    // loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(open(), std::vector<int> { 0 });
    EXPECT_NE(dynamic_cast<PadsContainer*>(mini.getView(0)), nullptr);

    // Calling onClick directly skips the mouse and takes effect at once. Another button replaces
    // the open view, while the button of the open view closes it and leaves none.
    mini.getButton(1)->onClick();
    EXPECT_EQ(open(), std::vector<int> { 1 });
    mini.getButton(1)->onClick();
    EXPECT_TRUE(open().empty());
    mini.getButton(2)->onClick();
    EXPECT_EQ(open(), std::vector<int> { 2 });

    EXPECT_EQ(mini.getBounds(), juce::Rectangle<int>(4, 96, 266, 84));
    // A third of the height of 84 gives square buttons of 28, stacked at 0, 28 and 56. The views
    // share the space to their right with a margin of 4: they start at 32 and are 266 - 28 - 8 =
    // 230 wide and 76 high.
    const int s = mini.getHeight() / 3;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mini.getButton(i)->getBounds(), juce::Rectangle<int>(0, i * s, s, s));
        EXPECT_EQ(mini.getView(i)->getBounds(), juce::Rectangle<int>(s + 4, 4, 266 - s - 8, 84 - 8));
    }
    auto* pads = dynamic_cast<PadsContainer*>(mini.getView(0));
    EXPECT_EQ(pads->getBounds(), juce::Rectangle<int>(32, 4, 230, 76));
    ASSERT_GT(pads->getNumPads(), 0);
    EXPECT_EQ(pads->getPad(0)->getWidth(), 44);
    EXPECT_FALSE(view.getTopMiniView().isVisible());
    EXPECT_EQ(view.getTooltip(), "Turntables \nControllable with vinyl, midi, or mouse");
}
