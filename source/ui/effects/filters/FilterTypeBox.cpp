/*
 * Maps filter type ids to the default style sheet's icons, and fills or queries a combo box by
 * those ids. addTypes reaches iconFor through copyOf, so without a style sheet the items still
 * appear, with empty icons.
 */
#include "ui/effects/filters/FilterTypeBox.h"

#include "dsp/filters/FilterTopology.h"

const juce::DrawablePath* FilterTypeBox::iconFor(int type)
{
    // The sheet is looked up on every call, so the pointer returned belongs to the current default
    // look-and-feel and must not be kept beyond it.
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return nullptr;
    switch (type)
    {
        case LP: return &sheet->lowPassIcon;
        case HP: return &sheet->highPassIcon;
        case BP: return &sheet->peakWidthIcon;
        case Notch: return &sheet->notchIcon;
        case LowShelf: return &sheet->lowShelfIcon;
        case HighShelf: return &sheet->highShelfIcon;
        case Peak: return &sheet->peakIcon;
        case LpBpHp: return &sheet->peakNotchIcon;
        case LpNotchHp: return &sheet->notchWidthIcon;
        case LsPeakHs: return &sheet->peakNotchWidthIcon;
        default: return nullptr;
    }
}

juce::DrawablePath FilterTypeBox::copyOf(int type)
{
    if (const auto* icon = iconFor(type))
        return *icon;
    return {};
}

void FilterTypeBox::addTypes(QV_IconComboBox& box, const Item* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        auto icon = copyOf(items[i].id);
        box.addIconItem(icon, items[i].id, items[i].name);
    }
}

int FilterTypeBox::indexOfId(const QV_IconComboBox& box, int id)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemId(i) == id)
            return i;
    return -1;
}

int FilterTypeBox::selectedId(const QV_IconComboBox& box)
{
    const int i = box.selectedIndex;
    // The range check covers an index left over from a longer list as well as no selection.
    return i >= 0 && i < box.getNumItems() ? box.getItemId(i) : 0;
}
