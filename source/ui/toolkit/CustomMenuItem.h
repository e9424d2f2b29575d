#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// One item of the toolkit's icon menus: an icon and a name, or either alone, highlighted under the mouse
// and marked when it is the current choice. Its colours come from its parent chain, so the menu follows
// the style sheet. Message thread.
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    static constexpr int idealWidth = 100, idealHeight = 25;

    CustomMenuItem(const juce::DrawablePath& icon, const juce::String& name, bool isSelected);

    void getIdealSize(int& width, int& height) override;
    void paint(juce::Graphics& g) override;

    const juce::DrawablePath& getIcon() const noexcept { return icon; }
    const juce::String& getItemName() const noexcept { return itemName; }
    bool isSelectedItem() const noexcept { return isSelected; }

private:
    juce::DrawablePath icon;
    juce::String itemName;
    bool isSelected;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomMenuItem)
};
