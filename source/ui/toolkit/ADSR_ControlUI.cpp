/*
 * Lays out an envelope graph with four parameter knobs and binds both to one envelope. The
 * envelope's change messages arrive in changeListenerCallback, where followSwitch updates the
 * knobs that depend on its decay and sustain switch. setADSR moves the listener, the graph and the
 * knobs' parameters to another envelope.
 */
#include "ui/toolkit/ADSR_ControlUI.h"

// The order fixes the knob indices, so followSwitch can rely on 1 for decay and 2 for sustain. A
// null envelope gives four null pointers.
std::array<MidiParam*, 4> ADSR_ControlUI::paramsOf(ADSRMod* e)
{
    if (e == nullptr)
        return {};
    return { &e->getAttackParam(), &e->getDecayParam(), &e->getSustainParam(), &e->getReleaseParam() };
}

ADSR_ControlUI::ADSR_ControlUI(ADSRMod* e) : graph(e), envelope(e)
{
    setName("Envelope");
    addAndMakeVisible(graph);
    setRepaintsOnMouseActivity(true);

    const auto params = paramsOf(e);
    const char* names[] = { "A", "D", "S", "R" };
    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* knob = knobs.add(new QV_Slider(params[i]));
        knob->forceKnob = true;
        knob->setName(names[i]);
        knob->refreshLabel();
        addAndMakeVisible(knob);
    }

    if (e != nullptr)
        e->addChangeListener(this);
    followSwitch();
    setSize(150, 200);
}

ADSR_ControlUI::~ADSR_ControlUI()
{
    if (auto* e = envelope.get())
        e->removeChangeListener(this);
}

void ADSR_ControlUI::setADSR(ADSRMod* e)
{
    if (auto* old = envelope.get())
        old->removeChangeListener(this);
    envelope = e;
    graph.setADSR(e);
    if (e == nullptr)
        return;

    e->addChangeListener(this);
    e->sendSynchronousChangeMessage();
    e->sendChangeMessage();
    const auto params = paramsOf(e);
    for (int i = 0; i < knobs.size(); ++i)
        if (auto* p = knobs[i]->getMidiParam())
            p->setParam(params[(size_t) i]->getParam(), false);
    followSwitch();
}

void ADSR_ControlUI::followSwitch()
{
    auto* e = envelope.get();
    const bool on = e == nullptr || e->isDecaySustainEnabled();
    knobs[1]->setEnabled(on);
    knobs[2]->setEnabled(on);
}

void ADSR_ControlUI::changeListenerCallback(juce::ChangeBroadcaster*)
{
    followSwitch();
    repaint();
}

void ADSR_ControlUI::resized()
{
    const int w = getWidth(), h = getHeight();
    const bool tall = h >= tallPanelHeight;
    for (auto* knob : knobs)
        knob->forceKnob = tall;
    graph.setBounds(0, 0, w, (int) ((tall ? 0.6f : 0.8f) * (float) h));

    // Three gaps of 4 pixels make up the 12. At 150 by 200 the graph is 120 high, k is 34.5, and
    // the knobs start at x = 0, 38, 77 and 115, at y = 124.
    const float k = (float) (w - 12) * 0.25f;
    const int y = graph.getBottom() + 4;
    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds((int) ((float) i * (k + 4.0f)), y, (int) k, h - y - 4);
}
