/*
 * Builds the reverb's panel from the processor's parameters and keeps its two graphs in step with
 * the filter's switch. The constructor makes one knob per parameter, and resized() then places
 * them by parameter index and gives the ones without a place empty bounds. Changes reach
 * refreshUI() from the processor's change messages, the button clicks and the panel's entry into a
 * window. The processor is held by raw pointer and has to outlive the panel, whose destructor
 * still calls it.
 */
#include "ui/effects/reverb/Reverb_Editor.h"

#include "effects/reverb/ReverbProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "modulation/sources/WaveGenMod.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

void Reverb_Editor::installMakers()
{
    using Of = ReverbProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* {
        auto* panel = new Reverb_Editor(&p);
        // Replaces the 800 by 400 the constructor set, so the layout runs a second time at this
        // size.
        panel->setSize(400, 200);
        return panel;
    });
}

namespace
{
using P = ReverbProcessor;
// Parameters that have a knob, so that knob and parameter indices stay equal, but no place in the
// layout.
constexpr int unplaced[] = { P::freezeIndex,  P::firstFilterIndex, P::firstFilterIndex + 1, P::firstFilterIndex + 4,
                             P::lfoSkewIndex, P::lfoPhaseIndex,    P::lfoPhaseIndex + 1 };

// Gives null when the reverb's LFO is not a WaveGenMod; the wave graph is then made with a null
// generator.
std::shared_ptr<WaveGenerator> lfoGenerator(ReverbProcessor& p)
{
    auto* wave = dynamic_cast<WaveGenMod*>(p.getLfo().get());
    return wave != nullptr ? wave->getSharedGenerator() : nullptr;
}
} // namespace

Reverb_Editor::Reverb_Editor(ReverbProcessor* p) : processor(p)
{
    freezeButton.setClickingTogglesState(true);
    freezeButton.onClick = [this] { refreshUI(); };

    auto& filter = processor->getFilter();
    filterGraph = std::make_unique<FilterGraph>(&filter);
    // The reverb's alias of the filter's "Enabled": the same value, learnt and automated as the reverb's.
    filterButton = std::make_unique<QV_Button>(processor->getMidiParam(P::firstFilterIndex));
    filterButton->onClick = [this] { refreshUI(); };

    // The last alias (the filter's own LFO phase) has no control here.
    for (int i = 0; i < processor->getNumParams() - 1; ++i)
    {
        // A knob is added even for a null parameter: leaving one out would shift all later knobs
        // away from their parameter's index.
        auto* param = processor->getMidiParam(i);
        auto* slider = sliders.add(new QV_Slider(param));
        addAndMakeVisible(slider);
        // The display name: the host name of a re-linked LFO control still names the filter slot it was.
        if (param != nullptr && param->getName().isNotEmpty())
            EffectParamSliders::relabel(*slider, param->getName());
    }

    waveGraph = std::make_unique<WaveGeneratorGraph>(lfoGenerator(*processor));
    waveGraph->linkXY(processor->getMidiParam(P::lfoFreqIndex), processor->getMidiParam(P::lfoAmpIndex));
    addAndMakeVisible(*waveGraph);
    addAndMakeVisible(*filterGraph);
    addAndMakeVisible(*filterButton);
    addChildComponent(freezeButton);

    // Registered once the graphs exist, since a change message leads to refreshUI(), which uses
    // both of them.
    processor->addChangeListener(this);
    setSize(800, 400);
}

Reverb_Editor::~Reverb_Editor()
{
    // Unregistering comes first, so that no change message can reach refreshUI() after the graphs
    // are gone.
    processor->removeChangeListener(this);
    // Children go in the reverse of their making.
    filterButton.reset();
    waveGraph.reset();
    filterGraph.reset();
    sliders.clear();
}

void Reverb_Editor::refreshUI()
{
    // A call that comes too early is dropped, not queued; parentHierarchyChanged() calls again
    // when the panel gets a parent.
    if (! RefreshReadiness::isReady(*this, true) || ! isVisible())
        return;
    const bool on = processor->getFilter().getEnabledParam().getParamValue() != 0.0f;
    filterGraph->setEnabled(on);
    waveGraph->setEnabled(on);
}

void Reverb_Editor::resized()
{
    if (sliders.size() < P::lfoPhaseIndex)
        return;
    // The left block is sized from the height alone: three knobs of h / 3 or four of h / 4 both
    // span about h. At 800 by 400 the upper knobs are 133 px and the lower ones 100, PreDelay ends
    // at 399, and the graphs start at 403.
    const int w = getWidth(), h = getHeight();
    const float s = (float) (h / 3), q = (float) (h / 4);
    const int si = (int) s, qi = (int) q;

    getSlider(P::mixIndex).setBounds((int) (s / 2.0f), 0, si, si);
    getSlider(P::sizeIndex).setBounds((int) (1.5f * s), 0, si, si);

    // Nine tenths of a knob down, so the rows overlap slightly: 119 instead of 133 at a height of
    // 400. The upper row is shifted by half a knob and sits between the lower ones.
    const int row2 = (int) (0.9f * s);
    getSlider(P::widthIndex).setBounds(0, row2, si, si);
    getSlider(P::dampingIndex).setBounds(si, row2, si, si);
    getSlider(P::preDelayIndex).setBounds((int) (2.0f * s), row2, si, si);

    const int bottom = h - qi;
    const int bottomRow[] = { P::filterFreqIndex, P::filterResIndex, P::lfoFreqIndex, P::lfoAmpIndex };
    for (int i = 0; i < 4; ++i)
        getSlider(bottomRow[i]).setBounds((int) ((float) i * q), bottom, qi, qi);

    // The switch rests on the top edge of the bottom knob row, and paint() takes its caption strip
    // from these bounds.
    filterButton->setBounds(0, 3 * h / 4 - 15, 15, 15);

    const int x0 = getSlider(P::preDelayIndex).getRight() + 4;
    filterGraph->setBounds(x0, 0, w - x0, 3 * h / 4);
    waveGraph->setBounds(x0, 3 * h / 4, w - x0, h / 4);
    freezeButton.setBounds(x0, 20, w / 2, 20);
    freezeButton.setVisible(false);

    for (int index : unplaced)
        getSlider(index).setBounds({});
}

void Reverb_Editor::paint(juce::Graphics& g)
{
    const auto button = filterButton->getBounds();
    // Ends 2 px before the graph. Before the first layout the bounds are all 0 and the difference
    // is -2, hence the lower limit of 0.
    const int width = juce::jmax(0, filterGraph->getX() - 2 - button.getX());
    const juce::Rectangle<int> strip(button.getX(), button.getY(), width, button.getHeight());
    g.setColour(findColour(StyleSheet::raisedColorId).withAlpha(0.25f));
    g.fillRect(strip);
    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.66f));
    g.setFont(juce::Font(12.0f));
    g.drawText("Filter", strip, juce::Justification::centred);
}
