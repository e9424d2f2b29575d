/*
 * Copies a node's properties and those of its direct children into menu text and shows the menu
 * without waiting for a choice; deeper descendants are left out.
 */
#include "ui/browser/NodePopup.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
void addProperties(juce::PopupMenu& menu, const juce::ValueTree& node)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName(i);
        // The empty action makes each entry a plain display line.
        menu.addItem(name.toString() + " : " + node[name].toString(), [] {});
    }
}
} // namespace

void displayAsPopup(juce::ValueTree node)
{
    juce::PopupMenu menu;
    for (const auto& child : node)
    {
        juce::PopupMenu sub;
        addProperties(sub, child);
        menu.addSubMenu(child.getType().toString(), sub);
    }
    addProperties(menu, node);
    menu.showMenuAsync(juce::PopupMenu::Options());
}
