/*
 * Places a chain's panels from left to right, followed by the add button, and makes the row as
 * wide as they need. The host member is the chain to show, while boundHost is the one the present
 * panels came from, so a switch can save widths to the old chain before loading the new one. The
 * laying flag marks changes the row makes itself: while it is set, resized() and
 * childBoundsChanged() return at once. Outside it, a panel's change of size saves the widths and
 * lays the row out again.
 */
#include "ui/rack/CollapsingRowUI.h"

#include "ui/rack/EffectRowUI.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

#include <memory>

namespace
{
constexpr int firstGap = 4, slotGap = 2, addMargin = 14, addSize = 20;
// Room for the scroll bar of the viewport that shows a row wider than itself.
constexpr int scrollBarRoom = 8;
constexpr float tearOffScale = 1.25f;

constexpr int copiedColourIds[] = { StyleSheet::baseColorId,       StyleSheet::panelColorId,
                                    StyleSheet::raisedColorId,     StyleSheet::backgroundColorId,
                                    StyleSheet::outlineColorId,    StyleSheet::deepBackgroundColorId,
                                    StyleSheet::headerFillColorId, StyleSheet::headerTextColorId };
} // namespace

CollapsingRowUI::CollapsingRowUI(EffectsReferencer* ref) : reference(ref)
{
    host = ref != nullptr ? ref->getEffectsHost() : nullptr;
    init();
}

CollapsingRowUI::CollapsingRowUI(EffectsHost* chain) : host(chain) { init(); }

void CollapsingRowUI::init()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName("collapsing row");
    // The icon comes from the style sheet; under another default look-and-feel the button is left
    // without an image.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        addButton.setImages(&sheet->addIcon, nullptr, nullptr, nullptr, &sheet->addIcon);
    addButton.addListener(this);
    addButton.setTooltip("Add\nAdd another effect to this chain");
    addButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::grey);
    addButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::grey);
    addButton.setWantsKeyboardFocus(false);
    addAndMakeVisible(addButton);
    setWantsKeyboardFocus(false);
    setFocusContainerType(FocusContainerType::none);
    setMouseClickGrabsKeyboardFocus(false);
    // Clicks on the bare row pass through it while its children still receive theirs.
    setInterceptsMouseClicks(false, true);
    // The row hears its panels' presses and releases to tear them off.
    addMouseListener(this, true);
    rebuildRowItems();
}

CollapsingRowUI::~CollapsingRowUI()
{
    uiState.removeListener(this);
    removeMouseListener(this);
    deleteItems();
}

void CollapsingRowUI::deleteItems()
{
    // The list holds pointers to deleted panels until it is cleared at the end, so the flag keeps
    // layout from walking it meanwhile.
    const juce::ScopedValueSetter<bool> quiet(laying, true);
    for (int i = items.size(); --i >= 0;)
    {
        std::unique_ptr<juce::Component> panel(items.getUnchecked(i));
        removeChildComponent(panel.get());
    }
    items.clearQuick();
}

void CollapsingRowUI::saveWidths()
{
    // The panels are saved to the chain they came from, not to host, which may already name the
    // next chain. If that chain is gone, nothing is saved.
    if (auto* chain = boundHost.get())
        chain->saveUIState(items);
}

void CollapsingRowUI::rebuildRowItems()
{
    auto* chain = host.get();
    if (chain == nullptr)
        return;

    // This must come first, while the old panels exist and boundHost still names their chain. When
    // the same chain is rebuilt, it is also what carries the present widths over to the new
    // panels.
    saveWidths();
    uiState.removeListener(this);
    boundHost = chain;
    deleteItems();

    {
        // The flag covers the reload too: a width set there would otherwise reach
        // childBoundsChanged(), which would save the widths of panels not yet restored.
        const juce::ScopedValueSetter<bool> quiet(laying, true);
        for (auto* panel : chain->getUIArray())
        {
            if (panel == nullptr)
                continue;
            items.add(panel);
            addAndMakeVisible(panel);
        }
        uiState = chain->getUIState();
        uiState.addListener(this);
        chain->reloadUIState(items);
    }
    // This stands outside the block because resized() does nothing while the flag is set.
    resized();
}

void CollapsingRowUI::setEffectsHost(EffectsHost* chain)
{
    if (chain == host.get())
        return;
    host = chain;
    rebuildRowItems();
}

void CollapsingRowUI::addToUIList(juce::Component* panel)
{
    if (panel == nullptr)
        return;
    {
        const juce::ScopedValueSetter<bool> quiet(laying, true);
        items.add(panel);
        addAndMakeVisible(panel);
    }
    resized();
}

void CollapsingRowUI::removeItem(juce::Component* panel)
{
    const int index = items.indexOf(panel);
    if (index < 0)
        return;
    items.remove(index);
    {
        const juce::ScopedValueSetter<bool> quiet(laying, true);
        removeChildComponent(panel);
    }
    // The panel may be inside its own key or mouse callback: the posted message owns it from here and
    // deletes it once that callback has returned (or with the message, should the loop never run it).
    std::shared_ptr<juce::Component> owned(panel);
    juce::MessageManager::callAsync([owned] {});
    resized();
    // Saved after the panel has left the list, so the chain receives only the panels that remain.
    saveWidths();
}

bool CollapsingRowUI::isWiderThanParent() const
{
    auto* parent = getParentComponent();
    return parent != nullptr && getWidth() > parent->getWidth();
}

// At a height of 200 the panels get 198, or 190 when the row is wider than its parent and needs
// room for the scroll bar.
int CollapsingRowUI::panelHeight() const { return getHeight() - 2 - (isWiderThanParent() ? scrollBarRoom : 0); }

void CollapsingRowUI::resized()
{
    // An empty row is not laid out, so the button and the row's width stay as they are.
    if (laying || getWidth() < 1 || getHeight() < 1 || items.isEmpty())
        return;
    const juce::ScopedValueSetter<bool> quiet(laying, true);

    const int h = panelHeight();
    int right = 0;
    // Panels keep their widths and only move. With widths 100, 150 and 150 they start at x 2, 106
    // and 258; the last ends at 408, the button spans 422 to 442 and the row becomes 456 wide.
    for (int i = 0; i < items.size(); ++i)
    {
        auto* panel = items.getUnchecked(i);
        if (i == 0)
            panel->setBounds(2, 2, panel->getWidth(), h);
        else
            panel->setBounds(right + (i == 1 ? firstGap : slotGap), 0, panel->getWidth(), h);
        right = panel->getRight();
    }
    addButton.setBounds(right + addMargin, getHeight() / 2 - 10, addSize, addSize);
    // A change of width calls resized() again from inside this call; the flag makes that inner
    // call return.
    setSize(addButton.getRight() + addMargin, getHeight());
    repaint();
}

void CollapsingRowUI::childBoundsChanged(juce::Component* child)
{
    if (laying || child == &addButton || ! items.contains(child))
        return;
    // A panel that folds, unfolds or is resized pushes the ones after it along.
    saveWidths();
    resized();
}

void CollapsingRowUI::paint(juce::Graphics& g)
{
    // Only colours set on the row itself are handed down. Setting a colour a panel already has
    // changes nothing, so repeated painting does not keep triggering updates.
    for (auto* panel : items)
        for (const int id : copiedColourIds)
            if (isColourSpecified(id))
                panel->setColour(id, findColour(id));

    if (! addButton.isVisible())
        return;
    const float height = (float) (getHeight() - 4 - (isWiderThanParent() ? scrollBarRoom : 0));
    g.setColour(PanelColours::find(*this, StyleSheet::raisedColorId));
    // The outline extends 10 pixels past the button on both sides, which leaves 4 pixels to the
    // row's right edge.
    g.drawRoundedRectangle((float) (addButton.getX() - 10), 1.0f, (float) (addButton.getWidth() + 20), height, 4.0f,
                           1.0f);
}

void CollapsingRowUI::buttonClicked(juce::Button* button)
{
    auto* chain = host.get();
    if (button != &addButton || chain == nullptr)
        return;
    // The slot count before and after shows whether a slot was really added.
    const int before = chain->getNumSlots();
    chain->addEffect();
    // A full chain adds nothing, and the row no second row for its last slot.
    if (chain->getNumSlots() == before)
        return;
    auto slot = chain->getPluginRef(chain->getNumSlots() - 1);
    if (slot == nullptr)
        return;
    // Only the new slot's row is appended, so the existing panels stay in place and are not
    // rebuilt.
    addToUIList(slot->getEffectRowItem());
    saveWidths();
}

void CollapsingRowUI::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (reference == nullptr || source != reference.get())
        return;
    // The reference can report a change while still pointing to the same chain; setEffectsHost()
    // would ignore that, so the row is rebuilt directly.
    if (reference->getEffectsHost() != host.get())
        setEffectsHost(reference->getEffectsHost());
    else
        rebuildRowItems();
}

void CollapsingRowUI::mouseDrag(const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() >= tearOffDistance)
    {
        // The event is const and showMouseCursor() is not, so it is called on a copy of the
        // source.
        auto source = e.source;
        source.showMouseCursor(juce::MouseCursor::DraggingHandCursor);
    }
}

void CollapsingRowUI::mouseUp(const juce::MouseEvent& e)
{
    auto* top = getTopLevelComponent();
    // A release inside the plug-in's window, wherever it falls, tears nothing off.
    if (top == nullptr || top->getScreenBounds().contains(e.getScreenPosition()))
        return;
    tearOff(e);
}

void CollapsingRowUI::tearOff(const juce::MouseEvent& e)
{
    auto* chain = host.get();
    if (chain == nullptr)
        return;

    // A slot's row dragged out opens the effect's own window, however short the drag.
    if (auto* row = dynamic_cast<EffectRowUI*>(e.originalComponent))
    {
        if (auto* slot = row->getSlot())
            slot->showPlugUI();
        return;
    }

    // Only a drag begun on the panel itself counts; one begun on a control inside it gives -1
    // here.
    const int index = items.indexOf(e.originalComponent);
    if (index < 0 || e.getDistanceFromDragStart() < tearOffDistance)
        return;
    // The position in the row serves as the chain's index, so items must keep the chain's order.
    auto* panel = chain->getControlComp(index);
    if (panel == nullptr)
        return;
    auto* window = new SettingsWindow("Control", panel, tearOffScale);
    window->setTopLeftPosition(e.getScreenPosition());
    window->placeOnDesktop();
    window->toFront(true);
}
