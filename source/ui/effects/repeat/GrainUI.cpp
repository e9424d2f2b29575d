/*
 * Puts a GrainProcessor behind a measure view, option buttons and a row of knobs. The view pulls:
 * its base class asks for positions and levels on a timer and while painting, and the overrides
 * pass each question to the processor. The buttons push, storing their toggle state in the
 * processor when clicked.
 */
#include "ui/effects/repeat/GrainUI.h"

#include "effects/stutter/GrainProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"

void GrainUI::installMakers()
{
    using Of = GrainProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new GrainUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, juce::Colours::violet.withBrightness(0.1f), p.createNativeUI());
    });
}

//==== The measure view ===============================================================================
GrainUI::MeasureViewer::MeasureViewer(GrainProcessor* p)
    : MeasureEnvelopeView(
        *p, { GrainProcessor::enabledIndex, GrainProcessor::grainLengthIndex, GrainProcessor::grainPositionIndex },
        juce::Image::RGB, false),
      processor(p)
{}

// The base class stretches the image over the full width and half the height, so these factors
// give one and a half times the needed pixels in both directions. A view of 692 by 117 gets an
// image of 1038 by 87.
void GrainUI::MeasureViewer::resized() { rescaleImage((int) (1.5 * getWidth()), (int) (0.75 * getHeight())); }

// The forwarders keep no copy, so a changed measure length shows at the base class's next tick,
// where it clears the drawn envelope.
int GrainUI::MeasureViewer::recordLength() const { return processor->getMeasureLength(); }
int GrainUI::MeasureViewer::writePosition() const { return processor->getWritePosition(); }
float GrainUI::MeasureViewer::levelOver(int start, int count) const { return processor->getRecordLevel(start, count); }
int GrainUI::MeasureViewer::grainStart() const { return processor->getGrainStart(); }
float GrainUI::MeasureViewer::grainReadPosition() const { return processor->getGrainReadPosition(); }
double GrainUI::MeasureViewer::absGrainLength() const { return processor->getAbsGrainLength(); }
double GrainUI::MeasureViewer::relGrainLength() const { return processor->getRelGrainLength(); }
double GrainUI::MeasureViewer::winLength() const { return processor->getWinLength(); }
bool GrainUI::MeasureViewer::isTriggered() const { return processor->isTriggered(); }

//==== The panel ======================================================================================
GrainUI::GrainUI(GrainProcessor* p) : measureView(p), processor(p)
{
    addAndMakeVisible(measureView);
    for (auto* button : { &gateButton, &riaaButton, &aaButton, &dynamicsButton })
    {
        button->setClickingTogglesState(true);
        addAndMakeVisible(button);
    }
    // Switching on also sets the gate's target to 1; switching off clears the flag and leaves the
    // target as it was.
    gateButton.onClick = [this] {
        const bool on = gateButton.getToggleState();
        processor->gateEnabled.store(on);
        if (on)
            processor->setGateTarget(1.0f);
    };
    dynamicsButton.onClick = [this] { processor->dynamicsEnabled.store(dynamicsButton.getToggleState()); };
    EffectParamSliders::add(*this, *processor, sliders, false);
    setSize(700, 250);
}

GrainUI::~GrainUI()
{
    while (! sliders.isEmpty())
        sliders.removeLast();
}

GrainUI* GrainUI::clone() const { return new GrainUI(processor); }

void GrainUI::resized()
{
    const int w = getWidth(), h = getHeight();
    measureView.setBounds(4, 4, w - 8, h / 2 - 8);
    const int y0 = h / 2 + 4;
    gateButton.setBounds(4, y0, 100, 25);
    dynamicsButton.setBounds(4, y0 + 30, 100, 25);
    // Knobs stand 80 px apart from x = 150 in index order, so the grain parameters have to be
    // numbered consecutively from grainLengthIndex to fadeLengthIndex. The sixth in the run spans
    // 550 to 630.
    for (int index = GrainProcessor::grainLengthIndex; index <= GrainProcessor::fadeLengthIndex; ++index)
        if (index < sliders.size())
            sliders[index]->setBounds(150 + 80 * (index - GrainProcessor::grainLengthIndex), y0, 80, 80);
}
