/*
 * Builds the vibrato panel and registers the functions that create it, alone or inside an effect
 * window. The graph comes from the LFO, is then relinked to the effect's parameters, and is laid
 * out above five equal slider columns.
 */
#include "ui/effects/modulation/VibratoUI.h"

#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"

#include "effects/modulation/VibratoProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/EffectEditorWindow.h"

void VibratoUI::installMakers()
{
    using Of = VibratoProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new VibratoUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        auto* editor = EffectEditorWindow::open(p, EffectEditorWindow::towardViolet(juce::Colours::aquamarine),
                                                p.createNativeUI(), { 600, 300 });
        // The maker still returns the editor when it is not an AP_Editor; only the showRecMods
        // call is skipped.
        if (auto* window = dynamic_cast<AP_Editor*>(editor))
            window->layout.showRecMods(false);
        return editor;
    });
}

VibratoUI::VibratoUI(VibratoProcessor* p) : processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, true);
    graph.reset(processor->getLFO().getGraph());
    addAndMakeVisible(*graph);
    // Must follow getGraph, which links the graph to the LFO's own frequency and amplitude; this
    // call replaces that link.
    graph->linkXY(processor->getMidiParam(VibratoProcessor::freqIndex),
                  processor->getMidiParam(VibratoProcessor::depthIndex));
    setWantsKeyboardFocus(false);
    setSize(450, 200);
}

VibratoUI::~VibratoUI() = default;

void VibratoUI::resized()
{
    const int w = getWidth(), h = getHeight(), column = w / 5;
    graph->setBounds(0, 0, w, h / 2);
    const int order[] = { VibratoProcessor::mixIndex, VibratoProcessor::freqIndex, VibratoProcessor::delayIndex,
                          VibratoProcessor::depthIndex, VibratoProcessor::skewIndex };
    // At 450 by 200 each slider is 90 wide and 92 high, starting at y 104.
    for (int i = 0; i < 5; ++i)
        getSlider(order[i]).setBounds(i * column, h / 2 + 4, column, h / 2 - 8);
}
