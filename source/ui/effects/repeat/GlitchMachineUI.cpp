/*
 * Binds the parts of a GlitchProcessor to one panel and lays them out. The constructor connects
 * meters, graphs and knobs to parameters, and the parameter index also serves as the index into
 * the slider array, for relabelling, placing and headings alike. resized() works as a chain in
 * which each part takes its position from the bounds of those placed before it, so the order of
 * its steps matters. paint() adds just the two group headings, which it derives from the knobs'
 * final bounds.
 */
#include "ui/effects/repeat/GlitchMachineUI.h"

#include "effects/glitch/GlitchProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/toolkit/PaintHeader.h"

void GlitchMachineUI::installMakers()
{
    using Of = GlitchProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new GlitchMachineUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, juce::Colours::plum.withBrightness(0.1f).withSaturation(0.6f),
                                        p.createNativeUI(), { 900, 380 });
    });
}

namespace
{
using P = GlitchProcessor;
// The layout relies on the resonance parameter directly following the filter frequency in the
// processor's numbering.
constexpr int filterResIndex = P::filterFreqIndex + 1;
constexpr int meterWidth = 40;
constexpr int bar = 15;
// Below these the knobs show only their captions and the LFO graph cannot hold its waveform selector; a
// lower panel (a rack row) takes the height from the step pattern instead.
constexpr int leastKnobHeight = 44;
constexpr int leastRingHeight = 36;

// Locks the LFO before looking at its type, so one that is not a WaveGenMod is locked too. It then
// yields null, as a missing LFO does, and the graph is built without a generator.
std::shared_ptr<WaveGenerator> lockedLfoGenerator(GlitchProcessor& p)
{
    auto lfo = p.getLfo();
    if (lfo == nullptr)
        return nullptr;
    lfo->isLocked = true;
    auto* wave = dynamic_cast<WaveGenMod*>(lfo.get());
    return wave != nullptr ? wave->getSharedGenerator() : nullptr;
}
} // namespace

GlitchMachineUI::GlitchMachineUI(GlitchProcessor* p)
    : processor(p), ringView(p), sequenceView(&p->getSequencer()), dryMeter(&p->getDryNode(), "Volume"),
      wetMeter(&p->getWetNode(), "Volume"), filterGraph(std::make_unique<FilterGraph>(&p->getFilter())),
      envelopePanel(&p->getEnvelope())
{
    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);

    addAndMakeVisible(ringView);
    addAndMakeVisible(sequenceView);
    sequenceView.setMouseCursor(juce::MouseCursor::UpDownResizeCursor);

    const std::pair<AudioLevelIndicator*, std::pair<int, const char*>> meters[] = {
        { &dryMeter, { P::dryIndex, "Thru" } }, { &wetMeter, { P::wetIndex, "Glitches" } }
    };
    for (const auto& [meter, binding] : meters)
    {
        auto* param = processor->getMidiParam(binding.first);
        if (param != nullptr)
        {
            // The wet parameter itself is named "Wet", while the slider inside its meter is
            // captioned "Glitches" just below.
            param->setName(binding.first == P::dryIndex ? "Thru" : "Wet");
            meter->addSliderParam(param, true);
        }
        if (auto* slider = meter->getSlider())
            EffectParamSliders::relabel(*slider, binding.second);
        addAndMakeVisible(*meter);
    }

    addAndMakeVisible(*filterGraph);
    filterGraph->responseTypeBox.setVisible(true);
    filterGraph->responseTypeBox.toFront(false);
    filterGraph->fadeCombos = true;
    filterGraph->refreshUI();

    lfoGraph = std::make_unique<WaveGeneratorGraph>(lockedLfoGenerator(*processor));
    addAndMakeVisible(*lfoGraph);
    lfoGraph->refreshUI();
    lfoGraph->getSelector().setVisible(true);
    lfoGraph->linkXY(processor->getMidiParam(P::filterLfoFreqIndex), processor->getMidiParam(P::filterLfoAmpIndex));

    EffectParamSliders::add(*this, *processor, sliders, false);
    const std::pair<int, const char*> labels[] = {
        { P::dryIndex, "Thru" },           { P::wetIndex, "Wet" },           { P::pitchChanceIndex, "Chance" },
        { P::pitchShiftIndex, "Amount" },  { P::pitchRampIndex, "Ramp" },    { P::reverseChanceIndex, "Reverse" },
        { P::filterLfoAmpIndex, "%" },     { P::filterFreqIndex, "Freq" },   { filterResIndex, "Res" },
        { P::filterLfoFreqIndex, "Freq" }, { P::filterLfoSkewIndex, "Skew" }
    };
    for (const auto& [index, name] : labels)
        if (index < sliders.size())
            EffectParamSliders::relabel(*sliders[index], name);
    // Walks consecutive indices, so renumbering the processor's parameters changes which sliders
    // are forced to be knobs.
    for (int index = P::lengthIndex; index <= P::pitchRampIndex && index < sliders.size(); ++index)
        sliders[index]->forceKnob = true;

    addAndMakeVisible(envelopePanel);
    // This triggers resized(), which dereferences both graphs and places the sliders, so it has to
    // follow their creation.
    setSize(720, 300);
}

GlitchMachineUI::~GlitchMachineUI()
{
    while (! sliders.isEmpty())
        sliders.removeLast();
    lfoGraph.reset();
    filterGraph.reset();
}

void GlitchMachineUI::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < 50 || h < 50)
        return;
    const auto place = [this](int index, int x, int y, int width, int height) {
        if (index < sliders.size())
            sliders[index]->setBounds(x, y, width, height);
    };

    dryMeter.setBounds(0, 0, meterWidth, (int) (0.67 * h));
    wetMeter.setBounds(w - meterWidth, 0, meterWidth, (int) (0.67 * h));

    const int x0 = meterWidth + 4;
    const int column = 2 * (w - 2 * x0) / 3;
    ringView.setBounds(x0, 0, column, juce::jmax(leastRingHeight, 2 * h / 9 - 4));
    const int sequenceY = ringView.getBottom() + 4;
    // The height left for the step pattern once the least knob height and the 20 px heading gap
    // are set aside. At h = 300 the ring ends at 62, the pattern starts at 66 and has room for
    // 170, so it gets its half, 150. At h = 120 the ring takes its minimum of 36, room is 120 - 44
    // - 20 - 40 = 16, and the knobs keep exactly 44.
    const int roomAboveKnobs = h - leastKnobHeight - 8 - 12 - sequenceY;
    sequenceView.setBounds(x0, sequenceY, column, juce::jmax(0, juce::jmin((int) (0.5 * h), roomAboveKnobs)));

    const int knob = (column - 4) / 8;
    // The same 8 + 12 px that roomAboveKnobs subtracts; the two must change together. paint() puts
    // the 10 px headings into this gap.
    const int top = sequenceView.getBottom() + 8 + 12;
    const int knobHeight = h - top;
    // Eight knobs share the column, four on each side of a 4 px gap. At a width of 720 the column
    // is 421 and a knob 52, so the second group starts at 44 + 208 + 4 = 256.
    for (int k = 0; k < 4; ++k)
        place(P::lengthIndex + k, x0 + k * knob, top, knob, knobHeight);
    const int x1 = x0 + 4 * knob + 4;
    place(P::pitchChanceIndex, x1, top, knob, knobHeight);
    place(P::pitchShiftIndex, x1 + knob, top, knob, knobHeight);
    place(P::pitchRampIndex, x1 + 2 * knob, top, knob, knobHeight);
    place(P::reverseChanceIndex, x1 + 3 * knob, top, knob, knobHeight);

    const int right = sequenceView.getRight() + 4;
    const int rightWidth = w - right - meterWidth - 4;
    // Leaves a 15 px strip to the left of the graph and one below it for the thin sliders. The
    // lower strip ends level with the ring view, since the graph is shorter by the same 15 px.
    lfoGraph->setBounds(right + bar, 0, rightWidth - bar, ringView.getHeight() - bar);
    const auto lfo = lfoGraph->getBounds();
    const int half = lfo.getWidth() / 2 - 2;
    place(P::filterLfoFreqIndex, lfo.getX(), lfo.getBottom(), half, bar);
    place(P::filterLfoSkewIndex, lfo.getX() + half + 4, lfo.getBottom(), half, bar);
    place(P::filterLfoAmpIndex, lfo.getX() - bar, lfo.getY(), bar, lfo.getHeight());

    // Starts level with the step pattern, and together with the frequency slider below it ends
    // level with it too, so the two columns line up.
    filterGraph->setBounds(lfo.getX() + 2, sequenceView.getY(), rightWidth - bar, sequenceView.getHeight() - bar);
    filterGraph->responseTypeBox.setVisible(true);
    filterGraph->responseTypeBox.toFront(false);
    filterGraph->fadeCombos = true;
    filterGraph->refreshUI();
    const auto graph = filterGraph->getBounds();
    place(P::filterFreqIndex, graph.getX(), graph.getBottom(), graph.getWidth(), bar);
    place(filterResIndex, graph.getX() - bar, graph.getY(), bar, graph.getHeight());

    const int envelopeY = graph.getBottom() + bar + 4;
    envelopePanel.setBounds(graph.getX() - bar, envelopeY, rightWidth, h - envelopeY);
}

void GlitchMachineUI::paint(juce::Graphics& g)
{
    // pitchRampIndex is the highest index the headings use, so this one check covers the four
    // lookups below.
    if (sliders.size() <= P::pitchRampIndex)
        return;
    const auto header = [&](int first, int last, const juce::String& title) {
        const auto a = sliders[first]->getBounds(), b = sliders[last]->getBounds();
        // Knobs without bounds, as when resized() has returned early on a panel under 50 px, get
        // no heading.
        if (a.isEmpty())
            return;
        paintHeader(g, this, title,
                    juce::Rectangle<float>((float) a.getX(), (float) a.getY() - 10.0f,
                                           (float) (b.getRight() - a.getX()), 10.0f),
                    false);
    };
    header(P::lengthIndex, P::panIndex, "Grain");
    header(P::pitchChanceIndex, P::pitchRampIndex, "Pitch Shift");
}
