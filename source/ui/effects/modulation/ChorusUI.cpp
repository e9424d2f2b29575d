/*
 * Builds the chorus panel and registers the functions that create it, alone or inside an effect
 * window. The constructor makes the sliders and the graph, resized places them, and
 * paintOverChildren draws the delay marker on top from values the processor publishes.
 */
#include "ui/effects/modulation/ChorusUI.h"

#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"

#include "effects/modulation/ChorusProcessor.h"
#include "ui/effects/EffectEditorWindow.h"

void ChorusUI::installMakers()
{
    using Of = ChorusProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new ChorusUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, EffectEditorWindow::towardViolet(juce::Colours::yellow), p.createNativeUI());
    });
}

ChorusUI::ChorusUI(ChorusProcessor* p) : processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, false);
    // getGraph allocates a new graph and hands it over, so the unique_ptr must own it.
    graph.reset(processor->getLFO().getGraph());
    addAndMakeVisible(*graph);
    // Comes last because setSize runs resized, which dereferences the graph and the sliders.
    setSize(450, 200);
}

ChorusUI::~ChorusUI() { stopTimer(); }

int ChorusUI::getMarkerX() const
{
    const int length = processor->getPublishedLineLength();
    // A length of zero puts the marker at the centre. With lag 100, length 1000 and width 450,
    // share is 0.2 and x is 135; beyond a quarter of the length x turns negative.
    const double share = length > 0 ? 2.0 * (double) processor->getPublishedLag() / (double) length : 0.0;
    return (int) ((0.5 - share) * (double) getWidth());
}

void ChorusUI::paintOverChildren(juce::Graphics& g)
{
    const auto top = 0.0f, bottom = (float) markerHeight;
    g.setColour(juce::Colours::white);
    g.drawVerticalLine(getWidth() / 2, top, bottom);
    g.setColour(juce::Colours::yellowgreen);
    g.drawVerticalLine(getMarkerX(), top, bottom);
}

void ChorusUI::resized()
{
    const int w = getWidth(), h = getHeight(), column = w / 4;
    graph->setBounds(0, 0, w, h / 2);
    const int order[] = { ChorusProcessor::mixIndex, ChorusProcessor::freqIndex, ChorusProcessor::delayIndex,
                          ChorusProcessor::depthIndex };
    for (int i = 0; i < 4; ++i)
        getSlider(order[i]).setBounds(i * column, h / 2 + 4, column, h / 2 - 8);
}
