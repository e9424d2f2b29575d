/*
 * Draws the view's outline afresh on a timer and also supplies the engine method that creates such
 * a view.
 */
#include "ui/effects/convolution/IR_Histogram.h"

#include "effects/convolution/ConvolutionProcessor.h"
#include "ui/toolkit/StyleSheet.h"

juce::Component* ConvolutionProcessor::createIRGraph() { return new IR_Histogram(this); }

IR_Histogram::IR_Histogram(ConvolutionProcessor* e) : engine(e) { startTimer(repaintMs); }

IR_Histogram::~IR_Histogram() { stopTimer(); }

void IR_Histogram::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < smallestSide || h < smallestSide)
        return;

    auto top = findColour(StyleSheet::raisedColorId).withMultipliedBrightness(0.5f);
    // The hue turns slightly with the width: at 280 pixels by 280 / 15000, about 0.019 of the
    // colour circle.
    auto bottom = findColour(StyleSheet::panelColorId).withRotatedHue((float) w / 15000.0f);
    // No mouse or focus event repaints here, so a change can take until the next timer tick, up to
    // 500 ms, to show. Both states multiply: the bottom colour gets 1.25 x 1.5 = 1.875.
    if (isMouseOverOrDragging())
    {
        top = top.withMultipliedBrightness(1.2f);
        bottom = bottom.withMultipliedBrightness(1.25f);
    }
    if (hasKeyboardFocus(false))
    {
        bottom = bottom.withMultipliedBrightness(1.5f);
        top = top.withMultipliedBrightness(1.4f);
    }
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.drawRect(0, 0, w, h, 2);
}
