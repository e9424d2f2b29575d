/*
 * Binds four sliders to the processor's parameters 1 to 4 and sets them below a spectrum view that
 * this panel owns and paints itself. A 50 ms timer polls the view's frame counter and repaints
 * when it has moved.
 */
#include "ui/effects/dynamics/MultiBandEQ_UI.h"

#include "effects/dynamics/MultiBandEQ.h"
#include "framework/plugin/PluginViews.h"

void MultiBandEQ_UI::installMakers()
{
    using Of = MultiBandEQProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new MultiBandEQ_UI(&p); });
}

MultiBandEQ_UI::MultiBandEQ_UI(MultiBandEQProcessor* p)
    : processor(p), hiSlider(p->getMidiParam(4)), midSlider(p->getMidiParam(2)), midHiSlider(p->getMidiParam(3)),
      lowSlider(p->getMidiParam(1)), spectrum(std::make_unique<FFTGraphView>(&p->getAnalyser()))
{
    setName("MultiBand EQ");
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    addMouseListener(this, true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    for (auto* slider : { &lowSlider, &midSlider, &midHiSlider, &hiSlider })
        addAndMakeVisible(slider);
    startTimer(50);
    setSize(450, 250);
}

MultiBandEQ_UI::~MultiBandEQ_UI()
{
    stopTimer();
    spectrum.reset();
    removeMouseListener(this);
}

void MultiBandEQ_UI::resized()
{
    // Integer division drops the remainder: at 450 by 250, q is 112, so the sliders end at x =
    // 448, and top is 137 with sliders 112 high.
    const int w = getWidth(), h = getHeight(), q = w / 4;
    const int top = (int) (0.55 * h);
    spectrum->setSize(w, top);
    const int sliderHeight = (int) (h - 0.55 * h);
    lowSlider.setBounds(0, top, q, sliderHeight);
    midSlider.setBounds(q, top, q, sliderHeight);
    midHiSlider.setBounds(2 * q, top, q, sliderHeight);
    hiSlider.setBounds(3 * q, top, q, sliderHeight);
}

// The view is not added as a child, so it shows only because it is drawn here.
void MultiBandEQ_UI::paint(juce::Graphics& g) { spectrum->paintOn(g); }
