/*
 * Draws the strip that names a slot's effect, builds the menu of known effects and turns a menu
 * result into a new sort order or a load. A press opens the menu without blocking, the result goes
 * through menuCallback() to the slot, and the slot's change message leads back to a repaint. The
 * static forms of the menu and its callback also serve the load button of EffectRowUI, so a change
 * to the item IDs affects both.
 */
#include "ui/rack/EffectSelector.h"

#include "ui/rack/PanelColours.h"
#include "ui/toolkit/StyleSheet.h"

EffectSelector::EffectSelector(PluginReferencer* s) : slot(s)
{
    if (slot != nullptr)
        slot->addChangeListener(this);
}

EffectSelector::~EffectSelector()
{
    // A repaint may still be posted, and JUCE expects it to be cancelled before the updater is
    // destroyed.
    cancelPendingUpdate();
    if (slot != nullptr)
        slot->removeChangeListener(this);
}

juce::String EffectSelector::getShownText() const
{
    if (slot == nullptr)
        return " - ";
    if (slot->getEffect() == nullptr)
        return "<load>";
    return slot->getEffect()->getName();
}

juce::PopupMenu EffectSelector::buildMenu(MySharedData& shared)
{
    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu(menu, shared.getEffectsList(), PluginReferencer::getSortBy());
    menu.addSeparator();
    menu.addCommandItem(&shared.getCommandManager(), MySharedData::managePluginsCommand);

    juce::PopupMenu sortBy;
    const auto current = (int) PluginReferencer::getSortBy();
    // Each ID is sortMenuBase plus the value of a JUCE sort method, which menuCallback() subtracts
    // again: 1003 gives 3, by manufacturer. The numbers must therefore follow that enum.
    for (const auto& [id, text] : { std::pair<int, const char*> { 1001, "ABC" },
                                    { 1002, "Category" },
                                    { 1003, "Manufacturer" },
                                    { 1005, "Folder" } })
        sortBy.addItem(id, text, true, current == id - sortMenuBase);
    menu.addSubMenu("Sort By", sortBy);
    return menu;
}

void EffectSelector::menuCallback(int result, PluginReferencer* target)
{
    // 0 means the menu was dismissed. The manage item was added as a command, so the command
    // manager carries it out.
    if (result == 0 || result == MySharedData::managePluginsCommand)
        return;
    if (result >= sortMenuBase && result <= sortMenuLast)
    {
        // The order is shared and needs no slot; it shows when a menu is next built.
        PluginReferencer::setSortBy((juce::KnownPluginList::SortMethod)(result - sortMenuBase));
        return;
    }
    if (target != nullptr)
        target->loadPlugin(result, true, false);
}

void EffectSelector::mouseDown(const juce::MouseEvent&)
{
    // The slot is held by the callback, so a load chosen after the panel has gone still reaches it.
    PluginReferencer::Ptr target = slot;
    buildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                              [target](int result) { menuCallback(result, target.get()); });
}

void EffectSelector::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == slot.get())
        triggerAsyncUpdate();
}

void EffectSelector::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    g.setColour(PanelColours::find(*this, StyleSheet::backgroundColorId));
    g.fillRect(getLocalBounds().reduced(1).withSize(juce::jmax(0, w - 2), juce::jmax(0, h - 2)));

    const auto text = PanelColours::find(*this, StyleSheet::textColorId);
    g.setColour(text);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    const juce::Rectangle<int> area(3, 2, w - h, h - 4);
    const auto shown = getShownText();
    // A loaded effect's name is squeezed to as little as half its width before it is cut; other
    // texts are cut with an ellipsis.
    if (slot != nullptr && slot->getEffect() != nullptr && slot->isLoaded())
        g.drawFittedText(shown, area, juce::Justification::centredLeft, 1, 0.5f);
    else
        g.drawText(shown, area, juce::Justification::centredLeft, true);

    // The arrow sits in a square at the right end. For a strip of 200 by 20, s is 20 and x0 is
    // 180, so it points down to 190, 13 from a top edge running from 186 to 194 at height 9.
    const float s = (float) juce::jmin(w, h), x0 = (float) w - s;
    juce::Path arrow;
    arrow.addTriangle(x0 + 0.5f * s, 0.65f * s, x0 + 0.7f * s, 0.45f * s, x0 + 0.3f * s, 0.45f * s);
    g.setColour(text.withAlpha(0.15f * (isEnabled() ? 1.0f : 0.3f)));
    g.fillPath(arrow);
}
