/*
 * Builds the panel around one slider per processor parameter and keeps it in step with the
 * processor in both directions. Clicks on the three switches write their enable parameters, and a
 * waveform picked in the graph goes to the carrier's generator. Change messages from the
 * processor, the carrier or the graph's selector end in refreshUI(), which reads the state back
 * into the switches, the knobs and the selector. Comparing the wave types before each write keeps
 * the two directions from chasing each other. resized() chooses between the full layout and the
 * scope alone.
 */
#include "ui/effects/ringmod/RingModUI.h"

#include "effects/ringmod/RingModProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/toolkit/RefreshReadiness.h"

void RingModUI::installMakers()
{
    using Of = RingModProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new RingModUI(&p); });
    // The editor is a window around a panel that p.createNativeUI() supplies, in an aquamarine
    // taken down to a tenth of its brightness and saturation.
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, juce::Colours::aquamarine.withBrightness(0.1f).withSaturation(0.1f),
                                        p.createNativeUI());
    });
}

namespace
{
using P = RingModProcessor;
// Each table lists a column's knobs from top to bottom, as layoutFull() places them.
constexpr int flangerKnobs[] = { P::flangerMixIndex, P::flangerFreqIndex, P::flangerFeedbackIndex };
constexpr int chorusKnobs[] = { P::chorusMixIndex, P::chorusFreqIndex, P::chorusDepthIndex };
// The last two stay hidden: the constructor turns them invisible and layoutFull() gives them no
// place.
constexpr int stereoKnobs[] = { P::stereoMixIndex, P::stereoWidthIndex, P::stereoMinIndex, P::stereoMaxIndex };

void styleButton(juce::TextButton& b, juce::Colour fill, juce::Colour text, juce::Button::Listener* listener)
{
    // Flat left and right edges let the three switches, laid side by side, read as one bar.
    b.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    // JUCE flips the toggle state before it calls the listener, so buttonClicked() can read the
    // new state from the button.
    b.setClickingTogglesState(true);
    b.setColour(juce::TextButton::buttonColourId, fill);
    b.setColour(juce::TextButton::buttonOnColourId, fill);
    b.setColour(juce::TextButton::textColourOnId, text.withLightness(0.75f));
    b.addListener(listener);
}
} // namespace

RingModUI::RingModUI(RingModProcessor* p)
    : processor(p), carrierGraph(p->getCarrier().getGenerator()), scope(p), handleArea(p, P::freqIndex, P::mixIndex)
{
    getProperties().set("miniview", true);
    addAndMakeVisible(carrierGraph);
    carrierGraph.setLiveQueue(processor->getCarrier().getOutputQueue());
    carrierGraph.linkXY(processor, P::freqIndex, P::mixIndex);

    addAndMakeVisible(scope);
    addAndMakeVisible(handleArea);
    handleArea.linkXY(processor, P::freqIndex, P::mixIndex);

    styleButton(flangerButton, juce::Colours::darkred, juce::Colours::red, this);
    styleButton(chorusButton, juce::Colours::darkgreen, juce::Colours::green, this);
    styleButton(stereoButton, juce::Colours::darkblue, juce::Colours::blue, this);
    for (auto* b : { &flangerButton, &chorusButton, &stereoButton })
        addAndMakeVisible(b);

    // A slider's place in the array is its parameter's index. getSlider(), the knob tables and the
    // labels below all rely on this, so no parameter may be skipped here.
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        auto* slider = sliders.add(new QV_Slider(processor->getMidiParam(i)));
        addAndMakeVisible(slider);
        if (i >= P::flangerMixIndex)
            slider->forceKnob = true;
    }
    // These numbers are slider indices, and so parameter indices; they must move along if the
    // processor's parameter order changes.
    const std::pair<int, const char*> labels[] = { { 8, "Mix" },   { 9, "Freq" },   { 10, "Feedback" }, { 12, "Mix" },
                                                   { 13, "Freq" }, { 14, "Depth" }, { 16, "Mix" },      { 17, "Width" },
                                                   { 18, "Min" },  { 19, "Max" } };
    for (const auto& [index, text] : labels)
        if (index < sliders.size() && sliders[index]->getName() != text)
        {
            sliders[index]->setName(text);
            sliders[index]->refreshLabel();
        }
    for (int index : { P::stereoMinIndex, P::stereoMaxIndex })
        if (index < sliders.size())
            sliders[index]->setVisible(false);

    processor->getCarrier().addChangeListener(this);
    carrierGraph.getSelector().addChangeListener(this);
    processor->addChangeListener(this);
    refreshUI();
    // This comes last because setSize() runs resized() at once, and the full layout fetches
    // sliders by index without a bounds check.
    setSize(fullWidth, fullHeight);
}

RingModUI::~RingModUI()
{
    // The listeners go while carrierGraph, and with it the selector, still exists; members are
    // destroyed only after this body.
    processor->removeChangeListener(this);
    carrierGraph.getSelector().removeChangeListener(this);
    processor->getCarrier().removeChangeListener(this);
}

void RingModUI::enableSliders(std::initializer_list<int> indices, bool on)
{
    // An index past the last slider is skipped here, unlike in getSlider(), which would
    // dereference it.
    for (int index : indices)
        if (index < sliders.size())
            sliders[index]->setEnabled(on);
}

void RingModUI::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;

    auto& generator = *processor->getCarrier().getGenerator();
    auto& selector = carrierGraph.getSelector();
    // The generator wins over the selector. The message sent below arrives later in
    // changeListenerCallback(), which by then finds both wave types equal, writes nothing and
    // refreshes once more without entering this branch, so the loop ends.
    if (selector.selectedIndex != generator.getWaveType())
    {
        selector.selectedIndex = generator.getWaveType();
        if (selector.onChange)
            selector.onChange();
        selector.sendChangeMessage();
        selector.repaint();
    }

    // A switch parameter counts as on for any value but exactly zero.
    const auto on = [this](int index) { return processor->getMidiParam(index)->getParamValue() != 0.0f; };
    // Without dontSendNotification each refresh would call buttonClicked() and write the parameter
    // it has just read.
    flangerButton.setToggleState(on(P::flangerEnableIndex), juce::dontSendNotification);
    chorusButton.setToggleState(on(P::chorusEnableIndex), juce::dontSendNotification);
    stereoButton.setToggleState(on(P::stereoEnableIndex), juce::dontSendNotification);
    enableSliders({ flangerKnobs[0], flangerKnobs[1], flangerKnobs[2] }, on(P::flangerEnableIndex));
    enableSliders({ stereoKnobs[0], stereoKnobs[1], stereoKnobs[2], stereoKnobs[3] }, on(P::stereoEnableIndex));
    enableSliders({ chorusKnobs[0], chorusKnobs[1], chorusKnobs[2] }, on(P::chorusEnableIndex));
}

void RingModUI::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &carrierGraph.getSelector())
    {
        // The user picked a waveform in the graph.
        auto& generator = *processor->getCarrier().getGenerator();
        // Messages that refreshUI() caused itself end here, as the generator already has the
        // selected type.
        if (generator.getWaveType() != carrierGraph.getSelector().selectedIndex)
            generator.setWaveType(carrierGraph.getSelector().selectedIndex);
    }
    refreshUI();
}

void RingModUI::buttonClicked(juce::Button* button)
{
    // The knobs follow the click straight away, without waiting for the processor to announce the
    // parameter.
    const bool on = button->getToggleState();
    const auto set = [this, on](int index) { processor->getMidiParam(index)->setParamValue(on ? 1.0f : 0.0f); };
    if (button == &flangerButton)
    {
        set(P::flangerEnableIndex);
        enableSliders({ flangerKnobs[0], flangerKnobs[1], flangerKnobs[2] }, on);
    }
    else if (button == &chorusButton)
    {
        set(P::chorusEnableIndex);
        enableSliders({ chorusKnobs[0], chorusKnobs[1], chorusKnobs[2] }, on);
    }
    else if (button == &stereoButton)
    {
        set(P::stereoEnableIndex);
        enableSliders({ stereoKnobs[0], stereoKnobs[1] }, on);
    }
}

void RingModUI::resized()
{
    const int w = getWidth(), h = getHeight();
    scope.setBounds(0, 0, w, h);
    // Both sides must reach the full size: 620 by 419 already gives the compact view.
    if (w >= fullWidth && h >= fullHeight)
    {
        compactView.leave();
        layoutFull(w, h);
        scope.toBack();
    }
    else
    {
        compactView.enter(*this, { &scope });
        // The scope is raised without taking the keyboard focus; the full layout puts it behind
        // everything again.
        scope.toFront(false);
    }
}

// At 620 by 420 the handle area spans x 13 to 426 and y 0 to 407. The right column starts at x 430
// and is 190 wide, with the waveform in its top 105 px. Later positions are read from the bounds
// of components placed before them, so the order of these calls matters.
void RingModUI::layoutFull(int w, int h)
{
    getSlider(P::mixIndex).setBounds(0, 0, 13, h - 13);
    handleArea.setBounds(13, 0, 2 * w / 3, h - 13);
    getSlider(P::freqIndex).setBounds(13, h - 13, handleArea.getWidth(), 13);

    const int x = handleArea.getRight() + 4, columnWidth = w - handleArea.getRight() - 4;
    carrierGraph.setBounds(x, 0, columnWidth, h / 4);
    carrierGraph.setAlpha(0.66f);

    // At full size a bar is 93 px wide and the second one starts 95 px after the first, which
    // leaves a gap of 2 px.
    const int y = carrierGraph.getBottom(), bar = (w - handleArea.getRight() - 8) / 2, half = columnWidth / 2;
    getSlider(P::skewIndex).setBounds(x, y, bar, 20);
    getSlider(P::phaseIndex).setBounds(x + half, y, bar, 20);
    getSlider(P::tearIndex).setBounds(x, y + 22, bar, 20);
    getSlider(P::toneIndex).setBounds(x + half, y + 22, bar, 20);

    // Three columns of 63 px at full size; the buttons start at y 155, 8 px below the tone bar's
    // bottom at 147.
    const int c = (w - x) / 3, buttonY = getSlider(P::toneIndex).getBottom() + 8;
    flangerButton.setBounds(x, buttonY, c, 20);
    chorusButton.setBounds(x + c, buttonY, c, 20);
    stereoButton.setBounds(x + 2 * c, buttonY, c, 20);

    // What is left below the buttons is cut into three rows, at full size (420 - 175) / 3 = 81 px
    // each.
    const int top = buttonY + 20, r = (h - top) / 3;
    for (int row = 0; row < 3; ++row)
    {
        getSlider(flangerKnobs[row]).setBounds(x, top + row * r, c, r);
        getSlider(chorusKnobs[row]).setBounds(x + c, top + row * r, c, r);
        // The stereo column shows two knobs, so its third row stays empty.
        if (row < 2)
            getSlider(stereoKnobs[row]).setBounds(x + 2 * c, top + row * r, c, r);
    }
}
