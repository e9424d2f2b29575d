/*
 * Shows either a list of buttons, one for each control the chain names, or a single control picked
 * from it; the shown member decides, with null meaning the list. The setControlToView() overloads
 * end in show(), which installs the control, and clearUI() drops it and returns to the list. In
 * both cases resized() arranges what is current. The buttons stand in the order of the chain's
 * names, so a button's index is also its control's index.
 */
#include "ui/rack/ControlsContainer.h"

#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr auto listName = "Control";
constexpr auto defaultTooltip = "Dynamic Control\n select a control to view";
} // namespace

ControlsContainer::ControlsContainer(EffectsHost* host) : DynamicControl("Controls", host)
{
    setUpCommon();
    if (host != nullptr)
    {
        const auto names = host->getListOfControls();
        const auto base = PanelColours::find(*this, StyleSheet::raisedColorId).withSaturation(0.2f);
        for (int i = 0; i < names.size(); ++i)
        {
            auto* b = selectors.add(new juce::TextButton(names[i]));
            b->setConnectedEdges(juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
            b->addListener(this);
            b->setWantsKeyboardFocus(false);
            // Each entry is turned a little further in hue, so the sixth, at index 5, is 0.1 of
            // the circle away from the first.
            const auto tint = base.withRotatedHue(0.02f * (float) i);
            b->setColour(juce::TextButton::buttonColourId, tint.withMultipliedBrightness(0.8f));
            b->setColour(juce::TextButton::buttonOnColourId, tint);
            addAndMakeVisible(b);
        }
    }
    if (auto* ref = getEffectsReferencer())
        ref->addChangeListener(this);
    setSize(listWidth, listHeight);
}

ControlsContainer::ControlsContainer(juce::Component* control) : DynamicControl("Controls", nullptr)
{
    setUpCommon();
    if (auto* ref = getEffectsReferencer())
        ref->addChangeListener(this);
    setControlToView(control);
    setSize(listWidth, listHeight);
}

// Runs first in both constructors, before a control or a list is put in.
void ControlsContainer::setUpCommon()
{
    setName(listName);
    setBaseColorShift(0.03f, 1.06f);
    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // Despite its name, this button carries the remove icon and closes the shown control: see
    // buttonClicked().
    addAndMakeVisible(loadButton);
    loadButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                 | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    loadButton.addListener(this);
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        loadButton.setImages(&sheet->removeIcon, nullptr, nullptr, nullptr, &sheet->removeIcon);
    loadButton.toFront(false);
    loadButton.setWantsKeyboardFocus(false);
    // The container listens to its own keys; the destructor undoes this.
    addKeyListener(this);
    setExpandedWidth(listWidth);
}

ControlsContainer::~ControlsContainer()
{
    // A queued update is dropped first, so that none is left waiting for an object being
    // destroyed.
    cancelPendingUpdate();
    if (auto* ref = getEffectsReferencer())
        ref->removeChangeListener(this);
    removeKeyListener(this);
    shown.reset();
}

// Takes over the control, replacing the one shown before. It must not be null; both callers check
// that.
void ControlsContainer::show(juce::Component* control, const juce::String& entryName)
{
    setComponentID(entryName);
    control->setFocusContainerType(FocusContainerType::focusContainer);
    control->setWantsKeyboardFocus(true);
    setName(entryName);
    shown.reset(control);
    addAndMakeVisible(*control);
    setSize(control->getWidth() + 25, getHeight());
    // Only colours set on the container itself are passed on; for the others the control keeps its
    // own lookup.
    for (const int id : { StyleSheet::backgroundColorId, StyleSheet::panelColorId, StyleSheet::outlineColorId,
                          StyleSheet::raisedColorId, StyleSheet::baseColorId, StyleSheet::deepBackgroundColorId })
        if (isColourSpecified(id))
            control->setColour(id, findColour(id));
    // setSize() lays out only when the size really changes, so this call covers a control that
    // leaves the width as it was.
    resized();
}

void ControlsContainer::setControlToView(juce::Component* control)
{
    if (control != nullptr)
        show(control, control->getName());
}

void ControlsContainer::setControlToView(int index)
{
    auto* host = getEffectsHost();
    if (host == nullptr)
        return;
    const auto names = host->getListOfControls();
    // If the chain makes no control for the index, the present view stays.
    if (auto* control = host->createCustomControl(index))
        show(control, names[index]);
}

void ControlsContainer::setControlToView(const juce::String& name)
{
    auto* host = getEffectsHost();
    const auto names = host != nullptr ? host->getListOfControls() : juce::StringArray();
    // With a list holding "Filter", the name "Reverb" returns to the list, "filter" leaves the
    // view alone and "Filter" opens the control. Without a chain there are no names, so any name
    // returns to the list.
    if (! names.contains(name, true))
    {
        clearUI();
        return;
    }
    // Only the entry of exactly that case is shown; another case finds no index and changes nothing.
    const int index = names.indexOf(name, false);
    if (index >= 0)
        setControlToView(index);
}

void ControlsContainer::clearUI()
{
    shown.reset();
    setName(listName);
    setComponentID(listName);
    // Dropping the control does not change the size, so the list has to be laid out explicitly.
    resized();
    repaint();
}

juce::String ControlsContainer::getTooltip()
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(shown.get()))
        return client->getTooltip();
    return defaultTooltip;
}

bool ControlsContainer::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    if (origin != this || ! isDeleteKey(key))
        return false;
    // The first press closes the control. With the list showing, a press hides a container outside
    // a row; inside a row it has no effect, though the key still counts as used.
    if (shown != nullptr)
        clearUI();
    else if (! isInRow())
        setVisible(false); // the window or overlay holding the container deletes it
    return true;
}

void ControlsContainer::resized()
{
    DynamicControl::resized();
    const int w = getWidth(), h = getHeight();
    if (shown != nullptr)
    {
        loadButton.setBounds((int) (w - 15 - 2), 2, 15, 15);
        // In a 325 by 200 container the control gets 295 by 175, leaving 10 pixels free on the
        // right and 5 below.
        shown->setBounds(20, 20, w - 30, h - 25);
        for (auto* b : selectors)
            b->setVisible(false);
        return;
    }
    layOutList();
}

void ControlsContainer::layOutList()
{
    // A size of zero takes the close button out of view while the list shows.
    loadButton.setSize(0, 0);
    const int n = selectors.size();
    // Leaving here also protects the division by n below.
    if (n == 0)
        return;
    const int w = getWidth(), h = getHeight();
    // Buttons fill one column, then the next, and stretch to use the full height. With 12 entries
    // and a height of 224, 224 / 12 = 18 is raised to 20, the usable 200 pixels hold 10 rows, and
    // index 11 lands in the second column at y 40.
    const int firstRow = juce::jlimit(20, 25, h / n);
    const int usable = (h - 20) - 4;
    const int perColumn = juce::jmax(1, usable / firstRow);
    const double rowHeight = (double) usable / (double) perColumn;
    for (int i = 0; i < n; ++i)
    {
        const int column = i / perColumn;
        auto* b = selectors.getUnchecked(i);
        b->setBounds(20 + buttonWidth * column, (int) ((i - column * perColumn) * rowHeight + 20), buttonWidth,
                     (int) rowHeight);
        b->setVisible(w > 50);
    }
    // The width follows the last column, except in a container of 25 pixels or less, which stays
    // narrow. The columns depend on the height alone, so the layout this triggers arrives at the
    // same width and stops there.
    if (w > 25)
        setSize(selectors.getLast()->getRight() + 20, h);
}

void ControlsContainer::buttonClicked(juce::Button* button)
{
    if (button == &loadButton)
    {
        clearUI();
        resized();
        return;
    }
    const int index = selectors.indexOf(dynamic_cast<juce::TextButton*>(button));
    if (index >= 0)
        setControlToView(index);
}

void ControlsContainer::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // The work is put off to a later message, so several changes in a row lead to one update.
    if (source == getEffectsReferencer())
        triggerAsyncUpdate();
}
