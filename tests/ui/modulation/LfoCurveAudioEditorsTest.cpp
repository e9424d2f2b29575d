// The LFO, curve and audio source editors in a strip container's area: where their parts go, what the LFO
// graph and the curve editor's playhead follow, and how the audio editor's choice, shape control and meters
// read and write their source.
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/modulation/AudioModUI.h"
#include "ui/modulation/CurveModUI.h"
#include "ui/modulation/ModEditorFixture.h"
#include "ui/modulation/WaveGenModUI.h"

#include "framework/plugin/InternalPlugin.h"

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;

using ModEditorLayout::expectPlaced;
using ModEditorLayout::Placed;

// The rows of column x that the meter filled: those that differ from its empty background.
juce::Range<int> filledRows(juce::Component& meter, int x)
{
    juce::Image image(juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true, juce::SoftwareImageType());
    {
        // The inner scope destroys the Graphics before the pixels are read, so all drawing has
        // reached the image by then.
        juce::Graphics g(image);
        meter.paint(g);
    }
    const auto empty = meter.findColour(StyleSheet::deepBackgroundColorId);
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt(x, y);
        // A summed channel difference of up to 12 still counts as background, which keeps faint
        // shading from being taken for a fill.
        if (std::abs(p.getRed() - empty.getRed()) + std::abs(p.getGreen() - empty.getGreen())
                + std::abs(p.getBlue() - empty.getBlue())
            > 12)
        {
            // The first hit is kept and the last one moves on, so a gap inside the bar doesn't
            // split the result.
            first = first < 0 ? y : first;
            last = y;
        }
    }
    // The end is exclusive: a bar whose last row is 159 gives an end of 160. Without any hit the
    // range is empty.
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}
} // namespace

using LfoCurveAudioEditors = ModEditorFixture;

TEST_F(LfoCurveAudioEditors, PartsAtTheStripsSize)
{
    AutoMod::Ptr lfo(new WaveGenMod()), curve(new CurveMod()), audio(new AudioMod());

    auto* w = open<WaveGenModUI>(*lfo);
    ASSERT_NE(w, nullptr);
    // The rectangles are in the panel's own coordinates. The graph keeps 4 px free on its left,
    // and its bottom edge at 111 leaves 4 px above the row of knobs at 115.
    expectPlaced({
        { "graph", &w->getGraph(), R(4, 0, 234, 111) },
        { "frequency", &w->getFrequencyKnob(), R(0, 115, 53, 71) },
        { "amplitude", &w->getAmplitudeKnob(), R(53, 115, 53, 71) },
        { "skew", &w->getSkewKnob(), R(107, 115, 53, 71) },
        { "phase", &w->getPhaseKnob(), R(161, 115, 53, 71) },
        { "sync", &w->getSyncKnob(), R(217, 115, 24, 35) },
        { "range", &w->getRangeKnob(), R(217, 150, 24, 35) },
    });
    EXPECT_TRUE(w->getFrequencyKnob().getName().isEmpty() && w->getRangeKnob().getName().isEmpty());

    auto* c = open<CurveModUI>(*curve);
    ASSERT_NE(c, nullptr);
    expectPlaced({
        { "editor", &c->getCurveEditor(), R(4, 0, 234, 111) },
        { "length", &c->getLengthKnob(), R(0, 115, 71, 71) },
        { "loop", &c->getLoopKnob(), R(100, 115, 71, 71) },
        { "sync", &c->getSyncKnob(), R(171, 115, 71, 35) },
        { "mode", &c->getModeKnob(), R(171, 150, 71, 35) },
    });
    EXPECT_TRUE(c->getLengthKnob().labelMode);
    EXPECT_FALSE(c->getLengthKnob().getName().isEmpty()) << "length keeps its name";
    EXPECT_EQ(c->getCurveEditor().getCurve(), &dynamic_cast<CurveMod&>(*curve).getCurve());
    // At a width of 39 the curve editor still follows, 39 less 4 px on each side being 31, while
    // the knobs keep the bounds they had.
    c->setBounds(10, 10, 39, editorHeight);
    EXPECT_EQ(c->getCurveEditor().getBounds(), R(4, 0, 31, 111));
    EXPECT_EQ(c->getLengthKnob().getBounds(), R(0, 115, 71, 71)) << "too narrow: the knobs stay";

    auto* a = open<AudioModUI>(*audio);
    ASSERT_NE(a, nullptr);
    const std::initializer_list<Placed> audioParts {
        { "choice", &a->getInputChoice(), R(4, 4, 22, 24) },
        { "input meter", &a->getInputMeter(), R(4, 28, 22, 154) },
        { "skew", &a->getSkewKnob(), R(34, 4, 52, 52) },
        { "transfer", &a->getTransferKnob(), R(34, 129, 52, 52) },
        { "shape", &a->getShapeControl(), R(94, 4, 52, 52) },
        { "time", &a->getTimeKnob(), R(94, 156, 52, 20) },
        { "depth", &a->getDepthKnob(), R(155, 4, 52, 52) },
        { "hold", &a->getHoldKnob(), R(155, 129, 52, 52) },
        { "output meter", &a->getOutputMeter(), R(211, 4, 22, 155) },
        { "range", &a->getRangeKnob(), R(211, 163, 22, 22) },
    };
    expectPlaced(audioParts);
    EXPECT_TRUE(a->getHoldKnob().labelMode && a->getTransferKnob().labelMode);
    // Each of these sizes has one side of 59, too small to lay out in, so the parts must still be
    // where the full size put them.
    a->setBounds(10, 10, 59, 120);
    a->setBounds(10, 10, 120, 59);
    expectPlaced(audioParts);
}

TEST_F(LfoCurveAudioEditors, APressInTheLfoGraphSetsFrequencyAndAmplitudeWhichTheRecordKeeps)
{
    AutoMod::Ptr source(new WaveGenMod());
    auto& lfo = dynamic_cast<WaveGenMod&>(*source);
    auto* ui = open<WaveGenModUI>(*source);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getGraph().getWaveGenerator(), &lfo.getGenerator());
    auto& graph = ui->getGraph();
    // Across sets the frequency and up sets the amplitude, each as a share of the 234 by 111
    // graph: (30, 90) gives about 0.13 and 1 - 90 / 111, about 0.19. The last point is also the
    // one the record is checked against.
    for (const auto at : { juce::Point<float>(30, 90), juce::Point<float>(200, 10), juce::Point<float>(117, 55) })
    {
        SCOPED_TRACE(at.toString());
        graph.mouseDown(ToolkitEvents::at(graph, at, juce::ModifierKeys::leftButtonModifier, at));
        graph.mouseUp(ToolkitEvents::at(graph, at, {}, at));
        EXPECT_NEAR(lfo.getFreqParam().getValue(), at.x / 234.0f, 0.02f);
        EXPECT_NEAR(lfo.getAmpParam().getValue(), 1.0f - at.y / 111.0f, 0.02f);
    }

    // Saved after the last press, so the reloaded source must show 117 / 234 = 0.5 and 1 - 55 /
    // 111, about 0.505. A second source is loaded, so the values can only come from the record.
    juce::ValueTree record("mod");
    lfo.saveScene(record);
    WaveGenMod reloaded;
    reloaded.loadScene(record);
    EXPECT_NEAR(reloaded.getFreqParam().getValue(), 117.0f / 234.0f, 0.02f);
    EXPECT_NEAR(reloaded.getAmpParam().getValue(), 1.0f - 55.0f / 111.0f, 0.02f);
}

TEST_F(LfoCurveAudioEditors, TheCurvesPlayheadFollowsTheRunningSourceUntilTheEditorCloses)
{
    shared->setInternalSampleRate(44100.0f);
    juce::ReferenceCountedObjectPtr<CurveMod> source(new CurveMod());
    auto* ui = open<CurveModUI>(*source);
    ASSERT_NE(ui, nullptr);

    // Looping on its own clock at 120 bpm in 4/4: a pass of one bar lasts 88200 samples.
    AutoMod::ModState::Ptr state(new AutoMod::ModState());
    // One block is 2205 / 88200 = 0.025 of a pass, so 12 blocks move the position by 0.3.
    state->numSamples = 2205;
    const auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
            source->processAutomation(state);
    };
    // The timer's next tick takes the published position; a loaded machine may only deliver it later.
    const auto playheadReaches = [&](float expected) {
        // Polls for a nominal 3 seconds and pumps messages in between, because the editor's timer
        // can only tick while the message loop runs. The tolerance of 0.001 is far below one
        // block's 0.025, so a position one block off doesn't pass.
        for (int waited = 0; waited < 3000; waited += 10)
        {
            if (std::abs(source->getCurve().getPlayhead() - expected) < 0.001f)
                return true;
            ProcessorFixture::pumpMessages(10);
        }
        return false;
    };
    run(12);
    EXPECT_TRUE(playheadReaches(0.3f)) << source->getCurve().getPlayhead();
    // The source carries on from where the first 12 blocks left it: 24 blocks in all make 0.6.
    run(12);
    EXPECT_TRUE(playheadReaches(0.6f)) << source->getCurve().getPlayhead();

    // The panel is taken out of its host before it is destroyed. From here on the source still
    // advances, but nothing copies its position to the curve.
    host.removeAllChildren();
    editor.reset();
    // Zero serves as a marker: four more blocks move the source on by 0.1, and a timer still alive
    // would overwrite it within the 100 ms of pumping.
    source->getCurve().setPlayhead(0.0f);
    run(4);
    ProcessorFixture::pumpMessages(100);
    EXPECT_EQ(source->getCurve().getPlayhead(), 0.0f);
}

TEST_F(LfoCurveAudioEditors, TheInputChoiceShowsTheDefaultPairAndWritesOnlyWhatTheUserPicks)
{
    juce::ReferenceCountedObjectPtr<AudioMod> source(new AudioMod());
    // Set before the editor opens, so that the editor meets an index its two-item list can't show.
    source->sourceIndex = 5; // as a stored state may hold
    auto* ui = open<AudioModUI>(*source);
    ASSERT_NE(ui, nullptr);
    auto& choice = ui->getInputChoice();
    ASSERT_EQ(choice.getNumItems(), 2);
    EXPECT_EQ(choice.getItemName(0), "Input");
    EXPECT_EQ(choice.getItemId(0), 0);
    EXPECT_EQ(choice.getItemName(1), "Sidechain");
    EXPECT_EQ(choice.getItemId(1), 1);
    EXPECT_EQ(choice.selectedIndex, 1) << "beyond the list: the last item";
    EXPECT_EQ(source->sourceIndex.load(), 5) << "shown, not written";
    EXPECT_TRUE(source->sources.isEmpty()) << "the source's own list is not the editor's to fill";

    // Menu results count from 1, as a JUCE menu returns 0 when dismissed: result 1 picks item id 0
    // and result 2 picks id 1.
    QV_IconComboBox::myMenuCallback(1, &choice);
    EXPECT_EQ(source->sourceIndex.load(), 0);
    QV_IconComboBox::myMenuCallback(2, &choice);
    EXPECT_EQ(source->sourceIndex.load(), 1);
}

TEST_F(LfoCurveAudioEditors, TheShapeControlStepsItsPresetsAndSweepsTheRangeAcrossItsWidth)
{
    juce::ReferenceCountedObjectPtr<AudioMod> source(new AudioMod());
    auto* ui = open<AudioModUI>(*source);
    ASSERT_NE(ui, nullptr);
    auto& shapeControl = ui->getShapeControl();
    auto& shape = source->getShapeParam();
    // Presses and releases at one point near the top of the control, where a press steps the
    // preset. Lower down, at y 40, a press begins a sweep instead.
    const auto clickLabel = [&] {
        const juce::Point<float> at(26, 10);
        shapeControl.mouseDown(ToolkitEvents::at(shapeControl, at, juce::ModifierKeys::leftButtonModifier, at));
        shapeControl.mouseUp(ToolkitEvents::at(shapeControl, at, {}, at));
        return shape.getParamValue();
    };

    shape.setParamValue(-100.0f);
    // The presets lie at -100, 0 and 100; a click goes to the next one and wraps from the last to
    // the first.
    EXPECT_FLOAT_EQ(clickLabel(), 0.0f);
    EXPECT_FLOAT_EQ(clickLabel(), 100.0f);
    EXPECT_FLOAT_EQ(clickLabel(), -100.0f);
    shape.setParamValue(-30.0f);
    // -30 is 30 away from 0 but 70 away from -100, so it counts as the preset at 0 and the click
    // moves on to 100.
    EXPECT_FLOAT_EQ(clickLabel(), 100.0f) << "-30 lies nearest to Smooth";
    EXPECT_EQ(AudioModUI::ShapeControl::presetName(-30.0f), "Smooth");
    EXPECT_FALSE(shapeControl.isDragging());

    shape.setParamValue(-100.0f);
    // The drawn curve has a 4 px margin on both sides, so its peak travels over 52 - 8 = 44 px:
    // offset 0 at -100 and 44 at 100.
    const float w = (float) shapeControl.getWidth(), gw = w - 8.0f;
    EXPECT_NEAR(4.0f + AudioModUI::ShapeControl::peakOffset(shape.getParamValue(), gw), 4.0f, 1.0f);
    const juce::Point<float> from(0, 40), to(w, 40);
    shapeControl.mouseDown(ToolkitEvents::at(shapeControl, from, juce::ModifierKeys::leftButtonModifier, from));
    EXPECT_TRUE(shapeControl.isDragging());
    // The press alone already sets the value from its position; the drag then carries it to the
    // right edge and 1.
    EXPECT_FLOAT_EQ(shape.getValue(), 0.0f);
    shapeControl.mouseDrag(ToolkitEvents::at(shapeControl, to, juce::ModifierKeys::leftButtonModifier, from));
    shapeControl.mouseUp(ToolkitEvents::at(shapeControl, to, {}, from));
    EXPECT_FLOAT_EQ(shape.getValue(), 1.0f);
    EXPECT_NEAR(shape.getParamValue(), 100.0f, 1e-3f);
    EXPECT_NEAR(4.0f + AudioModUI::ShapeControl::peakOffset(shape.getParamValue(), gw), 4.0f + gw, 1.0f);
    EXPECT_FALSE(shapeControl.isDragging());
}

TEST_F(LfoCurveAudioEditors, TheMetersFillForTheLevelsTheSourcePublishes)
{
    juce::ReferenceCountedObjectPtr<AudioMod> source(new AudioMod());
    auto* ui = open<AudioModUI>(*source);
    ASSERT_NE(ui, nullptr);

    auto& output = ui->getOutputMeter();
    // 160 rows make the expected edges whole numbers.
    output.setSize(22, 160);
    source->outputMin = -0.5f;
    source->outputMax = 0.25f;
    struct Case
    {
        float range;
        juce::Range<int> rows;
    };
    // At range 0 the bar stands on the bottom and fills the lower half, rows 80 to 160, for the
    // 0.5 size of the minimum. At range 1 zero lies in the middle at row 80: the maximum 0.25
    // reaches 80 - 0.25 * 80 = 60 and the minimum -0.5 reaches 80 + 0.5 * 80 = 120.
    for (const auto& c : { Case { 0.0f, { 80, 160 } }, Case { 1.0f, { 60, 120 } } })
    {
        SCOPED_TRACE(c.range);
        source->getRangeParam().setParamValue(c.range);
        const auto rows = filledRows(output, 10);
        EXPECT_NEAR(rows.getStart(), c.rows.getStart(), 1);
        EXPECT_NEAR(rows.getEnd(), c.rows.getEnd(), 1);
    }

    auto& input = ui->getInputMeter();
    // The scale depends on this mode, so it is checked before the fill is judged.
    ASSERT_LT(source->getLogModeParam().getParamValue(), 0.5f) << "linear mode";
    source->inputPeak = 0.0f;
    EXPECT_TRUE(filledRows(input, 10).isEmpty());
    source->inputPeak = 1.0f;
    EXPECT_EQ(filledRows(input, 10), juce::Range<int>(0, input.getHeight()));
}

// The factory function that a JUCE plug-in defines. The caller owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST_F(LfoCurveAudioEditors, TheInputMeterFollowsTheChosenInputOfThePlugInsFourChannels)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* plugin = dynamic_cast<InternalPlugin*>(processor.get());
    ASSERT_NE(plugin, nullptr);
    ProcessorFixture fixture(*processor);
    // Four channels each way: 0 and 1 are the main pair, 2 and 3 the sidechain.
    ASSERT_TRUE(fixture.prepare(44100.0, 512, 4, 4));
    plugin->setMod(0, AutoMod::AUDIO);
    // Messages run before the source is looked up, so that work setMod leaves to the message
    // thread can finish.
    ProcessorFixture::pumpMessages(50);
    auto* audio = dynamic_cast<AudioMod*>(plugin->getModSource(0));
    ASSERT_NE(audio, nullptr);
    auto* ui = open<AudioModUI>(*audio);
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getInputChoice().getItemName(1), "Sidechain");
    QV_IconComboBox::myMenuCallback(2, &ui->getInputChoice());
    ASSERT_EQ(audio->sourceIndex.load(), 1);

    // A 0 dBFS tone on one pair of channels, silence on the other.
    const auto levelWithToneOn = [&](int firstChannel) {
        for (int block = 0; block < 20; ++block)
        {
            auto& buffer = fixture.getBuffer();
            // Clears what the last block left in the buffer; otherwise the channels meant to be
            // silent could still carry sound.
            buffer.clear();
            for (int ch = firstChannel; ch < firstChannel + 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(ch, i,
                                     std::sin(juce::MathConstants<float>::twoPi * 441.0f
                                              * (float) (block * buffer.getNumSamples() + i) / 44100.0f));
            fixture.processBlock();
        }
        return ui->getInputMeter().currentFill();
    };
    EXPECT_GT(levelWithToneOn(2), 0.97f) << "the sidechain pair fills it";
    // Exactly zero: 20 blocks without sidechain signal are enough for the level to fall all the
    // way, and nothing from the main pair may leak in.
    EXPECT_EQ(levelWithToneOn(0), 0.0f) << "the main pair alone leaves it empty";

    // The editor belongs to the test fixture and would outlive this function's locals, so it is
    // destroyed here, before the processor that owns its source.
    host.removeAllChildren();
    editor.reset();
}
