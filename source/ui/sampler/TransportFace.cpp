/*
 * Paints a button body and, on top of it, the parameter's icon or, failing that, the button's
 * name.
 */
#include "ui/sampler/TransportFace.h"

#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/StyleSheet.h"

void paintTransportFace(juce::Graphics& g, QV_Button& button, MidiParam* param, bool on)
{
    // Drawn before the parameter is looked at, so a button without one still gets its body.
    paintAsButton(g, button, button.isMouseOverOrDragging(), false, on);
    auto* valueObject = param != nullptr ? param->getParam() : nullptr;
    if (valueObject == nullptr)
        return;
    auto icon = on && ! valueObject->getOnIconPath().isEmpty() ? valueObject->getOnIconPath()
                                                               : valueObject->getIconPath();
    // A 60 x 20 button gives min(12, 4) = 4 pixels of margin.
    const auto m = juce::jmin(button.getWidth() / 5, button.getHeight() / 5);
    if (icon.isEmpty())
    {
        // A parameter without an icon shows its name, as every parameter button does.
        g.setColour(button.getContentColour(false).withBrightness(
            StyleSheet::paletteColour(button, StyleSheet::textColorId, juce::Colours::white).getBrightness()));
        // The text is at most 14 high and shrinks on buttons lower than 20: a height of 16 gives
        // 10.
        g.setFont(StyleSheet::getFont({ (float) (juce::jmin(button.getHeight(), 20) - 6), juce::Font::plain },
                                      StyleSheet::standardKerning));
        g.drawText(button.getName(), m / 2, m / 2, button.getWidth() - m, button.getHeight() - m,
                   juce::Justification::centred, true);
        return;
    }
    const auto area = button.getLocalBounds().reduced(m).toFloat();
    // The icon is a copy, so scaling it leaves the parameter's path as it was; true keeps its
    // proportions.
    icon.applyTransform(icon.getTransformToScaleToFit(area, true));
    g.setColour(button.getContentColour(true));
    g.fillPath(icon);
}
