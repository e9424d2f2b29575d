// The Lumetra crossover band on its own: its labels and bins, what it darkens, and the edges it drags.
#include "effects/dynamics/LumetraAP.h"
#include "ui/effects/dynamics/LumetraFFTBand.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using ToolkitEvents::at;

// Owns a real LumetraAP and a 600 by 30 band bound to it, outside any window. An edge at value v
// sits at x = 600 v, and the tests call the band's mouse handlers and paint directly.
struct FFTBandFixture : ::testing::Test
{
    void SetUp() override
    {
        lumetra = std::make_unique<LumetraAP>();
        band = std::make_unique<LumetraUI::FFTBand>(lumetra.get());
        band->setSize(600, 30);
    }

    MidiParam& lo() { return *lumetra->getMidiParam(LumetraAP::loCrossoverIndex); }
    MidiParam& hi() { return *lumetra->getMidiParam(LumetraAP::hiCrossoverIndex); }
    void setEdges(float low, float high)
    {
        lo().updateValue(low, false, 0.0);
        hi().updateValue(high, false, 0.0);
    }
    // One whole gesture at mid-height: press at fromX, move by the offset, release. The drag event
    // also carries the press point, so the distance moved can be read from it.
    void drag(float fromX, juce::Point<float> by)
    {
        const juce::Point<float> from(fromX, 15.0f);
        band->mouseDown(at(*band, from));
        band->mouseDrag(at(*band, from + by, juce::ModifierKeys::leftButtonModifier, from));
        band->mouseUp(at(*band, from + by));
    }
    juce::Image paint(int w = 600)
    {
        // The image is at least one pixel wide, since JUCE has no valid image of zero width; the
        // band itself keeps its real size.
        juce::Image image(juce::Image::ARGB, juce::jmax(1, w), 30, true);
        juce::Graphics g(image);
        band->paint(g);
        return image;
    }

    std::unique_ptr<LumetraAP> lumetra;
    // Holds a raw pointer to the effect, so it is declared after it and destroyed first.
    std::unique_ptr<LumetraUI::FFTBand> band;
};
} // namespace

TEST_F(FFTBandFixture, LabelsBinsAndTheFrequencyAxis)
{
    EXPECT_EQ(LumetraUI::FFTBand::labelFor(100.0f), "100");
    EXPECT_EQ(LumetraUI::FFTBand::labelFor(1000.0f), "1k");
    EXPECT_EQ(LumetraUI::FFTBand::labelFor(10000.0f), "10k");
    EXPECT_EQ(band->getNumBins(), 100);
    // The axis is not linear in hertz: 800 Hz is the middle and 1000 Hz lies near x = 322.
    // Frequencies off either end are clamped to 0 or to the full width.
    EXPECT_NEAR(band->frequencyToX(1000.0f) / 600.0f, 0.537f, 0.002f);
    EXPECT_NEAR(band->frequencyToX(800.0f) / 600.0f, 0.5f, 0.001f);
    EXPECT_EQ(band->frequencyToX(10.0f), 0.0f);
    EXPECT_EQ(band->frequencyToX(30000.0f), 600.0f);

    for (int w : { 0, 5, 29 })
    {
        band->setSize(w, 30);
        paint(w);
        // One bin per whole six pixels: 29 gives 4, while 0 and 5 give none, and paint has to cope
        // with that too.
        EXPECT_EQ(band->getNumBins(), w / 6) << w;
    }
}

TEST_F(FFTBandFixture, OnlyTheRegionsOutsideTheCrossoversAreDarkened)
{
    setEdges(0.0f, 1.0f);
    const auto open = paint();
    // The edges now stand at x = 180 and 420, so the samples at 30 and 570 fall outside them and
    // the one at 300 between.
    setEdges(0.3f, 0.7f);
    const auto shaded = paint();
    for (int x : { 30, 570 })
        EXPECT_NE(open.getPixelAt(x, 5), shaded.getPixelAt(x, 5)) << x;
    EXPECT_EQ(open.getPixelAt(300, 5), shaded.getPixelAt(300, 5)) << "the band between stays clear";
}

TEST_F(FFTBandFixture, DraggedEdgesStopAHundredthApartAndNeverInvert)
{
    setEdges(0.3f, 0.5f);
    // Unchecked, this push would take the low edge to 1.3. It stops at 0.5 - 0.01 = 0.49, and the
    // high edge is not pushed along.
    drag(0.3f * 600.0f, { 600.0f, 0.0f });
    EXPECT_NEAR(lo().getValue(), 0.49f, 1.0e-3f);
    EXPECT_NEAR(hi().getValue(), 0.5f, 1.0e-3f);

    setEdges(0.3f, 0.5f);
    drag(0.5f * 600.0f, { -600.0f, 0.0f });
    EXPECT_NEAR(hi().getValue(), 0.31f, 1.0e-3f);
    EXPECT_NEAR(lo().getValue(), 0.3f, 1.0e-3f);

    // Between the edges the hand moves both; up draws them together, no closer than the gap.
    setEdges(0.3f, 0.5f);
    // x = 240 lies between the edges at 180 and 300, and 60 pixels are 0.1, so both values rise by
    // 0.1.
    drag(0.4f * 600.0f, { 60.0f, 0.0f });
    EXPECT_NEAR(lo().getValue(), 0.4f, 1.0e-3f);
    EXPECT_NEAR(hi().getValue(), 0.6f, 1.0e-3f);
    drag(0.5f * 600.0f, { 0.0f, -400.0f });
    EXPECT_GE(hi().getValue() - lo().getValue(), 0.01f - 1.0e-3f);
    EXPECT_LT(hi().getValue() - lo().getValue(), 0.02f);

    // A high edge below the gap leaves the low edge at 0, in order.
    setEdges(0.0f, 0.005f);
    // Keeping the gap would put the low edge at 0.005 - 0.01, below the range, so it is held at 0.
    drag(2.0f, { 50.0f, 0.0f });
    EXPECT_EQ(lo().getValue(), 0.0f);
    EXPECT_LE(lo().getValue(), hi().getValue());
}

TEST_F(FFTBandFixture, AnEmptySpectrumPaintsNoStopsBrighterThanSilence)
{
    paint();
    const auto& gradient = band->getSpectrumGradient();
    // More than two stops are required first, or the loop below could pass without having looked
    // at a spectrum.
    ASSERT_GT(gradient.getNumColours(), 2);
    for (int i = 0; i < gradient.getNumColours(); ++i)
        EXPECT_EQ(gradient.getColour(i).getAlpha(), 0) << i;
}
