/*
 * Builds the knobs from the effect's parameters, stacks them in two groups and paints a rounded,
 * translucent backing with a two-tone edge.
 */
#include "ui/effects/convolution/TessarineParamPanel.h"

#include "effects/convolution/TessarineProcessor.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/toolkit/StyleSheet.h"

TessarineUI::ParamPanel::ParamPanel(TessarineProcessor* p) : processor(p)
{
    EffectParamSliders::add(*this, *processor, sliders, false);
    for (auto* slider : sliders)
        slider->forceKnob = true;
}

TessarineUI::ParamPanel::~ParamPanel() = default; // the controls go from the last to the first

void TessarineUI::ParamPanel::resized()
{
    const int n = sliders.size();
    // Ensures that the three wide knobs exist, and keeps n - 2 below from being zero.
    if (n < 3)
        return;
    // With 8 sliders and a panel of 115 x 423, r is 415 / 6 = 69.2 and k is 65, so the first three
    // knobs start at y = 0, 69 and 138.
    const float r = (float) (getHeight() - 8) / (float) (n - 2);
    const int k = (int) (r - 4.0f);
    for (int i = 0; i < 3; ++i)
        sliders[i]->setBounds(4, (int) ((float) i * r), getWidth() - 8, k);

    if (n < 5)
        return;
    // Continuing the example: top is 207, a is 208 and s is 52, so the bands start at y = 207,
    // 259, 311 and 363, with x = 31 to centre them. The loop ends at n - 2, so the last slider
    // gets no bounds.
    const int top = sliders[2]->getBottom() + 4;
    const float a = (float) (getHeight() - top - 8);
    const int s = (int) (a * 0.25f);
    for (int i = 3; i <= n - 2; ++i)
        sliders[i]->setBounds((int) ((float) getWidth() / 2.0f - a * 0.125f),
                              (int) ((float) (i - 3) * a * 0.25f + (float) top), s, s);
}

void TessarineUI::ParamPanel::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto c = findColour(StyleSheet::backgroundColorId).withAlpha(0.9f);
    g.setColour(c);
    // The jmax calls keep the width and height from going negative while the panel is only a pixel
    // or two in size.
    g.fillRoundedRectangle(1.0f, 1.0f, juce::jmax(w - 2.0f, 0.0f), juce::jmax(h - 2.0f, 0.0f), 4.0f);

    const auto a = c.withMultipliedBrightness(1.35f);
    const auto b = c.withMultipliedBrightness(0.75f).withRotatedHue(w / 15000.0f);
    g.setGradientFill(juce::ColourGradient(a, 0.2f * w, 0.2f * h, b, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle(1.5f, 1.5f, juce::jmax(w - 3.0f, 0.0f), juce::jmax(h - 3.0f, 0.0f), 4.0f, 1.5f);
    // The same gradient with its colours swapped, half overlapping the first stroke, gives the
    // edge a light and a dark line.
    g.setGradientFill(juce::ColourGradient(b, 0.2f * w, 0.2f * h, a, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle(0.75f, 0.75f, juce::jmax(w - 1.5f, 0.0f), juce::jmax(h - 1.5f, 0.0f), 4.0f, 1.5f);
}
