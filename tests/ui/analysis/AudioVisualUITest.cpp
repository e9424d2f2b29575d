/*
 * Checks the effect's oscilloscope, spectrum and spectrogram views, from single pixels up to the
 * whole editor window. The scope tests put samples into the plug-in's display queue, paint into a
 * software image and measure the trace's colour and extent. The panel tests check the layout, the
 * view selector and the narrower layout in a small editor. The last test runs audio blocks and
 * painting in turn, so that the harness can catch a block that allocates while the views are in
 * use.
 */
#include "effects/analysis/AudioVisualAP.h"
#include "support/EffectHarness.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/analysis/AnalysisTestSupport.h"
#include "ui/analysis/AudioVisualUI.h"
#include "ui/editor/AP_Editor.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace AnalysisTestSupport;

namespace
{
// Paints the scope with the given samples waiting in the plug-in's output display queue.
const juce::Image& paintScope(OscScope& scope, InternalPlugin& plugin, const std::vector<float>& samples)
{
    // The samples must be queued before the paint that is to show them. The result is a reference,
    // so the scope has to outlive its use.
    plugin.getOutputNode().getLockFreeQueue(0)->writeTo(samples.data(), (int) samples.size());
    auto canvas = blank(scope.getWidth(), scope.getHeight());
    juce::Graphics g(canvas);
    scope.paint(g);
    return scope.getCurrentImage();
}

// Finds the rows holding a pixel with alpha above 16, so faint edges of the trace don't count; x
// and width always span the image. With no such pixel, top stays at the image height, which makes
// a check that the trace reaches high up fail.
juce::Rectangle<int> opaqueRows(const juce::Image& image)
{
    int top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 16)
            {
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    return { 0, top, image.getWidth(), bottom - top + 1 };
}
} // namespace

TEST(OscScope, TheTraceColourFollowsThePeakAndStaysInsideItsMargins)
{
    AudioVisualAP plugin;
    OscScope scope(&plugin);
    scope.setSize(500, 200);
    const int W = 500, H = 200;

    // Silence: a flat trace through the middle in the dimmest colours.
    const auto& silent = paintScope(scope, plugin, std::vector<float>(1000, 0.0f));
    // The dim end of the colour range: brightness 0.5 and saturation 0.1 for a zero peak, against
    // 1.0 for both at full scale below.
    const auto middle = silent.getPixelAt(W / 2, H / 2);
    EXPECT_GT(middle.getAlpha(), 100);
    EXPECT_NEAR(middle.getBrightness(), 0.5f, 0.05f);
    EXPECT_NEAR(middle.getSaturation(), 0.1f, 0.05f);

    // One full-scale cycle over the ring: it crosses the middle steeply at sample 500.
    std::vector<float> cycle(1000);
    for (int i = 0; i < 1000; ++i)
        cycle[(size_t) i] = (float) std::sin(2.0 * juce::MathConstants<double>::pi * i / 1000.0);
    // A second scope, so that nothing left from the silent paint can affect the loud one.
    OscScope fresh(&plugin);
    fresh.setSize(W, H);
    const auto& loud = paintScope(fresh, plugin, cycle);
    // The steep crossing may miss the exact centre row, so the most opaque of rows 97 to 103 is
    // taken. Row 0 is only the starting value to beat.
    int best = 0;
    for (int y = H / 2 - 3; y <= H / 2 + 3; ++y)
        if (loud.getPixelAt(W / 2, y).getAlpha() > loud.getPixelAt(W / 2, best).getAlpha())
            best = y;
    EXPECT_NEAR(loud.getPixelAt(W / 2, best).getBrightness(), 1.0f, 0.05f);
    EXPECT_NEAR(loud.getPixelAt(W / 2, best).getSaturation(), 1.0f, 0.05f);

    const auto rows = opaqueRows(loud);
    // With H = 200 the margins lie at rows 10 and 190; one more row on each side is allowed for
    // smoothing of the line.
    EXPECT_GE(rows.getY(), (int) (0.05f * H) - 1);
    EXPECT_LE(rows.getBottom(), (int) std::ceil(0.95f * H) + 1);
    EXPECT_LT(rows.getY(), H / 4) << "full scale reaches well up";
}

TEST(AudioVisualUI, LaysOutItsThreeViewsAndShowsTheChosenOne)
{
    const RefreshReadiness::ScopedForce ready;
    AudioVisualAP effect;
    std::unique_ptr<juce::Component> native(effect.createNativeUI());
    auto* ui = dynamic_cast<AudioVisualUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 600, 300));
    EXPECT_TRUE((bool) ui->getProperties()["miniview"]);
    // Centred across the panel: (600 - 60) / 2 = 270.
    EXPECT_EQ(ui->viewSelector.getBounds(), juce::Rectangle<int>(270, 4, 60, 17));
    EXPECT_EQ(ui->scope.getBounds(), ui->getLocalBounds());
    EXPECT_EQ(ui->spectrogram->getBounds(), ui->getLocalBounds());
    EXPECT_EQ(ui->spectrum.width.load(), 600);
    EXPECT_EQ(ui->viewSelector.getText(), "Input");

    // Id 2 is the spectrum, for which both other views are hidden. The synchronous notification
    // makes the change take effect before the checks on the following lines.
    for (const auto& [id, scopeShown, spectrogramShown] :
         { std::tuple { 2, false, false }, { 3, false, true }, { 1, true, false } })
    {
        ui->viewSelector.setSelectedId(id, juce::sendNotificationSync);
        EXPECT_EQ(ui->scope.isVisible(), scopeShown) << id;
        EXPECT_EQ(ui->spectrogram->isVisible(), spectrogramShown) << id;
    }
}

TEST(AudioVisualUI, TheEditorWindowLaysTheMiniPanelOutAtAQuarterOfItsSize)
{
    AudioVisualAP effect;
    std::unique_ptr<juce::AudioProcessorEditor> editor(effect.createEditor());
    ASSERT_NE(editor, nullptr);
    auto* ui = dynamic_cast<AP_Editor*>(editor.get())->getChildComponent(0);
    juce::Component* panel = nullptr;
    // A lambda can't call itself by name, so it is held in a std::function captured by reference.
    // It walks the whole component tree, as the panel's depth in the editor is not fixed here.
    std::function<void(juce::Component*)> find = [&](juce::Component* c) {
        if (dynamic_cast<AudioVisualUI*>(c) != nullptr)
            panel = c;
        for (auto* child : c->getChildren())
            find(child);
    };
    find(editor.get());
    ASSERT_NE(panel, nullptr) << (ui != nullptr);
    const int naturalW = editor->getWidth(), naturalH = editor->getHeight();
    // Integer division rounds down, so 1 is added to stay at or just above a quarter: 603 / 4 + 1
    // = 151.
    editor->setSize(naturalW / 4 + 1, naturalH / 4 + 1);
    EXPECT_LT(panel->getWidth(), 600 / 2);
    EXPECT_TRUE(panel->getTransform().isIdentity()) << "laid out, not scaled";
    // The spectrum has to take up the new width as well, or its curve would still be drawn for the
    // old panel size.
    EXPECT_EQ(static_cast<AudioVisualUI*>(panel)->spectrum.width.load(), panel->getWidth());
}

TEST(AudioVisualUI, BlocksAllocateNothingWhileItsViewsPaintASweep)
{
    const RefreshReadiness::ScopedForce ready;
    AudioVisualAP effect;
    EffectHarness harness(effect); // fails any block that allocates
    harness.prepare(48000.0, 512);
    AudioVisualUI ui(&effect);
    pump(30); // starts the render thread and the history's worker

    // One bar at 120 bpm of a tone gliding from 50 Hz to 15 kHz.
    const int blocks = (int) (2.0 * 48000.0 / 512);
    // The phase carries over from block to block. Starting each block at zero would put a jump,
    // and so a broadband click, at every block edge.
    auto phase = std::make_shared<double>(0.0);
    juce::Image shots[3];
    for (int b = 0; b < blocks; ++b)
    {
        // An exponential glide gives equal time to each octave: block 0 is at 50 Hz, the middle
        // near 866 Hz and the last block just under 15 kHz.
        const double hz = 50.0 * std::pow(300.0, (double) b / blocks);
        harness.processBlocks(1, [&](juce::AudioBuffer<float>& buffer, int) {
            Signals::sine(buffer, hz, 48000.0, 0.5f, *phase);
            *phase += 2.0 * juce::MathConstants<double>::pi * hz * buffer.getNumSamples() / 48000.0;
        });
        pump(1);
        // Painting on every eighth block keeps the test short. The last block, 186 of 0 to 186, is
        // added so that the saved pictures show the complete sweep; earlier shots are overwritten.
        if (b % 8 == 0 || b == blocks - 1)
            for (int id : { 1, 2, 3 })
            {
                ui.viewSelector.setSelectedId(id, juce::sendNotificationSync);
                shots[id - 1] = blank(600, 300);
                juce::Graphics g(shots[id - 1]);
                ui.paintEntireComponent(g, false);
            }
    }
    EXPECT_EQ(harness.getBlocksRun(), blocks);
    // Shows that the history was really being filled during the run, so the blocks were tested
    // with its worker busy.
    EXPECT_GT(effect.getHistory().getNextFrame(), 0);
    ReviewImages::write(shots[0], "analysis-scope");
    ReviewImages::write(shots[1], "analysis-spectrum");
    ReviewImages::write(shots[2], "analysis-spectrogram-sweep");
}
