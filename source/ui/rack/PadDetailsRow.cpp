/*
 * Shows the panels of one effects chain in a scrolling row and swaps the chain as the focus moves.
 * A timer compares the focused object's chain with the last one it saw and passes a new one to
 * setEffectsHost(), which refuses it while the lock button is down. The strip also listens to the
 * mouse events of its children, so its handlers first sort out where an event began. The viewport
 * only displays the row; the strip owns it.
 */
#include "ui/rack/PadDetailsRow.h"

#include "framework/fx/KnownPlugins.h"
#include "framework/plugin/InternalPlugin.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/StyleSheet.h"

// The reference's chain counts as already seen, so the first timer ticks leave the strip alone
// until another chain is focused. The row has to exist before init(), which shows it and lays it
// out.
PadDetailsRow::PadDetailsRow(EffectsReferencer* ref) : DynamicControl("details row"), reference(ref)
{
    followedHost = ref != nullptr ? ref->getEffectsHost() : nullptr;
    row = std::make_unique<CollapsingRowUI>(ref);
    init();
}

PadDetailsRow::PadDetailsRow(EffectsHost* host) : DynamicControl("details row"), followedHost(host)
{
    row = std::make_unique<CollapsingRowUI>(host);
    init();
}

void PadDetailsRow::init()
{
    setName("details row ");
    setComponentID("PadDetailsRow");
    if (reference != nullptr)
        setComponentID("PadDetailsRow" + filtered(reference->getNameValue().toString()));
    getResizeCorner().toFront(false);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);

    addAndMakeVisible(lockButton);
    // Under another look-and-feel the button simply gets no icon. The grey outline is made on a
    // copy because lockIcon belongs to the style sheet and also serves, unchanged, as the image
    // for the locked state. The button keeps its own copies, so this one may go at the end of the
    // block.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
    {
        auto normal = sheet->lockIcon.createCopy();
        if (auto* path = dynamic_cast<juce::DrawablePath*>(normal.get()))
        {
            path->setStrokeFill(juce::Colours::grey);
            path->setFill(juce::Colours::transparentBlack);
        }
        lockButton.setImages(normal.get(), nullptr, nullptr, nullptr, &sheet->lockIcon);
    }
    lockButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::black);
    lockButton.setColour(StyleSheet::raisedColorId, juce::Colours::transparentBlack);
    lockButton.setWantsKeyboardFocus(false);
    lockButton.setClickingTogglesState(true);
    lockButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    lockButton.setTooltip("Lock\nDon't change focus, continue viewing this item");
    lockButton.addListener(this);

    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);
    addKeyListener(this);
    // The strip hears the presses and drags on its viewport and row, which take no clicks of their own.
    addMouseListener(this, true);

    viewport.setWantsKeyboardFocus(false);
    addAndMakeVisible(viewport);
    {
        // Gained at once on the message thread; a worker gives up when asked to stop.
        const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
        // Without the lock the viewport stays empty until setEffectsHost() shows the row.
        if (lock.lockWasGained())
            showRow();
    }
    // Sizing runs resized(), which needs the row; the timer starts last, once everything its
    // callback uses is built.
    setSize(400, 120);
    startTimer(followIntervalMs);
}

PadDetailsRow::~PadDetailsRow()
{
    stopTimer();
    removeMouseListener(this);
    // Detaches the row while both it and the viewport are alive.
    viewport.setViewedComponent(nullptr, false);
}

juce::String PadDetailsRow::filtered(const juce::String& text)
{
    // Drops spaces and punctuation so that the text can go into a component ID: "dynamic item"
    // becomes "dynamicitem".
    return text.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

void PadDetailsRow::showRow()
{
    // False leaves ownership with the strip's unique_ptr; the viewport must not delete the row.
    viewport.setViewedComponent(row.get(), false);
    viewport.setScrollBarsShown(false, true);
}

EffectsHost* PadDetailsRow::getEffectsHost()
{
    // The chain shown: a press on the strip focuses it, and focusing the reference's chain instead (the deck's,
    // for the main screen's) would switch the strip away from what the user pressed.
    if (auto* shown = row->getEffectsHost())
        return shown;
    return reference != nullptr ? reference->getEffectsHost() : nullptr;
}

void PadDetailsRow::setEffectsHost(EffectsHost* host)
{
    if (host == nullptr || lockButton.getToggleState())
        return;
    // A strip built straight from a chain has no reference before this point. The lock itself
    // rests on the button's toggle state and holds without one, but buttonClicked() needs a
    // reference to pass the state on.
    if (reference == nullptr)
    {
        reference = new EffectsReferencer();
        reference->getNameValue() = "dynamic item";
    }
    if (row->getEffectsHost() != host)
        row->setEffectsHost(host);
    showRow();
    setComponentID("PadDetailsRow" + filtered(host->getName()));
    resized();
}

// Walks a copy of the item list, so that removing panels cannot upset the iteration. After that it
// acts only when the focus has reached a different chain.
void PadDetailsRow::timerCallback()
{
    // Panels of a chain that has gone would reach into it: they leave with it.
    if (row->getEffectsHost() == nullptr)
        for (auto* panel : juce::Array<juce::Component*>(row->getItems()))
            row->removeItem(panel);

    auto* focused = sharedData->getFocused();
    auto* host = focused != nullptr ? focused->getEffectsHost() : nullptr;
    if (host == nullptr || host == followedHost.get())
        return;
    // Recorded whether or not the lock then refuses the chain. A chain given directly to
    // setEffectsHost() is not recorded, so it stays until the focus moves to a chain other than
    // the last one seen.
    followedHost = host;
    setEffectsHost(host);
}

void PadDetailsRow::buttonClicked(juce::Button* button)
{
    if (button == &lockButton && reference != nullptr)
        reference->setLocked(lockButton.getToggleState());
}

void PadDetailsRow::mouseDown(const juce::MouseEvent& e)
{
    // Presses on children arrive here too, through the mouse listener; they only raise the strip,
    // without taking the keyboard focus.
    if (e.eventComponent == this)
        DynamicControl::mouseDown(e);
    toFront(false);
}

void PadDetailsRow::mouseDrag(const juce::MouseEvent& e)
{
    // Only the strip's own background drags it: a drag on one of the panels belongs to the panel.
    auto* origin = e.originalComponent;
    // The viewport puts its own holder component around the row, so a press beside the panels may
    // start on a direct child of the viewport.
    const bool onBackground = origin == this || origin == row.get() || origin == &viewport
                              || (origin != nullptr && origin->getParentComponent() == &viewport);
    if (! onBackground || isDragAndDropActive() || e.getDistanceFromDragStart() < dragDistance)
        return;
    startDragging(dragDescription, this, juce::ScaledImage(), true);
}

void PadDetailsRow::itemDropped(const SourceDetails& details)
{
    auto* chain = row->getEffectsHost();
    const auto text = details.description.toString();
    // The strip's own description is turned away, so dropping the strip on itself loads nothing.
    // Text that matches no known plug-in is ignored below.
    if (chain == nullptr || text.isEmpty() || text == dragDescription)
        return;
    juce::SharedResourcePointer<KnownPlugins> known;
    if (auto type = known->getList().getTypeForIdentifierString(text))
        chain->loadEffect(std::make_unique<juce::PluginDescription>(*type));
}

void PadDetailsRow::resized()
{
    DynamicControl::resized();
    getResizeCorner().setVisible(false);
    // The lock button ends at x 20, left of the viewport. A strip of 400 by 120 gives a viewport
    // of 377 by 117 and a row that starts out 365 wide.
    viewport.setBounds(22, 2, getWidth() - 23, getHeight() - 3);
    lockButton.setBounds(2, 4, 18, 18);
    // The row then takes its width from its panels.
    row->setBounds(11, 0, viewport.getWidth() - 12, viewport.getHeight());
}

void PadDetailsRow::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float hueTurn = w / 15000.0f;
    const auto background = PanelColours::find(*this, StyleSheet::backgroundColorId);
    const auto outline = PanelColours::find(*this, StyleSheet::outlineColorId);
    g.setGradientFill(juce::ColourGradient::vertical(
        background, 0.0f, background.withMultipliedBrightness(0.75f).withRotatedHue(hueTurn), h));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill(juce::ColourGradient::vertical(
        outline, 0.0f, outline.withMultipliedBrightness(1.2f).withRotatedHue(hueTurn), h));
    // The inset is half the 1.5 pixel stroke, which keeps the outline inside the bounds.
    g.drawRoundedRectangle(0.75f, 0.75f, w - 1.5f, h - 1.5f, 4.0f, 1.5f);
}
