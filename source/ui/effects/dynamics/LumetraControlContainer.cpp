/*
 * Lays four parameter sliders side by side in a translucent box that moves with the mouse: a press
 * raises it and starts the drag, and later drag events move it.
 */
#include "ui/effects/dynamics/LumetraControlContainer.h"

#include "effects/dynamics/LumetraAP.h"
#include "ui/toolkit/PaintHeader.h"
#include "ui/toolkit/PaintShine.h"

LumetraUI::ControlContainer::ControlContainer(LumetraAP* processor)
{
    // The sliders are created in index order, so the parameter indices from drive to smooth must
    // stay consecutive; getSlider() and resized() rely on that order and on there being four.
    for (int index = LumetraAP::driveIndex; index <= LumetraAP::smoothIndex; ++index)
        addAndMakeVisible(sliders.add(new QV_Slider(processor != nullptr ? processor->getMidiParam(index) : nullptr)));
    setAlwaysOnTop(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setBounds(10, 10, 200, 75);
}

LumetraUI::ControlContainer::~ControlContainer() { sliders.clear(); }

void LumetraUI::ControlContainer::mouseDown(const juce::MouseEvent& e)
{
    toFront(true);
    dragger.startDraggingComponent(this, e);
}

void LumetraUI::ControlContainer::mouseDrag(const juce::MouseEvent& e) { dragger.dragComponent(this, e, nullptr); }

void LumetraUI::ControlContainer::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId).withAlpha(0.75f));
    // The title over the fill, so that it reads at full strength.
    paintHeader(g, this, "Controls", { 0.0f, 0.0f, (float) getWidth(), (float) juce::jmin(getHeight(), 17) }, false);
    paintShine(g, this);
}

void LumetraUI::ControlContainer::resized()
{
    const int q = getWidth() / 4;
    // At the initial width of 200, q is 50 and the sliders start at 4, 54, 104 and 154, each 42
    // wide.
    for (int k = 0; k < sliders.size(); ++k)
        sliders[k]->setBounds(4 + k * q, 20, q - 8, getHeight() - 24);
}
