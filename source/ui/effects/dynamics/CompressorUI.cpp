/*
 * Builds the compressor's controls and keeps them in step with the processor. The history graph is
 * shown in each layout, and two toggles that exclude each other add either the input panel
 * (sidechain, routing, detector EQ) or the response panel (transfer curve, knee, lookahead, mode
 * and detector choice). Click handlers mostly write to the processor and then call refreshUI,
 * which reads the state back and sets button states, visibility and layout, so the processor holds
 * the truth and the buttons only show it. The constructor creates every child before its first
 * refreshUI, because that call uses them all. The destructor stores the view toggles and detaches
 * the listeners.
 */
#include "ui/effects/dynamics/CompressorUI.h"

#include "effects/dynamics/Compressor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <tuple>

// Registers how the two kinds of view are made for this processor type. Both makers build a new
// CompressorUI on each call; the editor one also wraps it in a window.
void CompressorUI::installMakers()
{
    using Of = CompressorProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new CompressorUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, juce::Colours::steelblue, new CompressorUI(&p));
    });
}

namespace
{
using P = CompressorProcessor;
// The same keys are read in buildViewButtons and written in the destructor; if the two differed,
// the chosen view would be lost when the UI closes.
const juce::String histKey { "viewHistFull" }, respKey { "viewRespOpts" }, inKey { "viewInOpts" };
constexpr int leftAndRight = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;

// The caller may drop the result after passing it to a DrawableButton, which keeps its own copies
// of its images.
std::unique_ptr<juce::DrawablePath> iconImage(const juce::Path& path, juce::Colour stroke, juce::Colour fill)
{
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath(path);
    d->setStrokeThickness(1.0f);
    d->setStrokeFill(stroke);
    d->setFill(fill);
    return d;
}

void setSquare(juce::Component& c) { c.getProperties().set("square", true); }
} // namespace

//==== Shaper lamp ====================================================================================
CompressorUI::ShaperLED::ShaperLED(const std::atomic<float>* l) : level(l) { startTimer(50); }

CompressorUI::ShaperLED::~ShaperLED() { stopTimer(); }

// The level drives the brightness of the fill: 0 gives black, 1 full brightness, and values
// outside that range are clamped. Without a level the lamp is drawn dark with its rim.
void CompressorUI::ShaperLED::paint(juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float v = level != nullptr ? juce::jlimit(0.0f, 1.0f, level->load(std::memory_order_relaxed)) : 0.0f;
    const auto accent = StyleSheet::paletteColour(*this, StyleSheet::accentColorId, juce::Colours::orange);
    g.setColour(accent.interpolatedWith(juce::Colours::lightgreen, 0.33f).withBrightness(v));
    g.fillEllipse(0.0f, 0.0f, w, h);
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white).withAlpha(0.5f));
    g.drawEllipse(1.0f, 1.0f, w - 2.0f, h - 2.0f, 1.2f);
}

//==== Construction ===================================================================================
CompressorUI::CompressorUI(CompressorProcessor* p)
    : processor(p), historyGraph(p), inputMeter(&p->getInputNode(), "In"), outputMeter(&p->getOutputNode(), "Out"),
      autoReleaseButton(p->getMidiParam(P::autoReleaseIndex)), enableEqButton(p->getMidiParam(P::enableEqIndex)),
      autoMakeupButton(p->getMidiParam(P::autoMakeupIndex)), shaperLED(&p->shaperLevel)
{
    // The graph and the band controls work on the same sidechain EQ object, so both show the same
    // bands.
    eqGraph = std::make_unique<ParaFreqGraph>(&processor->sidechainEQ);
    eqBandControls = std::make_unique<BalvaneEditor::FilterBandControls>(&processor->sidechainEQ);
    // A node pressed on the graph selects its band in the panel below it.
    eqGraph->addChangeListener(eqBandControls.get());

    getProperties().set("miniview", true);
    addAndMakeVisible(inputMeter);
    addAndMakeVisible(outputMeter);
    buildViewButtons();

    // One slider per parameter, added in index order. This has to come before the code below that
    // picks a knob by its parameter index.
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        auto* slider = sliders.add(new QV_Slider(processor->getMidiParam(i)));
        slider->style = QV_Slider::shapeFollowingStyle;
        addAndMakeVisible(slider);
    }

    buildModeButtons();
    buildRoutingButtons();

    // The meters keep their level scale: a gain's range (0 to 20 dB before, -80 to 24 after) is no scale for a
    // level.
    inputMeter.addSliderParam(param(P::preGainIndex), false);
    // Item ids start at 1 because JUCE uses 0 for no selection, so they sit one above the
    // parameter's values: id 1 is value 0, id 2 is value 1. Any other non-zero value is shown as
    // the sidechain too.
    sidechainCombo.addItem("Main (1 & 2)", 1);
    sidechainCombo.addItem("Sidechain (3 & 4)", 2);
    sidechainCombo.setSelectedId(param(P::sidechainIndex)->getValue() != 0.0f ? 2 : 1, juce::dontSendNotification);
    sidechainCombo.onChange = [this] {
        param(P::sidechainIndex)->setValue(sidechainCombo.getSelectedId() == 1 ? 0.0f : 1.0f);
    };
    addChildComponent(sidechainCombo);
    outputMeter.addSliderParam(param(P::postGainIndex), false);

    for (int index : { (int) P::mixIndex, (int) P::attackIndex, (int) P::releaseIndex })
        knob(index).forceKnob = true;

    buildSwitches();

    // transferCurve takes ownership of the graph the processor creates. It must be set before
    // refreshUI, which dereferences it.
    transferCurve.reset(processor->createGraph());
    addAndMakeVisible(*transferCurve);
    param(P::ratioIndex)->setDisplayFormat(":1");

    addAndMakeVisible(historyGraph);
    auditionButton.setClickingTogglesState(true);
    // The flag lives in the processor, so the button starts from what is stored there and not from
    // off.
    auditionButton.setToggleState(processor->audition.load(), juce::dontSendNotification);
    auditionButton.onClick = [this] { processor->audition.store(auditionButton.getToggleState()); };
    addChildComponent(auditionButton);
    addChildComponent(*eqGraph);
    addChildComponent(*eqBandControls);
    addChildComponent(shaperLED);

    // Listening starts once the children exist, since the callback ends in refreshUI. The
    // processor's changes refresh the controls; the threshold's also force the history image to be
    // redrawn.
    param(P::thresholdIndex)->addChangeListener(this);
    processor->addChangeListener(this);
    refreshUI();
    setSize(naturalWidth, naturalHeight);
}

// Saves which view was open, then detaches from the processor and the threshold parameter, which
// would otherwise go on calling a destroyed view. The band controls leave the EQ graph while both
// still exist, so the result does not depend on the order in which members are destroyed.
CompressorUI::~CompressorUI()
{
    processor->setSetting(respKey, responseButton.getToggleState());
    processor->setSetting(histKey, historyButton.getToggleState());
    processor->setSetting(inKey, inputButton.getToggleState());
    eqGraph->removeChangeListener(eqBandControls.get());
    processor->removeChangeListener(this);
    if (auto* threshold = param(P::thresholdIndex))
        threshold->removeChangeListener(this);
}

MidiParam* CompressorUI::param(int index) const { return processor->getMidiParam(index); }

// Sets the icons and colours of the three view buttons, restores their saved states and links
// their clicks so that at most one of the input and response panels is opened by a click.
void CompressorUI::buildViewButtons()
{
    const auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    struct View
    {
        juce::DrawableButton& button;
        juce::Path icon;
        juce::Colour stroke, fill, onFill, buttonColour, onColour;
        bool toggles;
    };
    namespace C = juce::Colours;
    // The icons belong to this project's look-and-feel. With another default look-and-feel the
    // cast gives null and the buttons get empty paths.
    const auto icon = [sheet](juce::DrawablePath StyleSheet::*member) {
        return sheet != nullptr ? (sheet->*member).getPath() : juce::Path();
    };
    // The tray arrives from the left: a quarter turn of the look-and-feel's tray.
    auto tray = icon(&StyleSheet::trayRightIcon);
    // The pivot at (5, 5) turns the icon about that point and not about its origin, which would
    // swing it out of place.
    tray.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi, 5.0f, 5.0f));
    View views[] = {
        { inputButton, tray, C::lightgreen, C::transparentBlack, C::transparentBlack,
          C::green.withMultipliedBrightness(0.1f), C::green, true },
        { responseButton, icon(&StyleSheet::settingsIcon), C::lightblue, C::black, C::darkblue,
          C::blue.withMultipliedBrightness(0.1f), C::blue, true },
        { historyButton, icon(&StyleSheet::envFollowIcon), C::gold, C::transparentBlack, C::transparentBlack,
          C::gold.withMultipliedBrightness(0.1f), C::gold.withMultipliedBrightness(0.66f), false },
    };
    for (auto& v : views)
    {
        const auto normal = iconImage(v.icon, v.stroke.withAlpha(0.6f), v.fill);
        const auto on = iconImage(v.icon, v.stroke, v.onFill);
        // The arguments are the normal, over, down and disabled images, then the one for the on
        // state. The nulls make the button fall back to the normal image.
        v.button.setImages(normal.get(), nullptr, nullptr, nullptr, on.get());
        setSquare(v.button);
        v.button.setColour(juce::TextButton::buttonColourId, v.buttonColour);
        v.button.setColour(juce::TextButton::buttonOnColourId, v.onColour);
        v.button.setColour(juce::DrawableButton::backgroundColourId, v.buttonColour);
        v.button.setColour(juce::DrawableButton::backgroundOnColourId, v.onColour);
        v.button.setClickingTogglesState(v.toggles);
    }
    historyButton.setToggleState(true, juce::dontSendNotification);
    // A setting that was never saved reads as false, which leaves the history alone on show. No
    // notification is sent: the panels do not exist yet, and the constructor calls refreshUI once
    // they do.
    historyButton.setToggleState((bool) processor->getSetting(histKey, false), juce::dontSendNotification);
    responseButton.setToggleState((bool) processor->getSetting(respKey, false), juce::dontSendNotification);
    inputButton.setToggleState((bool) processor->getSetting(inKey, false), juce::dontSendNotification);

    // JUCE flips the toggle before it calls onClick, so the handler sees the new state. Opening
    // this panel closes the other; closing it opens nothing, which leaves just the history.
    inputButton.onClick = [this] {
        if (inputButton.getToggleState())
            responseButton.setToggleState(false, juce::dontSendNotification);
        refreshUI();
    };
    responseButton.onClick = [this] {
        if (responseButton.getToggleState())
            inputButton.setToggleState(false, juce::dontSendNotification);
        refreshUI();
    };
    historyButton.onClick = [this] {
        inputButton.setToggleState(false, juce::dontSendNotification);
        responseButton.setToggleState(false, juce::dontSendNotification);
        historyButton.setToggleState(true, juce::dontSendNotification);
        refreshUI();
    };
    addAndMakeVisible(responseButton);
    addAndMakeVisible(inputButton);
    // Never given bounds: the two view toggles off stand for it.
    addChildComponent(historyButton);
}

// Four buttons act as two pairs, compress or expand and up or down, that together name one mode. A
// click takes its own half from the button and the other half from the lit button of the other
// pair. With CompressDown set, a click on expand finds down lit and sets ExpandDown.
void CompressorUI::buildModeButtons()
{
    // refreshUI calls showMode as well but returns early when the view is not ready; the direct
    // call lights the right buttons in that case too.
    const auto mode = [this](int m) {
        processor->setMode((P::CompressorMode) m);
        refreshUI();
        showMode();
    };
    compressButton.onClick = [this, mode] { mode(downButton.getToggleState() ? P::CompressDown : P::CompressUp); };
    expandButton.onClick = [this, mode] { mode(downButton.getToggleState() ? P::ExpandDown : P::ExpandUp); };
    upButton.onClick = [this, mode] { mode(compressButton.getToggleState() ? P::CompressUp : P::ExpandUp); };
    downButton.onClick = [this, mode] { mode(compressButton.getToggleState() ? P::CompressDown : P::ExpandDown); };
    const std::pair<juce::TextButton*, juce::Colour> buttons[] = { { &compressButton, juce::Colours::green },
                                                                   { &expandButton, juce::Colours::teal },
                                                                   { &upButton, juce::Colours::orange },
                                                                   { &downButton, juce::Colours::brown } };
    for (auto [button, colour] : buttons)
    {
        setSquare(*button);
        button->setColour(juce::TextButton::buttonOnColourId, colour);
        // The buttons must not toggle themselves: the handlers read their states to find the
        // current mode, and showMode is what sets those states.
        button->setClickingTogglesState(false);
        addChildComponent(*button);
    }
    showMode();
}

// Relies on the order of the mode values: the compressing modes are 0 and 1, the upward ones 1 and
// 3. Reordering the enum would light the wrong buttons. Sending no notification keeps this from
// running the click handlers, which call back into it.
void CompressorUI::showMode()
{
    const int m = (int) processor->compressorMode.load(std::memory_order_relaxed);
    compressButton.setToggleState(m < 2, juce::dontSendNotification);
    expandButton.setToggleState(m >= 2, juce::dontSendNotification);
    upButton.setToggleState(m == 1 || m == 3, juce::dontSendNotification);
    downButton.setToggleState(m == 0 || m == 2, juce::dontSendNotification);
}

// Each channel has one field that says which channel's level compresses it: 0 for the first, 1 for
// the second, 2 for neither. Both buttons of a pair write the same field, so choosing one replaces
// the other.
void CompressorUI::buildRoutingButtons()
{
    struct Routing
    {
        juce::TextButton& button;
        std::atomic<int>& field;
        int value, edges;
        const char* tooltip;
    };
    Routing routes[] = {
        { midByMidButton, processor->midCompBy, 0, juce::Button::ConnectedOnBottom, "Use Mid to compress Mid" },
        { midBySideButton, processor->midCompBy, 1, juce::Button::ConnectedOnBottom, "Use Side to compress Mid" },
        { sideByMidButton, processor->sideCompBy, 0, juce::Button::ConnectedOnTop, "Use Mid to compress Side" },
        { sideBySideButton, processor->sideCompBy, 1, juce::Button::ConnectedOnTop, "Use Side to compress Side" },
    };
    for (auto& r : routes)
    {
        r.button.setClickingTogglesState(true);
        r.button.setConnectedEdges(r.edges);
        r.button.setTooltip(r.tooltip);
        // The handler outlives the local routes array, so it captures copies of these pointers and
        // the value, not r itself. The pointers lead to the processor's field and this view's
        // button.
        auto* field = &r.field;
        auto* button = &r.button;
        const int value = r.value;
        r.button.onClick = [this, field, button, value] {
            // Off leaves the channel uncompressed by either.
            field->store(button->getToggleState() ? value : 2);
            // Turns off the partner button. With mid by mid lit, a click on mid by side stores 1,
            // and only this call clears the first button.
            showRouting();
            refreshUI();
        };
        addChildComponent(r.button);
    }

    midSideButton.setClickingTogglesState(true);
    setSquare(midSideButton);
    midSideButton.getProperties().set("alwaysOn", true);
    midSideButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::darkblue);
    midSideButton.onClick = [this] {
        processor->useMidSideMode.store(midSideButton.getToggleState());
        showRouting();
        refreshUI();
    };
    addChildComponent(midSideButton);
    showRouting();
}

// Shows the processor's routing without triggering the handlers. A field holding 2 matches neither
// test, so both buttons of that pair go dark. The same two fields serve left and right when
// mid/side is off; only the label changes.
void CompressorUI::showRouting()
{
    const bool ms = processor->useMidSideMode.load();
    const int mid = processor->midCompBy.load(), side = processor->sideCompBy.load();
    midSideButton.setToggleState(ms, juce::dontSendNotification);
    // The separator is not ASCII, so it goes through CharPointer_UTF8; a plain char literal given
    // to juce::String is expected to be ASCII.
    midSideButton.setButtonText(juce::String(ms ? "Mid " : "Left ")
                                + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa2")) + (ms ? " Side" : " Right"));
    midByMidButton.setToggleState(mid == 0, juce::dontSendNotification);
    midBySideButton.setToggleState(mid == 1, juce::dontSendNotification);
    sideByMidButton.setToggleState(side == 0, juce::dontSendNotification);
    sideBySideButton.setToggleState(side == 1, juce::dontSendNotification);
}

void CompressorUI::buildSwitches()
{
    enableEqButton.setTooltip("Enable EQ in the detector");
    enableEqButton.setColour(StyleSheet::raisedColorId, juce::Colours::yellowgreen);
    enableEqButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    addChildComponent(enableEqButton);
    autoReleaseButton.setConnectedEdges(leftAndRight);
    autoReleaseButton.setTooltip("Auto Release Mode\nAutomatically scale release time (avoids pumping)");
    addAndMakeVisible(autoReleaseButton);
    autoMakeupButton.setConnectedEdges(leftAndRight);
    autoMakeupButton.setTooltip("Auto Makeup \nAutomatically adjust output gain");
    addAndMakeVisible(autoMakeupButton);

    const std::tuple<juce::TextButton*, int, const char*> saturation[] = {
        { &softClipButton, P::softClipIndex, "Soft Clip\nClip the output to avoid distortion" },
        { &tradSatButton, P::saturationIndex, "Saturate\nEnable Traditional saturation" },
        { &tapeSatButton, P::tanhSaturationIndex, "Saturate\nEnable tape saturation" },
    };
    for (auto [button, index, tooltip] : saturation)
    {
        button->setConnectedEdges(leftAndRight);
        button->setColour(juce::TextButton::buttonColourId, juce::Colours::gold);
        button->setColour(StyleSheet::raisedColorId, juce::Colours::gold);
        button->setClickingTogglesState(true);
        button->setToggleState(param(index)->isEnabled(), juce::dontSendNotification);
        button->setTooltip(tooltip);
        // The init captures copy the loop's structured bindings, which C++17 does not let a lambda
        // capture by name. On and off is carried by the parameter's enabled flag, as the value
        // passed is 1 in both cases.
        button->onClick = [this, b = button, i = index] {
            auto* p = param(i);
            p->setEnabled(b->getToggleState());
            p->updateValue(1.0f, true, 0.0);
        };
        addChildComponent(*button);
    }

    const std::tuple<juce::TextButton*, juce::Colour, const char*, float> detector[] = {
        { &peakButton, juce::Colours::darkred, "Peak Mode\nUse Peak as the trigger", 1.0f },
        { &rmsButton, juce::Colours::lightgreen, "RMS Mode\nUse RMS as the trigger", 0.0f },
    };
    for (auto [button, onColour, tooltip, value] : detector)
    {
        button->setConnectedEdges(leftAndRight);
        setSquare(*button);
        button->setColour(juce::TextButton::buttonColourId, juce::Colours::darkgrey);
        button->setColour(juce::TextButton::buttonOnColourId, onColour);
        button->setTooltip(tooltip);
        // The two buttons show one parameter, 1 for peak and 0 for RMS. They do not toggle on a
        // click; refreshUI lights one and clears the other from the parameter, so they cannot both
        // be on.
        button->setClickingTogglesState(false);
        button->onClick = [this, value = value] {
            param(P::usePeakIndex)->updateValue(value, true, 0.0);
            refreshUI();
        };
        addChildComponent(*button);
    }
}

//==== Refresh ========================================================================================
void CompressorUI::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // The threshold affects columns already drawn, so new columns alone would not do and the whole
    // image is marked for redrawing. Any source, the threshold included, then refreshes the
    // controls.
    if (source == param(P::thresholdIndex))
        historyGraph.triggerRefresh();
    refreshUI();
}

// Brings each control in line with the processor and the two view toggles. It can be called
// repeatedly, as it derives everything from the current state and notifies no click handler.
void CompressorUI::refreshUI()
{
    // When the view is not ready nothing below runs, so callers cannot count on the buttons having
    // been updated.
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const bool ms = processor->useMidSideMode.load(), resp = responseButton.getToggleState(),
               inp = inputButton.getToggleState();

    // A control is disabled while its automatic counterpart is on: the release knob under auto
    // release, and the output gain under auto makeup. The meter may have no slider, hence the
    // test.
    knob(P::releaseIndex).setEnabled(param(P::autoReleaseIndex)->getParamValue() == 0.0f);
    if (auto* gain = outputMeter.getSlider())
        gain->setEnabled(param(P::autoMakeupIndex)->getParamValue() == 0.0f);

    showMode();
    for (auto* b : { &compressButton, &expandButton, &upButton, &downButton })
        b->setVisible(resp);
    sidechainCombo.setVisible(inp);

    showRouting();
    midSideButton.setVisible(inp);
    // In the input panel the four routing buttons and the stereo link knob replace each other: the
    // buttons show in mid/side mode, the knob otherwise.
    for (auto* b : { &midByMidButton, &midBySideButton, &sideByMidButton, &sideBySideButton })
        b->setVisible(ms && inp);
    knob(P::stereoLinkIndex).setVisible(inp && ! ms);

    historyGraph.setVisible(true);
    eqGraph->setVisible(inp);
    eqBandControls->setVisible(inp);
    enableEqButton.setVisible(inp);
    transferCurve->setVisible(resp);
    knob(P::kneeIndex).setVisible(resp);
    knob(P::lookaheadIndex).setVisible(resp);

    const bool peak = param(P::usePeakIndex)->getValue() != 0.0f;
    rmsButton.setToggleState(! peak, juce::dontSendNotification);
    peakButton.setToggleState(peak, juce::dontSendNotification);
    peakButton.setVisible(resp);
    rmsButton.setVisible(resp);
    auditionButton.setVisible(inp);

    // These three buttons and the lamp stay hidden in both panels.
    for (auto* b : { &softClipButton, &tradSatButton, &tapeSatButton })
        b->setVisible(false);
    shaperLED.setVisible(false);

    // Changing a child's visibility does not make JUCE call resized, so the layout is run by hand
    // after all the visibility flags are set.
    resized();
    repaint();
}
