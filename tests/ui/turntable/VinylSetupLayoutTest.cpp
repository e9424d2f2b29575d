/*
 * Checks the vinyl setup panel and two of its parts by painting them into images and probing
 * pixels, by comparing component bounds, and by clicking buttons and reading the adaptor back. The
 * pixel tests depend on a transparent background, where non-zero alpha means something was
 * painted. Speed traces come from values written straight into the deck's history, so the expected
 * rows can be worked out by hand. Tests built on DeckFixture have a deck that can run blocks,
 * while those using a bare TurntableManager exercise the panel without running any. Two tests also
 * write pictures through ReviewImages for a person to look at.
 */
#include "support/ReviewImages.h"
#include "turntable/deck/DeckFixture.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/turntable/TT_FreqGraph.h"
#include "ui/turntable/VinylInAudioLevel.h"
#include "ui/turntable/VinylSetupLayout.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Calls paint() directly, so child components are not drawn. The component needs its size set
// beforehand, because the image takes its dimensions from it.
juce::Image paintOf(juce::Component& c, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(background);
    c.paint(g);
    return image;
}

// Sums the red, green and blue differences and accepts a total below 8: differences of 2, 3 and 2
// pass, 3, 3 and 2 do not. Alpha is ignored, so callers that need an opaque pixel must check it
// separately.
bool close(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
               + std::abs(a.getBlue() - b.getBlue())
           < 8;
}

// The deck's speed history as its audio thread writes it, one value per 32 samples.
void fillHistory(Turntable& deck, const std::function<float(int)>& speed, int count = SpeedHistory::capacity)
{
    // The getter hands out a const reference, hence the cast. Clearing first means a count of 0
    // leaves the history empty. Nothing may be running the deck on another thread meanwhile, as
    // this writes in the audio thread's place.
    auto& history = const_cast<SpeedHistory&>(deck.getSpeedHistory());
    history.clear();
    for (int i = 0; i < count; ++i)
        history.push(speed(i));
}

// The first row from `from` down with anything drawn in the column, or -1.
int firstDrawnRow(const juce::Image& image, int x, int from = 0)
{
    // Any non-zero alpha counts, so on an image with an opaque background this simply returns
    // `from`.
    for (int y = from; y < image.getHeight(); ++y)
        if (image.getPixelAt(x, y).getAlpha() > 0)
            return y;
    return -1;
}

// triggerClick() only posts the click as a message. Without the short dispatch loop the button
// would not have changed when the caller checks it.
void click(juce::Button& b)
{
    b.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
} // namespace

TEST(VinylInAudioLevel, TheGateLineAndItsShadeFollowTheCutoff)
{
    VinylAdaptor adaptor(nullptr);
    VinylInAudioLevel meter(&adaptor.getVinylNode(), "vinyl");
    // The meter keeps a plain pointer, so the adaptor is declared first and is destroyed last.
    meter.adaptor = &adaptor;
    meter.setSize(30, 320);
    const auto accent = meter.findColour(StyleSheet::accentColorId, true);
    // The middle column of the 30 pixel width, clear of the outline at the sides.
    const int x = 15;

    struct Case
    {
        float cutoffDb;
        int lineTop; // the first of the line's two rows
    };
    // -80 dB: the gate at the bottom, its line on the meter's last two rows; -20 dB: a quarter down.
    for (const auto& c : { Case { -80.0f, 320 - 2 }, Case { -20.0f, 320 / 4 - 1 } })
    {
        SCOPED_TRACE(c.cutoffDb);
        adaptor.cutoff.setParamValue(c.cutoffDb);
        // Reads the value back first: if the parameter had altered it, the rows expected below
        // would belong to another cutoff.
        ASSERT_FLOAT_EQ(adaptor.cutoff.getParamValue(), c.cutoffDb);
        const auto image = paintOf(meter);
        for (const int row : { c.lineTop, c.lineTop + 1 })
        {
            EXPECT_TRUE(close(image.getPixelAt(x, row), accent)) << row;
            // close() ignores alpha, so opacity is checked here.
            EXPECT_EQ(image.getPixelAt(x, row).getAlpha(), 255) << row;
        }
        // Inside the outline nothing is drawn above the line; the zone below it is shaded.
        EXPECT_EQ(firstDrawnRow(image, x, 1), c.lineTop);
        // For -80 dB the probe would be row 330, off the 320 pixel image, so it is skipped. For
        // -20 dB it is row 91, inside the shaded zone.
        if (c.lineTop + 12 < 318)
        {
            EXPECT_GT(image.getPixelAt(x, c.lineTop + 12).getAlpha(), 0);
        }
    }
    // The scale is linear from 0 dB at the top to -80 dB at the bottom: 20 / 80 * 320 = 80. A NaN
    // lands at the bottom, like the lowest cutoff.
    EXPECT_FLOAT_EQ(VinylInAudioLevel::gateY(-80.0f, 320.0f), 320.0f);
    EXPECT_FLOAT_EQ(VinylInAudioLevel::gateY(-20.0f, 320.0f), 80.0f);
    EXPECT_FLOAT_EQ(VinylInAudioLevel::gateY(std::numeric_limits<float>::quiet_NaN(), 320.0f), 320.0f);
}

TEST(TT_FreqGraph, TheTraceKeepsAFixedScaleUntilTheSpeedLeavesIt)
{
    DeckFixture f;
    TT_FreqGraph graph(f.deck);
    graph.setSize(200, 120);
    const int h = graph.getHeight();

    // No history: the picture is left as it was.
    fillHistory(
        *f.deck, [](int) { return 1.0f; }, 0);
    // An opaque colour, so an unpainted pixel compares exactly equal.
    const auto background = juce::Colour(0xff123456);
    const auto untouched = paintOf(graph, background);
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < graph.getWidth(); x += 7)
            ASSERT_EQ(untouched.getPixelAt(x, y), background) << x << ", " << y;

    // A steady 1.0 sits a sixth down on the -1.5 .. 1.5 scale.
    fillHistory(*f.deck, [](int) { return 1.0f; });
    // With a height of 120, (1.5 - 1.0) / 3.0 * 120 gives row 20, which is h / 6.
    const auto steady = paintOf(graph);
    for (const int x : { 20, 100, 180 })
        EXPECT_NEAR(firstDrawnRow(steady, x), h / 6, 1) << x;

    // A history that reaches 3.0 widens the scale: the trace touches the top row there.
    fillHistory(*f.deck, [](int i) { return i == 200 ? 3.0f : 1.0f; });
    // The index 200, column 100 and width 200 belong together; changing one moves the peak away
    // from the probed column. On a scale of -3 to 3, the value 1.0 would sit at row 40, well past
    // the limit of 25.
    const auto widened = paintOf(graph);
    EXPECT_EQ(firstDrawnRow(widened, 100), 0);
    EXPECT_GT(firstDrawnRow(widened, 20), h / 6 + 5) << "the rest of the trace moves down with the wider scale";

    // Moving speed and a metered carrier, for review.
    fillHistory(*f.deck, [](int i) { return 1.2f * std::sin((float) i / 40.0f); });
    ReviewImages::write(paintOf(graph, juce::Colours::black), "TT_FreqGraph-moving");
}

TEST(VinylSetupLayout, PlacesItsPartsAt600By400)
{
    DeckFixture f;
    VinylSetupLayout layout(&f.deck->getVinylAdaptor());
    layout.setSize(600, 400);

    EXPECT_EQ(layout.inputMeter.getBounds(), juce::Rectangle<int>(300, 10, 30, 330));
    EXPECT_EQ(layout.gainKnob.getBounds(), juce::Rectangle<int>(334, 0, 50, 110));
    EXPECT_EQ(layout.cutoffKnob.getBounds(), juce::Rectangle<int>(334, 112, 50, 110));
    EXPECT_EQ(layout.disc.getBounds(), juce::Rectangle<int>(396, 0, 204, 204));
    // The right-hand column starts at 396 and is 204 wide, ending at 600. The graph fills the rows
    // from the disc's bottom at 204 to the button's top at 370, and the button and two knobs share
    // the width as 102 + 51 + 51.
    EXPECT_EQ(layout.freqGraph.getBounds(), juce::Rectangle<int>(396, 204, 204, 166));
    EXPECT_EQ(layout.noiseFilterButton.getBounds(), juce::Rectangle<int>(16, 370, 102, 20));
    EXPECT_EQ(layout.sharpnessKnob.getBounds(), juce::Rectangle<int>(91, 350, 76, 50));
    EXPECT_EQ(layout.controlFilterButton.getBounds(), juce::Rectangle<int>(396, 370, 102, 20));
    EXPECT_EQ(layout.freqKnob.getBounds(), juce::Rectangle<int>(498, 350, 51, 50));
    EXPECT_EQ(layout.bwKnob.getBounds(), juce::Rectangle<int>(549, 350, 51, 50));
    // These knobs stay children of the layout but get no area, so they exist without being visible
    // or clickable.
    for (auto* knob : { &layout.rmsSizeKnob, &layout.avgSizeKnob, &layout.thresholdKnob, &layout.bendKnob })
    {
        EXPECT_TRUE(knob->getBounds().isEmpty()) << knob->getName();
        EXPECT_EQ(knob->getParentComponent(), &layout);
    }
    EXPECT_EQ(layout.inputMeter.getName(), "In");
    EXPECT_EQ(layout.gainKnob.getName(), "Gain");
    EXPECT_FLOAT_EQ(layout.inputMeter.getMinDb(), -80.0f);
    EXPECT_FLOAT_EQ(layout.inputMeter.getMaxDb(), 0.0f);
}

TEST(VinylSetupLayout, NoControlCoversAnotherAndTheKnobsKeepTheirSizeInShortPanels)
{
    DeckFixture f;
    VinylSetupLayout layout(&f.deck->getVinylAdaptor());
    layout.setVisible(true); // hit tests find only what is shown
    // The vinyl window's basic and advanced views, and the panel taller than both.
    for (const auto& size : { juce::Point<int>(492, 162), juce::Point<int>(492, 235), juce::Point<int>(492, 400) })
    {
        SCOPED_TRACE(size.toString());
        layout.setSize(size.x, size.y);
        juce::Array<juce::Component*> controls { &layout.inputMeter,         &layout.gainKnob,
                                                 &layout.cutoffKnob,         &layout.disc,
                                                 &layout.freqKnob,           &layout.bwKnob,
                                                 &layout.sharpnessKnob,      &layout.noiseFilterButton,
                                                 &layout.controlFilterButton };
        for (int i = 0; i < controls.size(); ++i)
        {
            const auto bounds = controls[i]->getBounds();
            EXPECT_TRUE(layout.getLocalBounds().contains(bounds)) << controls[i]->getName();
            // Starting at i + 1 compares each pair once.
            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(bounds.intersects(controls[j]->getBounds()))
                    << controls[i]->getName() << " and " << controls[j]->getName();
            // A press at the control's centre reaches it, not a sibling drawn over it.
            if (controls[i] != &layout.inputMeter)
            {
                // getComponentAt() returns the deepest component, which may be a child inside the
                // knob, so a descendant counts as a hit too.
                auto* hit = layout.getComponentAt(bounds.getCentre());
                EXPECT_TRUE(hit == controls[i] || (hit != nullptr && controls[i]->isParentOf(hit)))
                    << controls[i]->getName();
            }
        }
        for (auto* knob : { &layout.gainKnob, &layout.cutoffKnob, &layout.freqKnob, &layout.bwKnob })
            EXPECT_GE(knob->getHeight(), VinylSetupLayout::rowKnobHeight) << knob->getName();
        // The platter takes all the room the bottom row leaves it.
        EXPECT_EQ(layout.disc.getBottom(),
                  juce::jmin(layout.disc.getWidth(), size.y - VinylSetupLayout::rowKnobHeight));
    }
}

TEST(VinylSetupLayout, TheSwitchesStartFromTheAdaptorAndWriteBackToIt)
{
    for (const bool noise : { false, true })
        for (const bool control : { false, true })
        {
            TurntableManager manager;
            manager.createTurntables(1);
            auto& adaptor = manager.getTurntable(0)->getVinylAdaptor();
            // Both flags are set before the layout is built, since its initial button states are
            // what is tested.
            adaptor.setUseNoiseFilter(noise);
            adaptor.setUseControlFilter(control);
            VinylSetupLayout layout(&adaptor);
            EXPECT_EQ(layout.noiseFilterButton.getToggleState(), noise);
            EXPECT_EQ(layout.controlFilterButton.getToggleState(), control);

            click(layout.controlFilterButton);
            EXPECT_EQ(adaptor.isUsingControlFilter(), ! control);
        }
}

TEST(VinylSetupLayout, NoiseFilterRebuildsTheBandFiltersOnlyOncePrepared)
{
    {
        TurntableManager manager;
        manager.createTurntables(1);
        auto& adaptor = manager.getTurntable(0)->getVinylAdaptor();
        // The first half depends on an unprepared adaptor: with a sample rate of 0 the switch must
        // still flip the flag but build no filters.
        ASSERT_EQ(adaptor.getSampleRate(), 0);
        VinylSetupLayout layout(&adaptor);
        const bool before = adaptor.isUsingNoiseFilter();
        click(layout.noiseFilterButton);
        EXPECT_EQ(adaptor.isUsingNoiseFilter(), ! before);
        EXPECT_EQ(adaptor.getBandFilterRebuildCount(), 0);
    }
    {
        DeckFixture f;
        auto& adaptor = f.deck->getVinylAdaptor();
        ASSERT_NE(adaptor.getSampleRate(), 0);
        VinylSetupLayout layout(&adaptor);
        const bool before = adaptor.isUsingNoiseFilter();
        // Taken before the click because preparing the deck may already have counted rebuilds.
        // Exactly one more is expected, so a click that rebuilt twice would fail.
        const int rebuilds = adaptor.getBandFilterRebuildCount();
        click(layout.noiseFilterButton);
        EXPECT_EQ(adaptor.isUsingNoiseFilter(), ! before);
        EXPECT_EQ(adaptor.getBandFilterRebuildCount(), rebuilds + 1);
        f.run(4); // and the deck goes on decoding
    }
}

TEST(VinylSetupLayout, ReviewPictureWithAMovingSpeedAndAMeteredCarrier)
{
    // The panel is put on the desktop below, which needs a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    DeckFixture f;
    auto& adaptor = f.deck->getVinylAdaptor();
    adaptor.setChannel(0);
    adaptor.setType(TimecodeReader::serato);
    f.playCarrier(1000.0, 0.5f);
    adaptor.getVinylNode().getOutputLevel(-1);
    f.run(60);
    // Comes after the 60 blocks because filling clears the history they left. The values swing
    // between 0.4 and 1.6, past the graph's fixed limit of 1.5.
    fillHistory(*f.deck, [](int i) { return 1.0f + 0.6f * std::sin((float) i / 30.0f); });

    // The caller owns the returned panel, so it goes straight into a unique_ptr.
    std::unique_ptr<juce::Component> panel(adaptor.createControlPanel());
    ASSERT_NE(dynamic_cast<VinylSetupLayout*>(panel.get()), nullptr);
    panel->setSize(600, 400);
    panel->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    panel->setVisible(true);
    f.run(10);
    // Unlike paintOf(), the snapshot includes the child components.
    ReviewImages::write(panel->createComponentSnapshot(panel->getLocalBounds()), "VinylSetupLayout");
    panel->removeFromDesktop();
}
