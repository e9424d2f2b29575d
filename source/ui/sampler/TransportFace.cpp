#include "ui/sampler/TransportFace.h"

#include "ui/toolkit/ButtonPainter.h"

void paintTransportFace(juce::Graphics& g, QV_Button& button, MidiParam* param, bool on)
{
    paintAsButton(g, button, button.isMouseOverOrDragging(), false, on);
    auto* valueObject = param != nullptr ? param->getParam() : nullptr;
    if (valueObject == nullptr)
        return;
    auto icon = on && ! valueObject->getOnIconPath().isEmpty() ? valueObject->getOnIconPath()
                                                               : valueObject->getIconPath();
    if (icon.isEmpty())
        return;
    const auto m = juce::jmin(button.getWidth() / 5, button.getHeight() / 5);
    const auto area = button.getLocalBounds().reduced(m).toFloat();
    icon.applyTransform(icon.getTransformToScaleToFit(area, true));
    g.setColour(button.getContentColour(true));
    g.fillPath(icon);
}
