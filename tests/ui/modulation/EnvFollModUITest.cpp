// The envelope follower's editor: its range control and the history graph.
#include "ui/modulation/EnvFollModUI.h"
#include "ui/modulation/ModEditorFixture.h"

#include <cmath>

namespace
{
// Compares channel by channel and ignores alpha, so one channel that is off fails the match even
// if the others agree.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The sum of the three channel differences, from 0 to 765. It ranks pixels by closeness to a
// colour, where near() only answers yes or no.
int distance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
           + std::abs(a.getBlue() - b.getBlue());
}
} // namespace

class EnvFollModUITest : public ModEditorFixture
{
protected:
    // The sample rate is set before the editor opens and before any block runs. A failed assertion
    // here also keeps the test body from running, so the tests can use ui without checking it.
    void SetUp() override
    {
        shared->setInternalSampleRate(44100.0f);
        ui = open<EnvFollModUI>(*source);
        ASSERT_NE(ui, nullptr);
    }

    // Goes through the editor's own link to the source, so it is valid only once SetUp has opened
    // the editor and while the source lives.
    EnvFollMod& env() { return *ui->getSource(); }
    EnvFollModUI::RangeTrigger& range() { return ui->getRangeTrigger(); }

    // Runs one block whose level is constant. The state object is reused, so each call overwrites
    // the level and length of the one before.
    void feed(float level, int numSamples)
    {
        state->inputLevel = level;
        state->numSamples = numSamples;
        env().processAutomation(state);
    }

    // Drags one thumb: pressed just above both thumbs' place the upper one, just below the lower one.
    void dragThumb(bool upper, float toDb)
    {
        const auto& slider = range();
        const float from = static_cast<float>(
            slider.getPositionOfValue(upper ? slider.getMaxValue() : slider.getMinValue()));
        // A target at either end of the scale is aimed 20 px beyond the slider, so that rounding
        // of positions can't leave the thumb just short of 0 or -60 dB.
        const float to = toDb >= 0.0f     ? -20.0f
                         : toDb <= -60.0f ? static_cast<float>(slider.getHeight()) + 20.0f
                                          : static_cast<float>(slider.getPositionOfValue(toDb));
        const float x = static_cast<float>(slider.getWidth()) / 2.0f;
        // The half pixel decides which thumb is taken when both sit at one value, as after the
        // "both at -30" case.
        const float start = from + (upper ? -0.5f : 0.5f);
        // Hover, press, half-way, target, release: the modifiers alone tell the peer whether the
        // button is down, so the first and last events must carry none.
        send({ x, start }, {});
        send({ x, start }, juce::ModifierKeys::leftButtonModifier);
        send({ x, (start + to) / 2.0f }, juce::ModifierKeys::leftButtonModifier);
        send({ x, to }, juce::ModifierKeys::leftButtonModifier);
        send({ x, to }, {});
    }

    // Positions are given in the range control's coordinates and converted to those of the peer's
    // component. A missing peer ends only this helper, not the test that called it.
    void send(juce::Point<float> local, juce::ModifierKeys mods)
    {
        auto* peer = range().getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, peer->getComponent().getLocalPoint(&range(), local), mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, PeerMouse::nextTime());
    }

    AutoMod::Ptr source { new EnvFollMod() };
    AutoMod::ModState::Ptr state { new AutoMod::ModState() };
    EnvFollModUI* ui = nullptr;
};

TEST_F(EnvFollModUITest, TheStoredRangeIsAtLeastOneDecibelWideAndTheSceneKeepsIt)
{
    if (! showOnDesktop())
        GTEST_SKIP() << "no display";
    ASSERT_EQ(range().getMinValue(), -60.0);
    ASSERT_EQ(range().getMaxValue(), 0.0);

    struct Case
    {
        const char* what;
        bool upperFirst;
        float upper, lower, storedMin, storedMax;
    };
    // The cases run in order on the same thumbs, each starting where the last one ended. The flag
    // picks the thumb that moves first so that neither has to cross the other: with both at 0, the
    // lower one must go down to -60 before the upper can follow. Equal thumbs are stored with the
    // maximum 1 dB higher, except at 0, where there is no room above and the minimum drops to -1.
    const Case cases[] = {
        { "both at -30", true, -30.0f, -30.0f, -30.0f, -29.0f },
        { "both at 0", true, 0.0f, 0.0f, -1.0f, 0.0f },
        { "both at -60", false, -60.0f, -60.0f, -60.0f, -59.0f },
        { "apart", true, -10.0f, -40.0f, -40.0f, -10.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dragThumb(c.upperFirst, c.upperFirst ? c.upper : c.lower);
        dragThumb(! c.upperFirst, c.upperFirst ? c.lower : c.upper);
        EXPECT_NEAR(env().getRangeMin(), c.storedMin, 0.01f);
        EXPECT_NEAR(env().getRangeMax(), c.storedMax, 0.01f);
        juce::ValueTree scene("MOD");
        // The saved scene must hold the widened range, not the thumbs' equal values.
        env().saveScene(scene);
        EXPECT_NEAR(static_cast<float>(scene[EnvFollMod::rangeMinId]), c.storedMin, 0.01f);
        EXPECT_NEAR(static_cast<float>(scene[EnvFollMod::rangeMaxId]), c.storedMax, 0.01f);
        EXPECT_LT(static_cast<float>(scene[EnvFollMod::rangeMinId]), static_cast<float>(scene[EnvFollMod::rangeMaxId]));
    }
    EXPECT_NEAR(range().getMinValue(), -40.0, 0.01) << "the thumbs stay where they were put";

    // A source whose range was loaded: the thumbs start there and write nothing back.
    env().setDetectionRange(-50.0f, -20.0f);
    // A second editor on the same source. Pumping gives any delayed slider callback time to
    // arrive, and the exact comparison of the stored minimum then shows that none wrote to it.
    EnvFollModUI other(&env());
    PeerMouse::pump(20);
    EXPECT_NEAR(other.getRangeTrigger().getMinValue(), -50.0, 1e-6);
    EXPECT_NEAR(other.getRangeTrigger().getMaxValue(), -20.0, 1e-6);
    EXPECT_EQ(env().getRangeMin(), -50.0f);
}

TEST_F(EnvFollModUITest, ALoudBlockRaisesTheInputBarAndSilenceLowersIt)
{
    // Samples one pixel inside the control's left edge at half its height, a spot that a bar for 0
    // dBFS covers and one for silence doesn't reach.
    const auto pixelAtMidHeight = [&] {
        const auto image = snapshot(*ui);
        return image.getPixelAt(range().getX() + 1, range().getY() + range().getHeight() / 2);
    };
    pixelAtMidHeight(); // the colours settle on the first paint
    const auto deep = range().findColour(StyleSheet::deepBackgroundColorId, true);
    const auto raised = deep.overlaidWith(range().findColour(StyleSheet::raisedColorId, true).withAlpha(0.66f));
    // If the theme's two colours were nearly alike, the checks below would pass whatever the bar
    // did.
    ASSERT_GT(distance(deep, raised), 30) << "the two colours must be told apart";

    feed(1.0f, 256); // 0 dBFS
    EXPECT_TRUE(near(pixelAtMidHeight(), raised, 14));
    feed(0.0f, 256);
    EXPECT_TRUE(near(pixelAtMidHeight(), deep, 14));
    feed(std::nanf(""), 256);
    EXPECT_TRUE(near(pixelAtMidHeight(), deep, 14)) << "an undefined level shows as silence";
}

TEST_F(EnvFollModUITest, EachPaintScrollsTheHistoryTwoPixelsAndDrawsTheNewestAtTheRight)
{
    auto& graph = ui->getHistGraph();
    ASSERT_EQ(graph.getHistoryImage().getBounds(), juce::Rectangle<int>(0, 0, 197, 93));

    // Output near 1 while the held input has fallen to 0.5 (-30 dB in the full range): a slow release.
    env().getAttackParam().setParamValue(0.1f);
    env().getReleaseParam().setParamValue(5000.0f);
    env().getHoldParam().setParamValue(0.1f);
    // 8820 samples (0.2 s) at full level bring the output close to 1. The 64 quiet samples after
    // them last about 1.5 ms, enough for the held input to drop with its short hold but far too
    // short for the long release to lower the output. This puts the two graph lines well apart.
    feed(1.0f, 8820);
    // 10^(-30 / 20) is about 0.032, and -30 dB is half-way from -60 to 0, which gives the 0.5
    // checked next.
    feed(std::pow(10.0f, -30.0f / 20.0f), 64);
    ASSERT_NEAR(env().getShownHeldInput(), 0.5f, 1e-3f);
    ASSERT_GT(env().getShownOutput(), 0.999f);

    const auto paint = [&] {
        juce::Image target(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(target);
        graph.paint(g);
        // A deep copy is needed: juce::Image shares its pixels between copies, so a plain return
        // would let the next paint change the picture kept as first.
        return graph.getHistoryImage().createCopy();
    };
    snapshot(*ui);
    paint(); // the line from the start values
    const auto first = paint();
    const int iw = first.getWidth(), ih = first.getHeight();
    const int newest = iw - 2; // the last column a 2 px stretch ending at iw - 1 covers

    const auto accent = graph.findColour(StyleSheet::accentColorId);
    const auto deep = graph.findColour(StyleSheet::deepBackgroundColorId);
    const auto raised = deep.overlaidWith(graph.findColour(StyleSheet::raisedColorId).withAlpha(0.6f));
    // Finds the row of the newest column that is closest to the accent colour, which is where the
    // output line runs. An output near 1 belongs about 4 px below the top.
    int best = 1000, bestY = -1;
    for (int y = 0; y < ih; ++y)
        if (const int d = distance(first.getPixelAt(newest, y), accent); d < best)
        {
            best = d;
            bestY = y;
        }
    EXPECT_NEAR(bestY, 4, 1);
    EXPECT_LT(best, distance(deep, accent) / 4) << "mostly the accent over the line's antialiased edge";
    int bestRaised = 1000;
    // The held input of 0.5 draws at half height. Antialiasing may spread the line's edge over
    // neighbouring rows, so the best of three counts.
    for (int y = ih / 2 - 1; y <= ih / 2 + 1; ++y)
        bestRaised = juce::jmin(bestRaised, distance(first.getPixelAt(newest, y), raised));
    EXPECT_LT(bestRaised, 40);
    EXPECT_TRUE(near(first.getPixelAt(newest, ih / 4), deep, 2)) << "nothing between the two lines";

    const auto second = paint();
    // With unchanged levels, a pixel of the second picture must equal the one 2 px to its right in
    // the first. The last three columns are left out, because the new stretch is drawn there.
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x + 3 < iw; ++x)
            ASSERT_EQ(second.getPixelAt(x, y), first.getPixelAt(x + 2, y)) << x << ", " << y;
}

TEST_F(EnvFollModUITest, TheHistoryImageFollowsTheGraphUpToItsLimitsAndASmallGraphKeepsIt)
{
    struct Case
    {
        int w, h, iw, ih;
    };
    for (const auto& c : { Case { 2000, 1000, 1280, 720 }, Case { 90, 40, 100, 50 }, Case { 300, 60, 300, 60 } })
    {
        // A new graph for each case, so no size carries over. 2000 by 1000 is cut to 1280 by 720,
        // while a 90 by 40 graph has an image larger than itself, 100 by 50.
        EnvFollModUI::HistGraph graph(&env());
        graph.setSize(c.w, c.h);
        EXPECT_EQ(graph.getHistoryImage().getWidth(), c.iw) << c.w;
        EXPECT_EQ(graph.getHistoryImage().getHeight(), c.ih) << c.w;
    }
    // An upper value below the lower one is not swapped with it: the lower value, -20, is kept and
    // the maximum becomes -20 + 1 = -19.
    EXPECT_EQ(EnvFollModUI::RangeTrigger::storedRange(-20.0f, -35.0f), juce::Range<float>(-20.0f, -19.0f));
}
