/*
 * Builds the equaliser's panel and keeps it in step with the band selected in the effect. A change
 * message from the processor or the graph reaches changeListenerCallback(), which passes a new
 * selection to the graph and the band panel and then runs refreshUI(), which ends in a layout. The
 * column's width is separate state: toggleColumn() sets a target and starts the timer, and each
 * tick moves the width and lays the panel out again.
 */
#include "ui/effects/dynamics/BalvaneEditor.h"

#include "effects/eq/BalvaneEQAP.h"
#include "framework/plugin/PluginViews.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"
#include "ui/effects/dynamics/BalvaneFilterSelectorCombo.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <cmath>

void BalvaneEditor::installMakers()
{
    using Of = BalvaneEQAP;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new BalvaneEditor(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        auto* editor = dynamic_cast<AP_Editor*>(
            EffectEditorWindow::open(p, juce::Colour(127, 255, 212).withBrightness(0.1f), p.createNativeUI()));
        if (editor != nullptr)
            editor->layout.showRecMods(true);
        return editor;
    });
}

BalvaneEditor::BalvaneEditor(BalvaneEQAP* p)
    : processor(p), graph(p), mixSlider(p->getMidiParam(BalvaneEQAP::mixIndex)),
      filterSelect(std::make_unique<FilterSelectorCombo>(p)), limiterControl(&p->getOutputLimiter()),
      bandControls(std::make_unique<FilterBandControls>(p)), levelMeter(&p->getOutputNode(), {})
{
    filterSelect->setTextWhenNothingSelected("filter");
    panelToggle.setClickingTogglesState(true);

    setName("Para EQ UI");
    getProperties().set("miniview", true);

    processor->addChangeListener(this);
    setRepaintsOnMouseActivity(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);

    addAndMakeVisible(mixSlider);
    addChildComponent(*bandControls);
    bandControls->setSize(FilterBandControls::panelWidth, FilterBandControls::panelHeight);
    bandControls->setAlwaysOnTop(true);
    // refreshUI() tests for this x of -1 to decide whether the band panel still has to be placed
    // and shown.
    bandControls->setTopLeftPosition(-1, -1); // not placed yet

    addAndMakeVisible(graph);
    addAndMakeVisible(panelToggle);
    panelToggle.onClick = [this] { toggleColumn(); };
    addChildComponent(*filterSelect);
    addAndMakeVisible(levelMeter);
    levelMeter.addSliderParam(processor->getMidiParam(BalvaneEQAP::postGainIndex), true);
    addAndMakeVisible(limiterControl);

    graph.addChangeListener(this);
    setSize(fullWidth, fullHeight);
    refreshUI();
}

BalvaneEditor::~BalvaneEditor()
{
    stopTimer();
    graph.removeChangeListener(this);
    // The processor is still called here, so it must outlive the panel.
    processor->removeChangeListener(this);
}

void BalvaneEditor::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;

    const int b = processor->selectedBand;
    if (b != -1 && bandControls->getX() == -1)
    {
        bandControls->setTopLeftPosition(4, getHeight() - bandControls->getHeight() - 4);
        bandControls->setVisible(true);
    }
    // Coming from changeListenerCallback() the two are already equal; this branch serves a direct
    // refresh that runs ahead of the change message. lastFocusedBand is left as it is, so that the
    // message still reaches the graph.
    if (b != lastFocusedBand)
    {
        bandControls->refreshUI();
        limiterControl.refreshUI();
    }
    resized();
    repaint();
}

void BalvaneEditor::changeListenerCallback(juce::ChangeBroadcaster*)
{
    const int b = processor->selectedBand;
    if (b == lastFocusedBand)
        return;
    lastFocusedBand = b;
    graph.setFocusedFilter(b);
    bandControls->refreshUI();
    refreshUI();
}

void BalvaneEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < miniBelowWidth || h < miniBelowHeight)
    {
        graph.setBounds(0, 0, w, h);
        graph.toFront(false);
        compactView.enter(*this, { &graph });
        return;
    }
    compactView.leave();

    const int column = (int) panelWidth;
    filterSelect->setBounds(0, h - 24, 20, 20);
    filterSelect->setVisible(false);
    // At 800 x 400 with a 24 pixel column the graph is 772 wide, and the controls start at x = 776
    // and are 20 wide.
    graph.setBounds(0, 0, w - column - 4, h);
    const int x0 = graph.getRight() + 4;
    const int cw = w - x0 - 4;
    const int gh = graph.getHeight();
    mixSlider.setBounds(x0, graph.getY(), cw, gh / 5);
    levelMeter.setBounds(x0, mixSlider.getBottom() + 4, cw, gh * 2 / 5);
    // The 28 is two gaps of 4 plus the toggle's 20: at a height of 400 the limiter runs from 248
    // to 380, where the toggle starts.
    limiterControl.setBounds(x0, levelMeter.getBottom() + 4, cw, gh * 2 / 5 - 28);
    panelToggle.setBounds(x0, graph.getY() + gh - 20, 20, 20);
}

void BalvaneEditor::toggleColumn()
{
    const bool on = panelToggle.getToggleState();
    panelTargetWidth = on ? wideColumn : narrowColumn;
    panelToggle.setButtonText(on ? ">>" : "<<");
    startTimerHz(60);
}

void BalvaneEditor::timerCallback()
{
    const float d = panelTargetWidth - panelWidth;
    // Each tick covers a fifth of the remaining distance: from 24 towards 70 the first gives 33.2,
    // the next 40.56. Under half a pixel the width snaps to the target, because the steps alone
    // would only keep shrinking and the timer would run on.
    if (std::abs(d) >= 0.5f)
        panelWidth += 0.2f * d;
    else
    {
        panelWidth = panelTargetWidth;
        stopTimer();
    }
    resized();
}
