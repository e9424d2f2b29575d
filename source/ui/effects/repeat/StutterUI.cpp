/*
 * Lays out the stutter's panel and ties its controls to one StutterProcessor, held by raw pointer,
 * which has to live as long as the panel is in use. The measure view holds no recording data: its
 * overrides pass each question on to the processor and the base class draws from the answers.
 * Knobs are placed by parameter index, so their array has to stay in parameter order. The two
 * buttons write straight to the processor's flags.
 */
#include "ui/effects/repeat/StutterUI.h"

#include "effects/stutter/StutterProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"

void StutterUI::installMakers()
{
    using Of = StutterProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new StutterUI(&p); });
    // The window is built around whatever createNativeUI() returns, so this maker does not
    // construct the panel itself.
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, EffectEditorWindow::towardViolet(juce::Colours::aquamarine),
                                        p.createNativeUI());
    });
}

//==== The measure view ===============================================================================
StutterUI::MeasureViewer::MeasureViewer(StutterProcessor* p)
    : MeasureEnvelopeView(
        *p,
        { StutterProcessor::enabledIndex, StutterProcessor::grainLengthIndex, StutterProcessor::grainPositionIndex },
        juce::Image::RGB, true),
      processor(p)
{}

// The image gets 1.5 times the view's width and three quarters of its height: a 632 by 117 view
// has 948 by 87 pixels. Under 100 px wide or 20 px high the last image is kept, so a collapsed
// layout does not squash the drawn recording.
void StutterUI::MeasureViewer::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w >= 100 && h >= 20)
        rescaleImage((int) (1.5 * w), (int) (1.5 * h * 0.5));
}

int StutterUI::MeasureViewer::recordLength() const { return processor->getRecordLength(); }
int StutterUI::MeasureViewer::writePosition() const { return processor->getWritePosition(); }
float StutterUI::MeasureViewer::levelOver(int start, int count) const
{
    return processor->getRecordLevel(start, count);
}
int StutterUI::MeasureViewer::grainStart() const { return processor->getGrainStart(); }
float StutterUI::MeasureViewer::grainReadPosition() const { return processor->getGrainReadPosition(); }
double StutterUI::MeasureViewer::absGrainLength() const { return processor->getAbsGrainLength(); }
double StutterUI::MeasureViewer::relGrainLength() const { return processor->getRelGrainLength(); }
double StutterUI::MeasureViewer::winLength() const { return processor->getWinLength(); }
bool StutterUI::MeasureViewer::isTriggered() const { return processor->isTriggered(); }

//==== The panel ======================================================================================
StutterUI::StutterUI(StutterProcessor* p)
    : stuttersMeter(&p->stutterNode, "Stutters"), thruMeter(&p->thruNode, "Thru"), measureView(p), processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, false);
    addAndMakeVisible(stuttersMeter);
    addAndMakeVisible(thruMeter);
    addAndMakeVisible(measureView);
    for (auto* button : { &gateButton, &dynamicsButton })
    {
        button->setClickingTogglesState(true);
        addAndMakeVisible(button);
    }
    // The flag is stored before openGate() runs, so gating is already on when the gate opens;
    // switching off just clears the flag.
    gateButton.onClick = [this] {
        const bool on = gateButton.getToggleState();
        processor->gateEnabled.store(on);
        if (on)
            processor->openGate();
    };
    dynamicsButton.onClick = [this] { processor->dynamicsEnabled.store(dynamicsButton.getToggleState()); };
    // Sizing comes last because it runs resized(), which places the knobs and children added
    // above.
    setSize(700, 250);
}

StutterUI::~StutterUI()
{
    // Knobs go from last to first, while the meters, the measure view and the buttons still exist.
    while (! sliders.isEmpty())
        sliders.removeLast();
}

void StutterUI::resized()
{
    const int w = getWidth(), h = getHeight();
    measureView.setBounds(4, 4, w - 8 - 60, h / 2 - 8);
    stuttersMeter.setBounds(w - 60, 0, 30, (3 * h) / 4);
    thruMeter.setBounds(w - 30, 0, 30, (3 * h) / 4);
    const int y0 = h / 2 + 4;
    gateButton.setBounds(4, y0, 100, 25);
    dynamicsButton.setBounds(4, y0 + 30, 100, 25);
    // Below 168 px (a rack row) the knobs shrink to the height under the measure view instead of
    // reaching past the panel's bottom.
    const int knob = juce::jlimit(0, 80, h - y0);
    // At a height of 250, y0 is 129 and the knobs get their full 80 px; at 100, y0 is 54 and they
    // shrink to 46, still 80 px apart. The size check passes over indices that have no knob.
    for (int index = StutterProcessor::grainLengthIndex; index <= StutterProcessor::fadeLengthIndex; ++index)
        if (index < sliders.size())
            sliders[index]->setBounds(150 + 80 * (index - StutterProcessor::grainLengthIndex), y0, knob, knob);
}
