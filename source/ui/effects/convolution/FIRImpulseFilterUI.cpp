/*
 * Registers and builds the convolution engine's small panel, whose sliders come from the engine's
 * parameters and whose frame is an IR_Histogram on the same engine. The constructor's closing
 * setSize() runs resized(), so the children are created before it.
 */
#include "ui/effects/convolution/FIRImpulseFilterUI.h"

#include "effects/convolution/ConvolutionProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/toolkit/StyleSheet.h"

void FIRImpulseFilterUI::installMakers()
{
    using Of = ConvolutionProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new FIRImpulseFilterUI(&p); });
}

FIRImpulseFilterUI::FIRImpulseFilterUI(ConvolutionProcessor* e) : engine(e), histogram(e)
{
    if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
        loadButton.setImages(&sheet->folderShapeIcon, nullptr, nullptr, nullptr, &sheet->folderShapeIcon);
    loadButton.setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    loadButton.setWantsKeyboardFocus(false);
    loadButton.addListener(this);

    // Added before the sliders, so it lies behind them: at 300 x 120 the view covers y = 48 to
    // 118, while the first slider runs from 10 to 110 and crosses it.
    addAndMakeVisible(histogram);
    EffectParamSliders::add(*this, *engine, sliders, false);
    for (auto* slider : sliders)
        slider->style = QV_Slider::shapeFollowingStyle;
    setSize(300, 120);
}

// The members go in reverse: the view, the button, then the controls from the last.
FIRImpulseFilterUI::~FIRImpulseFilterUI() { loadButton.removeListener(this); }

void FIRImpulseFilterUI::resized()
{
    const int w = getWidth(), h = getHeight();
    loadButton.setBounds(w - 42, 2, 40, 40);
    if (! sliders.isEmpty())
        sliders.getFirst()->setBounds(10, 10, 20, 100);
    histogram.setBounds(10, h - 72, w - 20, 70);
}
