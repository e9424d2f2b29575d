#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>

// A selector of the toolkit's own: it shows the chosen item as its icon (and its name when there is room)
// and opens a one-column menu of icon items. Owners read the selection and hear of a new one through
// onChange or as change listeners. Message thread.
class QV_IconComboBox : public ColorShiftingComponent,
                        public juce::SettableTooltipClient,
                        public juce::ChangeBroadcaster
{
public:
    explicit QV_IconComboBox(juce::String name);
    ~QV_IconComboBox() override;

    // A copy of the icon's path, fill and stroke; id -1 stores the item's 1-based position.
    void addIconItem(juce::DrawablePath& icon, int id, juce::String name);
    void addTextItem(int id, juce::String name);
    // Replaces the path of an item's icon; an index outside the list changes nothing.
    void changeIcon(int index, juce::DrawablePath& icon);
    // Removes every item; nothing is selected afterwards.
    void clear();

    int getNumItems() const noexcept { return icons.size(); }
    int getItemId(int index) const noexcept { return itemIds[index]; }
    const juce::DrawablePath* getIcon(int index) const noexcept { return icons[index]; }
    juce::String getItemName(int index) const { return itemNames[index]; }

    // The menu the selector opens, and the options it opens it with.
    juce::PopupMenu buildMenu() const;
    juce::PopupMenu::Options menuOptions();
    // The menu's result: 0 (dismissed) or the current item changes nothing.
    static void myMenuCallback(int result, QV_IconComboBox* box);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void colourChanged() override {}

    int selectedIndex = 0;
    std::function<void()> onChange;

protected:
    juce::OwnedArray<juce::DrawablePath> icons;
    juce::Array<int> itemIds;
    juce::StringArray itemNames;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_IconComboBox)
};
