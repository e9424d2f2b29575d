/*
 * Renders an envelope panel and a wave graph into image files, with enough state set up that the
 * pictures show something. The envelope is advanced before its panel is drawn. The graph is linked
 * to two parameters, one of them given a modulation history, and drawn twice: first from its
 * generator, then from a queue of live samples. The only checks are that the files were written.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/ADSR_ControlUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

// For a person to look at, not compared: the envelope panel mid-attack, a wave graph's snapshot and live
// frames, and a graph's indicators with a modulation trail.
TEST(GraphsReviewImages, WritesTheEnvelopePanelAndWaveGraphs)
{
    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::backgroundColorId);

    ADSRMod adsr;
    // At 1000 samples a second one sample is one millisecond, so a step of 120 stops partway
    // through an attack of 200.
    adsr.setSampleRate(1000);
    adsr.getAttackParam().setParamValue(200.0f);
    adsr.startPlaying(true);
    adsr.getValueAfter(120);
    ADSR_ControlUI panel(&adsr);
    panel.setSize(220, 200);
    EXPECT_TRUE(ReviewImages::write(panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f), "adsr-panel")
                    .existsAsFile());

    auto generator = std::make_shared<WaveGenerator>();
    generator->setWaveType(1);
    WaveGeneratorGraph graph(generator);
    graph.setSize(300, 120);
    MidiParam x("x", { 0.0f, 1.0f }), y("y", { 0.0f, 1.0f });
    x.setValue(0.4f);
    y.setValue(0.8f);
    graph.linkXY(&x, &y);
    auto& v = *x.getParam();
    v.audioRateFlag = true;
    v.prepareAudioModBuffer();
    // Twelve blocks of four values make one unbroken sine, as block * 4 + i runs from 0 to 47.
    // Each block is rescaled before it is cleared; the other way round there would be nothing left
    // to rescale.
    for (int block = 0; block < 12; ++block)
    {
        for (int i = 0; i < 4; ++i)
            v.getAudioModBuffer()[i] = 0.3f * std::sin((float) (block * 4 + i) * 0.2f);
        v.rescaleAudioModArray(4);
        v.clearAudioModBuffer(4);
    }
    // Fills the background first, since the graph is drawn over a transparent image, and paints
    // child components too.
    auto frame = [&] {
        juce::Image image(juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(background);
        graph.paintEntireComponent(g, true);
        return image;
    };
    EXPECT_TRUE(ReviewImages::write(frame(), "wave-graph-snapshot").existsAsFile());

    LockFreeQueue::Ptr queue(new LockFreeQueue());
    std::vector<float> live(300);
    // A sine that swells from silence to about 0.8, with one sample for each pixel of the graph's
    // width.
    for (size_t i = 0; i < live.size(); ++i)
        live[i] = 0.8f * std::sin((float) i * 0.07f) * (float) i / 300.0f;
    queue->writeTo(live.data(), (int) live.size());
    graph.setLiveQueue(queue);
    EXPECT_TRUE(ReviewImages::write(frame(), "wave-graph-live").existsAsFile());
}
