/*
 * Builds Zindora's panel, a graphic equaliser view with a narrow column of switches and knobs
 * beside it, and registers the makers of the panel and its editor. The editor's maker also
 * recolours the default look and feel before any view is made. The switches are handed their
 * parameters at construction, so the panel itself passes no values on.
 */
#include "ui/effects/distortion/ZindoraProcessorUI.h"

#include "effects/distortion/ZindoraProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/toolkit/StyleSheet.h"

void ZindoraProcessorUI::installMakers()
{
    using Of = ZindoraProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new ZindoraProcessorUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
        // These colours go to the application's default look and feel, not just to this editor,
        // and only if it is a StyleSheet. The palette is built first so that the single colours
        // set after it stand, and the components are refreshed once all are in.
        if (auto* sheet = dynamic_cast<StyleSheet*>(&laf))
        {
            sheet->buildColors(juce::Colours::red.withBrightness(0.1f));
            // A darker, less saturated red than the palette builds, turned a little towards magenta.
            constexpr float hue = -0.12f;
            // Hue runs in a circle from 0 to 1, so turning red, at 0, by -0.12 gives 0.88.
            const auto red = juce::Colours::red.withRotatedHue(hue).withSaturation(0.6f);
            // Brightness 0 is black whatever the hue; the panel and raised colours then step up to
            // 0.2 and 0.4.
            laf.setColour(StyleSheet::backgroundColorId, red.withBrightness(0.0f));
            laf.setColour(StyleSheet::panelColorId, red.withBrightness(0.2f));
            laf.setColour(StyleSheet::raisedColorId, red.withBrightness(0.4f));
            laf.setColour(StyleSheet::outlineColorId,
                          juce::Colours::orangered.withRotatedHue(hue).withSaturation(0.8f).withBrightness(0.4f));
            laf.setColour(StyleSheet::accentColorId, juce::Colours::aliceblue);
            sheet->refreshComponentColors();
        }
        return new AP_Editor(p.createNativeUI(), &p);
    });
}

ZindoraProcessorUI::ZindoraProcessorUI(ZindoraProcessor* p)
    : processor(p), limitButton(p->getMidiParam(ZindoraProcessor::limitIndex)),
      filterButton(p->getMidiParam(ZindoraProcessor::filterIndex))
{
    EffectParamSliders::add(*this, *processor, sliders, false);
    for (auto* slider : sliders)
    {
        slider->style = QV_Slider::shapeFollowingStyle;
        slider->forceKnob = true;
    }
    eqPanel.reset(processor->getGraphicEQ().createNativeUI());
    if (eqPanel != nullptr)
        addAndMakeVisible(*eqPanel);
    addAndMakeVisible(limitButton);
    addAndMakeVisible(filterButton);
    // Kept last, because the size change calls resized(), which needs the knobs and switches.
    setSize(670, 280);
}

ZindoraProcessorUI::~ZindoraProcessorUI()
{
    eqPanel.reset();
    // Deletes the sliders one by one from the end, while the switches and the rest of the panel
    // still exist.
    while (! sliders.isEmpty())
        sliders.removeLast();
}

void ZindoraProcessorUI::resized()
{
    const int w = getWidth(), h = getHeight();
    if (eqPanel != nullptr)
        eqPanel->setBounds(0, 4, w - 58, h - 4);
    // The column is 58 wide: a gap of 4, controls of 50 and 4 more at the right edge.
    const int x1 = w - 58 + 4;
    limitButton.setBounds(x1, 4, 50, 22);
    filterButton.setBounds(x1, limitButton.getBottom(), 50, 22);
    const int y2 = filterButton.getBottom() + 4;
    // The 8 covers the gap between the knobs and the one below them. At height 280 y2 is 52, so
    // each knob is (280 - 52 - 8) / 2 = 110 high and "Mix" ends at 276.
    const int knob = (h - y2 - 8) / 2;
    getSlider(ZindoraProcessor::qIndex).setBounds(x1, y2, w - x1 - 4, knob);
    getSlider(ZindoraProcessor::mixIndex).setBounds(x1, y2 + knob + 4, w - x1 - 4, knob);
}
