/*
 * Builds the flanger panel and registers the functions that create it, alone or inside a 600 by
 * 300 effect window. The graph and the goniometer each act as a two-parameter pad, and the strip
 * sliders along their edges show the same parameters. resized works from the graph outwards, since
 * the later positions derive from its bounds.
 */
#include "ui/effects/modulation/FlangerUI.h"

#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"

#include "effects/modulation/FlangerProcessor.h"
#include "ui/effects/EffectEditorWindow.h"

void FlangerUI::installMakers()
{
    using Of = FlangerProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new FlangerUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, EffectEditorWindow::towardViolet(juce::Colours::red), p.createNativeUI(),
                                        { 600, 300 });
    });
}

// The initialisers read p, not processor: graph and goniometer are declared first, so processor is
// not yet set when they are built.
FlangerUI::FlangerUI(FlangerProcessor* p)
    : graph(p->getLFO().getGenerator()), goniometer(p->getLockFreeQueue(0), p->getLockFreeQueue(1)), processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, true);
    addAndMakeVisible(graph);
    // Horizontal is Freq and vertical is Depth, matching the strips below and to the left of the
    // graph.
    graph.linkXY(processor->getMidiParam(FlangerProcessor::freqIndex),
                 processor->getMidiParam(FlangerProcessor::depthIndex));
    addAndMakeVisible(goniometer);
    goniometer.linkXY(processor->getMidiParam(FlangerProcessor::feedbackIndex),
                      processor->getMidiParam(FlangerProcessor::spreadIndex));
    setWantsKeyboardFocus(false);
    // Triggers resized, so the sliders must already exist.
    setSize(500, 200);
    setTooltip("Flanger\nA flanger creates a subtle audio doubling effect.  We use stereo spreading and feedback to "
               "heighten the effect.");
}

FlangerUI::~FlangerUI() = default;

void FlangerUI::resized()
{
    const int w = getWidth(), h = getHeight();
    graph.setBounds(15, 0, w / 2 - 20, (int) (0.55 * h));
    getSlider(FlangerProcessor::freqIndex).setBounds(15, graph.getBottom(), graph.getWidth(), 15);
    getSlider(FlangerProcessor::depthIndex).setBounds(graph.getX() - 15, 0, 15, graph.getHeight());

    const int r = getSlider(FlangerProcessor::freqIndex).getBottom() + 4;
    // Knobs are square, limited by a quarter of the graph's width or the height left. At 500 by
    // 200 the graph is 230 wide and r is 129, so s is min(57, 71) = 57.
    const int s = juce::jmin(graph.getWidth() / 4, h - r);
    const int knobs[] = { FlangerProcessor::mixIndex, FlangerProcessor::warpIndex, FlangerProcessor::tearIndex,
                          FlangerProcessor::toneIndex };
    for (int i = 0; i < 4; ++i)
        getSlider(knobs[i]).setBounds(15 + i * s, r, s, s);

    // The 25 px gap leaves room for the Spread strip, which takes its last 15 px.
    const int g = graph.getRight() + 25;
    goniometer.setBounds(g, 0, w - g, h - 15);
    getSlider(FlangerProcessor::spreadIndex).setBounds(g - 15, 0, 15, h - 15);
    getSlider(FlangerProcessor::feedbackIndex).setBounds(g, goniometer.getBottom(), goniometer.getWidth(), 15);
}
