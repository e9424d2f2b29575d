#pragma once

#include "dsp/filters/FilterTopology.h"
#include "ui/toolkit/QV_IconComboBox.h"
#include "ui/toolkit/StyleSheet.h"

#include <cstddef>

// The response-type box of the filter and equaliser editors: the default style sheet's drawn icon of each
// type (1 .. 7 and the morphing 9 .. 11), and the box's items by type id. Message thread.
namespace FilterTypeBox
{
struct Item
{
    const char* name;
    int id;
};

// The seven types every character offers, and the three that morph between types, as the boxes name them.
inline constexpr Item standardTypes[] = { { "LP", LP },     { "HP", HP },       { "BP", BP },       { "Notch", Notch },
                                          { "Peak", Peak }, { "LS", LowShelf }, { "HS", HighShelf } };
inline constexpr Item morphTypes[] = { { "LP-BP-HP", LpBpHp },
                                       { "LP-Notch-HP", LpNotchHp },
                                       { "LS-Peak-HS", LsPeakHs } };

// Null for a type without an icon, or while the default look-and-feel is no style sheet.
const juce::DrawablePath* iconFor(int filterType);
// A copy of the icon, or an empty path.
juce::DrawablePath copyOf(int filterType);

// Adds the items, each with its type's icon.
void addTypes(QV_IconComboBox& box, const Item* items, size_t count);
template <size_t N>
void addTypes(QV_IconComboBox& box, const Item (&items)[N])
{
    addTypes(box, items, N);
}

// The index of the item with that type id, or -1.
int indexOfId(const QV_IconComboBox& box, int id);
// The selected item's type id, or 0 when none is selected.
int selectedId(const QV_IconComboBox& box);
} // namespace FilterTypeBox
