/*
 * Builds the tremolo panel and registers the functions that create it, alone or inside an effect
 * window. The constructor prepares the sliders and an owned graph before setSize triggers the
 * first layout.
 */
#include "ui/effects/modulation/TremoloUI.h"

#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"

#include "effects/modulation/TremoloProcessor.h"
#include "ui/effects/EffectEditorWindow.h"

void TremoloUI::installMakers()
{
    using Of = TremoloProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new TremoloUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, EffectEditorWindow::towardViolet(juce::Colours::aquamarine),
                                        p.createNativeUI(), { 600, 300 });
    });
}

TremoloUI::TremoloUI(TremoloProcessor* p) : processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, true);
    // The graph arrives already linked to the LFO's own parameters, so no linkXY is needed here.
    graph.reset(processor->getLFO().getGraph());
    addAndMakeVisible(*graph);
    setWantsKeyboardFocus(false);
    setSize(450, 200);
}

TremoloUI::~TremoloUI() = default;

void TremoloUI::resized()
{
    const int w = getWidth(), h = getHeight();
    getSlider(TremoloProcessor::skewIndex).setBounds(20, 0, w / 2 - 25, 20);
    getSlider(TremoloProcessor::mixIndex).setBounds(w / 2 + 25, 0, w / 2 - 25, 20);
    getSlider(TremoloProcessor::depthIndex).setBounds(0, 25, 20, h - 45);
    // The 45 px taken from the height are 25 above the graph and 20 for the Freq strip: at height
    // 200 the graph spans 25 to 180.
    graph->setBounds(20, 25, w - 25, h - 45);
    getSlider(TremoloProcessor::freqIndex).setBounds(graph->getX(), graph->getBottom(), graph->getWidth(), 20);
}
