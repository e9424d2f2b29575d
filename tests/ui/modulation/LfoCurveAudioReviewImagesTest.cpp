// Pictures of the LFO, curve and audio source editors for a person to look at; nothing is compared.
#include "support/ReviewImages.h"
#include "ui/modulation/AudioModUI.h"
#include "ui/modulation/CurveModUI.h"
#include "ui/modulation/ModEditorFixture.h"
#include "ui/modulation/WaveGenModUI.h"

using LfoCurveAudioReviewImages = ModEditorFixture;

// Each block builds its own source and opens its editor on the fixture's one host. The source
// lives only as long as its block, so the blocks that put the host on the desktop take it off
// again before they end.
TEST_F(LfoCurveAudioReviewImages, TheThreeEditorsAndTheCurveEditorsGestures)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    shared->setInternalSampleRate(44100.0f);

    {
        AutoMod::Ptr source(new WaveGenMod());
        auto* ui = open<WaveGenModUI>(*source);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(showOnDesktop());
        PeerMouse::pump(100);
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-lfo").existsAsFile());
        host.removeFromDesktop();
    }
    {
        juce::ReferenceCountedObjectPtr<AudioMod> source(new AudioMod());
        auto* ui = open<AudioModUI>(*source);
        ASSERT_NE(ui, nullptr);
        // The values are set by hand after the editor is open, since no audio runs here to produce
        // a peak or an output range.
        source->getShapeParam().setParamValue(40.0f);
        source->inputPeak = 0.3f;
        source->outputMin = -0.4f;
        source->outputMax = 0.7f;
        source->getRangeParam().setParamValue(1.0f);
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-audio").existsAsFile());
    }
    {
        juce::ReferenceCountedObjectPtr<CurveMod> source(new CurveMod());
        auto* ui = open<CurveModUI>(*source);
        ASSERT_NE(ui, nullptr);
        auto& curve = source->getCurve();
        {
            // The lock covers only the replacement of the nodes. Its scope closes before
            // refreshCurve and setPlayhead are called.
            const juce::ScopedLock sl(curve.getLock());
            curve.getNodes().clear();
            // The nodes go in by rising x, from 0 to 1. The third number is stored as the node's
            // curve_y.
            for (auto [x, y, bend] : { std::tuple { 0.0f, 0.1f, 0.8f }, std::tuple { 0.3f, 0.9f, 0.5f },
                                       std::tuple { 0.6f, 0.4f, 0.2f }, std::tuple { 1.0f, 0.7f, 0.5f } })
            {
                auto* n = curve.getNodes().add(new Curve::ControlNode(x, y));
                n->curve_y = bend;
            }
        }
        curve.refreshCurve(0.0f, 1.0f);
        curve.setPlayhead(0.45f);
        ASSERT_TRUE(showOnDesktop());

        // Two nodes selected, and the button held on the segment between them: its handle shows.
        auto& graph = ui->getCurveEditor();
        graph.setMouseClickGrabsKeyboardFocus(false); // other test processes share the display's focus
        // Turns curve coordinates into pixels. Curve y grows upwards and pixel y downwards, hence
        // 1 - y: on a graph of 400 by 200, (0.25, 0.75) becomes pixel (100, 50).
        const auto at = [&](float x, float y) {
            return juce::Point<int>((int) (x * (float) graph.getWidth()),
                                    (int) ((1.0f - y) * (float) graph.getHeight()));
        };
        PeerMouse::click(graph, at(0.3f, 0.9f));
        // Shift goes with both events. The first has no button down and only brings the pointer to
        // the node; the second adds the left button and so is the press.
        PeerMouse::send(graph, at(0.6f, 0.4f), juce::ModifierKeys::shiftModifier);
        PeerMouse::send(graph, at(0.6f, 0.4f),
                        juce::ModifierKeys(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier));
        PeerMouse::release(graph, at(0.6f, 0.4f));
        // Halfway between the two nodes: (0.3 + 0.6) / 2 = 0.45 and (0.9 + 0.4) / 2 = 0.65. The
        // picture has to be taken before the release, while the button is still held.
        PeerMouse::press(graph, at(0.45f, 0.65f));
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-curve-selection-and-handle").existsAsFile());
        PeerMouse::release(graph, at(0.45f, 0.65f));

        // A rubber band under way.
        PeerMouse::press(graph, { 150, 100 });
        // The band runs up and to the right, 75 px wide and 80 px high. It is checked and drawn
        // before the release that ends the drag.
        PeerMouse::dragTo(graph, { 225, 20 });
        EXPECT_TRUE(graph.isLassoActive());
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-curve-rubber-band").existsAsFile());
        PeerMouse::release(graph, { 225, 20 });
        host.removeFromDesktop();
    }
}
