/*
 * Lays out three parameter knobs beside the per-band level rows and paints the captions above the
 * rows' right end. The knobs and the rows are each built from the processor, and this class passes
 * no values between them. The processor must not be null.
 */
#include "ui/effects/dynamics/MBandCompressorUI.h"

#include "effects/dynamics/MultibandCompressor.h"
#include "framework/plugin/PluginViews.h"

void MBandCompressorUI::installMakers()
{
    using Of = MBandCompressorProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* {
        auto* ui = new MBandCompressorUI(&p);
        // The constructor sets no size, so the maker does; this runs resized once the children
        // exist.
        ui->setSize(MBandCompressorUI::naturalWidth, MBandCompressorUI::naturalHeight);
        return ui;
    });
}

namespace
{
using M = MBandCompressorProcessor;
}

MBandCompressorUI::MBandCompressorUI(MBandCompressorProcessor* p) : processor(p)
{
    bandRows = std::make_unique<BandedAudioLevelIndicators>(processor);
    addAndMakeVisible(*bandRows);
    knobA = std::make_unique<QV_Slider>(processor->getMidiParam(M::midMixIndex));
    knobB = std::make_unique<QV_Slider>(processor->getMidiParam(M::hiMixIndex));
    // The index is the low band's threshold plus ratioOffset, so it relies on the processor's
    // parameter order.
    knobC = std::make_unique<QV_Slider>(processor->getMidiParam(M::loThresholdIndex + M::ratioOffset));
    for (auto* knob : { knobA.get(), knobB.get(), knobC.get() })
        addAndMakeVisible(*knob);
}

MBandCompressorUI::~MBandCompressorUI()
{
    knobA.reset();
    knobB.reset();
    knobC.reset();
    bandRows.reset();
}

void MBandCompressorUI::resized()
{
    knobA->setBounds(10, 20, 35, 35);
    knobB->setBounds(10, 60, 35, 35);
    knobC->setBounds(10, 100, 35, 35);
    // At the natural width of 400 the rows span x 50 to 310.
    bandRows->setBounds(50, 20, getWidth() - 140, 120);
}

void MBandCompressorUI::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth();
    g.fillAll(StyleSheet::paletteColour(*this, StyleSheet::backgroundColorId, juce::Colours::black));
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white));
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    // The two text boxes overlap, but their centres are 30 px apart: 335 and 365 at width 400.
    g.drawText("slope", w - 100, 10, 70, 17, juce::Justification::centred, false);
    g.drawText("thres", w - 70, 10, 70, 17, juce::Justification::centred, false);
}
