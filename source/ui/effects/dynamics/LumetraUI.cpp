/*
 * Builds the panel around one processor and keeps its widgets in step with it. Changes from the
 * processor and from the morph box arrive in changeListenerCallback, which only sets a flag;
 * handleAsyncUpdate later does the work through refreshUI or applyBank. refreshUI reads parameters
 * and preset properties into the widgets and ends with a new layout. resized picks the full or the
 * compact arrangement from the size alone.
 */
#include "ui/effects/dynamics/LumetraUI.h"

#include "effects/dynamics/LumetraAP.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/dynamics/CurveGraph.h"
#include "ui/effects/dynamics/HistoryGraph.h"
#include "ui/effects/dynamics/LimiterControl.h"
#include "ui/effects/dynamics/LumetraControlContainer.h"
#include "ui/effects/dynamics/LumetraFFTBand.h"
#include "ui/effects/dynamics/LumetraMorphContainer.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/PaintHeader.h"
#include "ui/toolkit/RefreshReadiness.h"

void LumetraUI::installMakers()
{
    using Of = LumetraAP;
    // Each call builds a new panel, so two views of one processor have separate widgets and share
    // only the processor's state.
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new LumetraUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, juce::Colour(128, 128, 0).withBrightness(0.1f), new LumetraUI(&p));
    });
}

// The processor is dereferenced already in the initialiser list, so it must not be null.
LumetraUI::LumetraUI(LumetraAP* p)
    : processor(p), autoRelease(p->getMidiParam(LumetraAP::autoReleaseIndex)),
      autoMakeup(p->getMidiParam(LumetraAP::autoMakeupIndex))
{
    setName("Lumetra");
    // One slider per parameter in parameter order, so controls[i] belongs to parameter i. Lookups
    // such as controls[LumetraAP::releaseIndex] depend on this.
    for (int i = 0; i < processor->getNumParams(); ++i)
        controls.add(new QV_Slider(processor->getMidiParam(i)));
    curve = std::make_unique<CurveGraph>(processor);
    history = std::make_unique<HistoryGraph>(processor);
    inMeter = std::make_unique<AudioLevelIndicator>(&processor->getInputNode(), "In");
    inMeter->addSliderParam(processor->getMidiParam(LumetraAP::preGainIndex), false);
    outMeter = std::make_unique<AudioLevelIndicator>(&processor->getOutputNode(), "Out");
    outMeter->addSliderParam(processor->getMidiParam(LumetraAP::postGainIndex), false);

    // 3 is ConnectedOnLeft | ConnectedOnRight, the same edges that the loop below sets by name.
    autoRelease.setConnectedEdges(3);
    autoRelease.setTooltip("Auto Release Mode\nAutomatically scale release time (avoids pumping)");
    for (auto* button : { &peakButton, &rmsButton })
    {
        button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->getProperties().set("square", true);
        button->setColour(juce::TextButton::buttonColourId, juce::Colours::darkgrey);
    }
    peakButton.setTooltip("Peak Mode\nUse Peak as the trigger");
    rmsButton.setTooltip("RMS Mode\nUse RMS as the trigger");
    peakButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::darkred);
    rmsButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::lightgreen);
    autoMakeup.setConnectedEdges(3);
    autoMakeup.setTooltip("Auto Makeup \nAutomatically adjust output gain");

    audition.getProperties().set("square", true);
    audition.setClickingTogglesState(true);
    audition.setTooltip("Mute unselected audio");
    buildAuditionImages();

    limiter = std::make_unique<LimiterControl>(&processor->getOutputLimiter());
    controlsBox = std::make_unique<ControlContainer>(processor);
    morphBox = std::make_unique<MorphContainer>(processor);
    band = std::make_unique<FFTBand>(processor);

    for (auto* control : controls)
        addAndMakeVisible(control);
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             inMeter.get(), outMeter.get(), limiter.get(), &autoRelease, &autoMakeup, &peakButton, &rmsButton })
        addAndMakeVisible(child);

    // Neither button toggles itself. The click writes the parameter, and refreshUI then lights one
    // button and clears the other from the value it reads back.
    peakButton.onClick = [this] {
        processor->getMidiParam(LumetraAP::usePeakIndex)->setValue(1.0f);
        refreshUI();
    };
    rmsButton.onClick = [this] {
        processor->getMidiParam(LumetraAP::usePeakIndex)->setValue(0.0f);
        refreshUI();
    };
    // The controls that the two automatic modes take over follow their buttons at once.
    autoMakeup.onClick = [this] { refreshUI(); };
    autoRelease.onClick = [this] { refreshUI(); };
    // Audition mirrors the processor's bandOnly flag, not a parameter: the flag is read here and
    // in refreshUI, and written only on a click.
    audition.setToggleState(processor->bandOnly.load(), juce::dontSendNotification);
    audition.onClick = [this] { processor->bandOnly.store(audition.getToggleState()); };
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &audition, curve.get(), history.get(), controlsBox.get(), morphBox.get(), band.get() })
        addAndMakeVisible(child);

    processor->addChangeListener(this);
    morphBox->addChangeListener(this);
    refreshUI();
    // The two floating boxes are placed once, here, and not by resized, so a resize leaves them
    // where the user dragged them. With the morph box at 120 x 75 its corner lands at (226, 371),
    // and its right edge at 346 leaves 8 px before the controls box at 354.
    morphBox->setTopLeftPosition(346 - morphBox->getWidth(), 446 - morphBox->getHeight());
    controlsBox->setTopLeftPosition(354, 446 - controlsBox->getHeight());
    getProperties().set("miniview", true);
    // Comes last because it runs resized, which needs the children. 700 x 450 just reaches the
    // width that the full layout asks for.
    setSize(fullWidth, fullHeight);
}

LumetraUI::~LumetraUI()
{
    // Listeners and the pending update go first, so that no late callback reaches a child deleted
    // below. The morph box must still exist for its listener to be removed.
    processor->removeChangeListener(this);
    morphBox->removeChangeListener(this);
    cancelPendingUpdate();
    for (auto* button : { &peakButton, &rmsButton })
        button->onClick = nullptr;
    audition.onClick = nullptr;
    autoMakeup.onClick = nullptr;
    autoRelease.onClick = nullptr;
    band.reset();
    morphBox.reset();
    controlsBox.reset();
    limiter.reset();
    outMeter.reset();
    inMeter.reset();
    history.reset();
    curve.reset();
    controls.clear();
}

void LumetraUI::buildAuditionImages()
{
    // The icon's path comes from the style sheet; under another look and feel the button is left
    // without images.
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return;
    auditionOff = std::make_unique<juce::DrawablePath>();
    auditionOn = std::make_unique<juce::DrawablePath>();
    // Both images share one outline and differ only in colour: grey and unfilled when off, gold
    // when on. setImages makes its own copies of them.
    for (auto* image : { auditionOff.get(), auditionOn.get() })
    {
        image->setPath(sheet->soundIcon.getPath());
        image->setStrokeType(juce::PathStrokeType(1.5f));
    }
    auditionOff->setStrokeFill(juce::Colours::grey);
    auditionOff->setFill(juce::Colours::transparentBlack);
    auditionOn->setStrokeFill(juce::Colours::gold);
    auditionOn->setFill(juce::Colours::goldenrod);
    audition.setImages(auditionOff.get(), nullptr, nullptr, nullptr, auditionOn.get());
}

//==== Keeping in step with the processor =============================================================
bool LumetraUI::isShowing() const { return RefreshReadiness::isReady(*this, true); }

void LumetraUI::refreshUI()
{
    // Does nothing until the panel is ready. Toggle states below are set without notification, so
    // reading the processor's state does not fire the click handlers that write it.
    if (! isShowing())
        return;
    auto param = [this](int index) { return processor->getMidiParam(index); };
    // The release knob can be used only while auto release is off, and the output fader below only
    // while auto makeup is off.
    if (auto* release = controls[LumetraAP::releaseIndex])
        release->setEnabled(param(LumetraAP::autoReleaseIndex)->getParamValue() == 0.0f);
    if (auto* gain = outMeter->getSlider())
        gain->setEnabled(param(LumetraAP::autoMakeupIndex)->getParamValue() == 0.0f);
    history->setVisible(true);
    curve->setVisible(true);
    // The controls that the two automatic modes take over follow their buttons at once.
    autoMakeup.onClick = [this] { refreshUI(); };
    autoRelease.onClick = [this] { refreshUI(); };
    audition.setToggleState(processor->bandOnly.load(), juce::dontSendNotification);

    const bool peak = param(LumetraAP::usePeakIndex)->getValue() != 0.0f;
    rmsButton.setToggleState(! peak, juce::dontSendNotification);
    peakButton.setToggleState(peak, juce::dontSendNotification);
    rmsButton.setVisible(false);
    peakButton.setVisible(false);
    for (int index : { LumetraAP::driveIndex, LumetraAP::attackIndex, LumetraAP::releaseIndex, LumetraAP::smoothIndex })
        if (auto* control = controls[index])
            control->setVisible(true);
    autoRelease.setVisible(true);

    // The switch follows the preset here, so a change made outside the box shows too. With
    // morphing off, bank A is selected only if the button or the preset still says B; once both
    // say A, further refreshes send no bank message.
    const bool morphing = (bool) processor->getPresetProperty("morphEnabled", false);
    morphBox->getEnabledButton().setToggleState(morphing, juce::dontSendNotification);
    morphBox->getAButton().setEnabled(morphing);
    morphBox->getBButton().setEnabled(morphing);
    morphBox->getMorphSlider().setEnabled(morphing);
    // Without morphing the panel shows, and the effect plays, bank A.
    if (! morphing
        && (! morphBox->getAButton().getToggleState() || (bool) processor->getPresetProperty("bankB", false)))
        morphBox->selectBank(false);

    // The layout follows the visibility calls above, so in a small panel compactView.enter runs
    // after them.
    resized();
    repaint();
}

void LumetraUI::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Only marks what is due. Several changes before the next async update are merged, so five
    // from the processor cost one refresh.
    if (source == morphBox.get())
        bankChangePending = true;
    else
        refreshPending = true;
    triggerAsyncUpdate();
}

void LumetraUI::handleAsyncUpdate()
{
    // Each flag is cleared before its work, so a change that arrives during the work is kept for
    // another round. The refresh goes first because it may move the selection back to A, and
    // applyBank reads the selection afterwards.
    if (refreshPending)
    {
        refreshPending = false;
        refreshUI();
    }
    if (bankChangePending)
    {
        bankChangePending = false;
        applyBank();
    }
}

// Passes 0 for bank A and 1 for bank B.
void LumetraUI::applyBank() { curve->setSelectedBank(morphBox->getSelectedBank()); }

//==== Layout and paint ===============================================================================
void LumetraUI::resized()
{
    const int w = getWidth(), h = getHeight();
    // Below this size the children keep their bounds. The zero size during construction ends here
    // too.
    if (w < 150 || h < 100)
        return;
    // Both limits must be met: 700 x 399 is laid out as compact. leave and enter run on every
    // resize of their kind, not only when the layout switches.
    if (w >= 700 && h >= 400)
    {
        compactView.leave();
        layoutFull(w, h);
    }
    else
    {
        layoutCompact(w, h);
        compactView.enter(*this, { history.get(), curve.get() });
    }
}

void LumetraUI::layoutFull(int w, int h)
{
    // The right 60 px form a column filled from the top down, each item starting 4 px under the
    // last. At 700 x 450 the meters span y 42 to 247, Auto Makeup 251 to 266, Mix 270 to 320, and
    // the limiter takes the rest from 324.
    const int r = w - 60;
    band->setBounds(0, 0, r - 4, 30);
    band->toFront(false);
    audition.setBounds(r + 20, 5, 20, 20);
    // Must be set before the curve, whose bounds are worked out from the history's position, width
    // and level area. It goes to the back because the curve lies over it.
    history->setBounds(0, 38, r - 4, h - 34);
    history->toBack();
    const int y0 = history->getY() + 4;
    inMeter->setBounds(r, y0, 30, h / 2 - 20);
    outMeter->setBounds(r + 30, y0, 30, h / 2 - 20);
    autoMakeup.setBounds(r + 30, outMeter->getBottom() + 4, 30, 15);
    int y = autoMakeup.getBottom() + 4;
    if (auto* mix = controls[LumetraAP::mixIndex])
    {
        mix->setBounds(r, y, 60, 50);
        y = mix->getBottom() + 4;
    }
    limiter->setBounds(r, y, w - r, h - y);

    // Over the history's level area: an output level lies at the same height in both views.
    curve->setBounds(history->getX() + 20, history->getY() + (int) history->getLevelTop(), 2 * history->getWidth() / 3,
                     (int) history->getLevelSpan());
}

void LumetraUI::layoutCompact(int w, int h)
{
    // The history starts 17 px left of the panel, which cuts off its left strip while its right
    // edge still meets the panel's.
    history->setBounds(-17, 0, w + 17, h);
    history->toFront(false);
    // The curve fills the space from 10 px below the history's separator to the bottom, and is
    // raised after the history so that it stays on top.
    const int top = (int) (history->getSeparator() * (float) h + 10.0f);
    curve->setBounds(0, top, w, h - top);
    curve->setVisible(true);
    curve->toFront(false);
}

void LumetraUI::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Headings and the dividing line are left out when either side is under 300 px.
    if (w < 300 || h < 300)
        return;
    refreshColors();
    g.setColour(findColour(StyleSheet::panelColorId));
    // In the full layout this is y 34, midway between the band's bottom at 30 and the history's
    // top at 38.
    g.drawHorizontalLine(band->getBottom() + 4, 0.0f, (float) w);
    if (curve->isVisible())
        paintHeader2(g, this, "Response",
                     { (float) curve->getX(), (float) curve->getY() - 12.0f, (float) curve->getWidth(), 12.0f });
    if (peakButton.isVisible())
        paintHeader2(g, this, "Detector",
                     { (float) peakButton.getX(), (float) peakButton.getY() - 12.0f,
                       2.0f * (float) peakButton.getWidth(), 12.0f });
}
