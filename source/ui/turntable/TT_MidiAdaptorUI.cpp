/*
 * Builds and runs a deck's platter panel as a view onto state held elsewhere: sliders and
 * parameter buttons are bound to the deck's and the adaptor's parameters, and the platter mode
 * lives in the adaptor. A click on Position or Velocity writes the mode, then refreshUI reads it
 * back, lights the buttons and calls resized, which shows the controls for that mode. resized
 * takes the mode from the Position button's toggle state, so lightModeButtons has to run before
 * it. Presses on Scratch and Touch arrive through a nested mouse listener and act on the deck
 * until release.
 */
#include "ui/turntable/TT_MidiAdaptorUI.h"

#include "framework/util/SharedHelpers.h"
#include "turntable/deck/Turntable.h"
#include "turntable/platter/TurntableMidiAdaptor.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
using P = Turntable::Param;
using Mode = TurntableMidiAdaptor::PlatterMode;

// Room the Sensitivity column takes beside the platter; the speed graph reaches under it.
constexpr int sideColumnWidth = 60;
} // namespace

// The freq and bw sliders are built from adaptor, which works because the class declares adaptor
// ahead of them and so initialises it first.
TT_MidiAdaptorUI::TT_MidiAdaptorUI(Turntable* d)
    : deck(d), adaptor(&d->getMidiAdaptor()), scratchSlider(&d->param(P::scratchParam)),
      frictionSlider(&d->param(P::frictionParam)), sensitivitySlider(&d->param(P::sensitivityParam)), speedGraph(d),
      tickForwardButton(&d->param(P::tickForwardParam)), tickBackButton(&d->param(P::tickBackParam)),
      freqSlider(&adaptor->freq), bwSlider(&adaptor->bw), touchButton(&d->param(P::touchParam))
{
    for (auto* b : { &positionButton, &velocityButton })
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(modeOffColour));
        b->setColour(juce::TextButton::buttonOnColourId, juce::Colour(modeOnColour));
        b->setColour(juce::TextButton::textColourOffId, juce::Colours::blue);
        b->setColour(juce::TextButton::textColourOnId, juce::Colour(modeTextOnColour));
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    // Opening the panel shows the adaptor's mode and changes nothing in it.
    lightModeButtons();

    // Item ids are the mode values themselves, so mapChosen can store the chosen id without a
    // lookup. JUCE keeps id 0 for "nothing selected", so a mode offered here can't be 0.
    mapPicker.addItem("None", Mode::noPlatter);
    mapPicker.addItem("Generic Position", Mode::genericPosition);
    mapPicker.addItem("Generic Velocity", Mode::genericVelocity);
    mapPicker.addItem("Hercules T7", Mode::herculesT7);
    mapPicker.addSeparator();
    // Names no mode of the adaptor, which then runs none.
    mapPicker.addItem("... more coming soon ...", moreComingSoonId);
    mapPicker.setSelectedId(adaptor->platterMode.load(), juce::dontSendNotification);
    addAndMakeVisible(mapPicker);

    for (auto* b : { &learnTouchButton, &learnScratchButton, &learnForwardButton, &learnBackButton })
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    addAndMakeVisible(speedGraph);

    setName("Scratch");
    setComponentID("Scratch" + juce::String(deck->getIndex()));
    setWantsKeyboardFocus(true);
    setRepaintsOnMouseActivity(true);
    // Presses on the Scratch slider and the Touch button reach mouseDown and mouseUp here.
    addMouseListener(this, true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);

    for (auto* s : { &freqSlider, &bwSlider })
    {
        s->forceKnob = true;
        addAndMakeVisible(*s);
    }
    addAndMakeVisible(scratchSlider);
    if (scratchSlider.getName() != "Scratch")
    {
        scratchSlider.setName("Scratch");
        scratchSlider.refreshLabel();
    }
    for (auto* b : { &touchButton, &tickForwardButton, &tickBackButton })
        addAndMakeVisible(*b);
    for (auto* s : { &frictionSlider, &sensitivitySlider })
    {
        s->forceKnob = true;
        addAndMakeVisible(*s);
    }

    startTimer(repaintIntervalMs);

    platterView = std::make_unique<TT_DiscUI>(deck);
    addAndMakeVisible(*platterView);

    addAndMakeVisible(controlFilterButton);
    controlFilterButton.setToggleState(adaptor->useControl.load(), juce::dontSendNotification);
    // With toggling on, JUCE flips the state before it calls onClick, so the handler below stores
    // the new value.
    controlFilterButton.setClickingTogglesState(true);
    controlFilterButton.setColour(StyleSheet::raisedColorId, juce::Colour(controlFilterColour));
    controlFilterButton.onClick = [this] { adaptor->useControl = controlFilterButton.getToggleState(); };

    // Has to follow the creation of platterView, because resized dereferences it without a check.
    refreshUI();
}

TT_MidiAdaptorUI::~TT_MidiAdaptorUI()
{
    // Ends the repaint ticks before the members go. The buttons still hold this panel as their
    // listener, but as members they are destroyed before its Listener base.
    stopTimer();
    removeMouseListener(this);
}

// Position lights for genericPosition alone. Under every other mode, None and Hercules T7
// included, Velocity is lit and resized shows the tick buttons.
void TT_MidiAdaptorUI::lightModeButtons()
{
    const bool position = adaptor->platterMode.load() == Mode::genericPosition;
    positionButton.setToggleState(position, juce::dontSendNotification);
    velocityButton.setToggleState(! position, juce::dontSendNotification);
}

void TT_MidiAdaptorUI::refreshUI()
{
    // Returning here loses no mode change: the adaptor already holds it, and the next call reads
    // it again.
    if (! RefreshReadiness::isReady(*this, true))
        return;
    lightModeButtons();
    // The picker follows a mode the buttons chose; showing it announces nothing.
    mapPicker.setSelectedId(adaptor->platterMode.load(), juce::dontSendNotification);
    resized();
}

void TT_MidiAdaptorUI::mapChosen()
{
    const int id = mapPicker.getSelectedId();
    if (id == 0)
        return;
    adaptor->platterMode = id;
    // Zeroed with each mode change, here and in buttonClicked, so that a value left from the old
    // mode isn't carried into the new one.
    adaptor->lastPlatterValue = 0.0f;
}

void TT_MidiAdaptorUI::learnParameter(MidiParam* p)
{
    // Callers pass getMidiParam's result on unchecked, so a control without a parameter makes
    // Learn do nothing.
    if (p == nullptr)
        return;
    p->clearMap();
    p->mapNextMidi();
}

void TT_MidiAdaptorUI::learnTick(bool forward)
{
    // The adaptor learns the tick message and reports how it went.
    adaptor->startTickLearning(forward);
    displayMessageWindow(waitingText);
}

void TT_MidiAdaptorUI::buttonClicked(juce::Button* button)
{
    if (button == &positionButton || button == &velocityButton)
    {
        adaptor->platterMode = button == &positionButton ? Mode::genericPosition : Mode::genericVelocity;
        adaptor->lastPlatterValue = 0.0f;
    }
    else if (button == &learnTouchButton)
        learnParameter(touchButton.getMidiParam());
    else if (button == &learnScratchButton)
        learnParameter(scratchSlider.getMidiParam());
    else if (button == &learnForwardButton)
        learnTick(true);
    else if (button == &learnBackButton)
        learnTick(false);
    refreshUI();
}

void TT_MidiAdaptorUI::mouseDown(const juce::MouseEvent& e)
{
    // The listener delivers presses from all nested children as well as the panel's own, so
    // eventComponent decides; a press on anything else is ignored.
    if (e.eventComponent == &scratchSlider)
        deck->param(P::touchParam).updateValue(1.0f, true, 0.0);
    else if (e.eventComponent == &touchButton)
    {
        deck->setMouseScratching(true);
        deck->param(P::scratchParam).setParamValue(0.0f);
    }
}

void TT_MidiAdaptorUI::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent == &scratchSlider)
        deck->param(P::touchParam).updateValue(0.0f, true, 0.0);
    else if (e.eventComponent == &touchButton)
    {
        deck->setMouseScratching(false);
        // Release sets 1 whatever the parameter held before the press; the earlier value isn't
        // kept.
        deck->param(P::scratchParam).setParamValue(1.0f);
    }
}

void TT_MidiAdaptorUI::paint(juce::Graphics& g)
{
    refreshColors();
    g.setColour(findColour(StyleSheet::textColorId, true));
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    const auto picker = mapPicker.getBounds();
    g.drawText(mapLabelText, picker.getX(), picker.getY() - 20, picker.getWidth(), 20, juce::Justification::centredLeft,
               true);
}

void TT_MidiAdaptorUI::resized()
{
    const int w = getWidth(), h = getHeight();

    const int half = w / 2 - 6;
    positionButton.setBounds(12, 20, half, 20);
    velocityButton.setBounds(half + 12, 20, half, 20);
    mapPicker.setBounds(positionButton.getX(), positionButton.getY() - 20, 200, 20);
    mapPicker.onChange = [this] { mapChosen(); };

    // At w = 300, third is 96, wide 188 and right 204: a control spans 12 to 200 and its Learn
    // button 204 to 300, ending at the panel's edge.
    const int third = w / 3 - 4;
    const int wide = 2 * third - 4;
    const int right = 2 * third + 12;
    const int y1 = positionButton.getBottom() + 8;
    touchButton.setBounds(12, y1, wide, 20);
    learnTouchButton.setBounds(right, y1, third, 20);

    // Scratch and Tick Forward get the same bounds below, and so do their Learn buttons, so only
    // one set may be visible at a time.
    const bool position = positionButton.getToggleState();
    scratchSlider.setVisible(position);
    learnScratchButton.setVisible(position);
    for (juce::Component* c :
         { static_cast<juce::Component*>(&tickForwardButton), static_cast<juce::Component*>(&tickBackButton),
           static_cast<juce::Component*>(&learnForwardButton), static_cast<juce::Component*>(&learnBackButton) })
        c->setVisible(! position);

    const int y2 = y1 + 24;
    scratchSlider.setBounds(12, y2, wide, 20);
    tickForwardButton.setBounds(12, y2, wide, 20);
    learnScratchButton.setBounds(right, y2, third, 20);
    learnForwardButton.setBounds(right, y2, third, 20);
    const int y3 = y2 + 20;
    tickBackButton.setBounds(12, y3, wide, 20);
    learnBackButton.setBounds(right, y3, third, 20);

    const int y4 = learnBackButton.getBottom() + 25;
    // The 72 is the left margin of 12 plus the side column's 60. At w = 300 the platter spans 12
    // to 240 and the column, tucked 4 pixels under its right edge, 236 to 296.
    platterView->setBounds(12, y4, w - 72, h / 2 - 4);
    const auto view = platterView->getBounds();
    speedGraph.setBounds(view.getX(), view.getBottom() - 10, view.getWidth() + 4 + sideColumnWidth, 40);
    frictionSlider.setBounds(view.getRight() - 4, y4, sideColumnWidth, view.getHeight() / 2);
    sensitivitySlider.setBounds(view.getRight() - 4, y4 + view.getHeight() / 2, sideColumnWidth, view.getHeight() / 2);

    const auto graph = speedGraph.getBounds();
    // This row hangs from the panel's lower edge, not from the rows above. With the graph at x =
    // 12, the knobs start at 82 and 117.
    controlFilterButton.setBounds(graph.getX(), h - 30, 70, 20);
    freqSlider.setBounds(graph.getX() + 70, h - 50, 35, 50);
    bwSlider.setBounds(graph.getX() + 105, h - 50, 35, 50);
    repaint();
}
