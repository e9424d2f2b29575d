/*
 * Keeps icons, names and ids in three parallel lists and lets the user pick one entry from a popup
 * menu. A mouse press builds a fresh menu from the lists and opens it without blocking; the choice
 * arrives later in myMenuCallback, which stores it, tells the owner and repaints. Adding and
 * clearing treat the three lists alike, so one index fits them all.
 */
#include "ui/toolkit/QV_IconComboBox.h"

#include "ui/toolkit/ComboBackground.h"
#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/StyleSheet.h"

QV_IconComboBox::QV_IconComboBox(juce::String name)
{
    setName(name);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

QV_IconComboBox::~QV_IconComboBox() { onChange = nullptr; }

void QV_IconComboBox::addIconItem(juce::DrawablePath& icon, int id, juce::String name)
{
    auto* copy = icons.add(new juce::DrawablePath());
    copy->setPath(icon.getPath());
    copy->setFill(icon.getFill());
    copy->setStrokeFill(icon.getStrokeFill());
    copy->setStrokeType(icon.getStrokeType());
    itemNames.add(name);
    // The icon is already in its list, so the list's size is this item's 1-based position: a first
    // item with id -1 gets id 1.
    itemIds.add(id == -1 ? icons.size() : id);
}

void QV_IconComboBox::addTextItem(int id, juce::String name)
{
    juce::DrawablePath empty;
    addIconItem(empty, id, name);
}

void QV_IconComboBox::changeIcon(int index, juce::DrawablePath& icon)
{
    if (auto* existing = icons[index])
    {
        existing->setPath(icon.getPath());
        repaint();
    }
}

void QV_IconComboBox::clear()
{
    icons.clear();
    itemIds.clear();
    itemNames.clear();
    selectedIndex = -1;
    repaint();
}

juce::PopupMenu QV_IconComboBox::buildMenu() const
{
    juce::PopupMenu menu;
    // Menu ids are the index plus 1, because JUCE reports 0 for a dismissed menu.
    for (int i = 0; i < icons.size(); ++i)
        menu.addCustomItem(i + 1, std::make_unique<CustomMenuItem>(*icons[i], itemNames[i], i == selectedIndex),
                           nullptr, "title");
    return menu;
}

juce::PopupMenu::Options QV_IconComboBox::menuOptions()
{
    // Items follow the box's height within limits: a box 16 high gets items of 20, one 40 high
    // gets 30.
    return juce::PopupMenu::Options()
        .withTargetComponent(this)
        .withMinimumWidth(getWidth())
        .withMaximumNumColumns(1)
        .withStandardItemHeight(juce::jlimit(20, 30, getHeight()));
}

void QV_IconComboBox::mouseDown(const juce::MouseEvent&)
{
    // The callback receives null if the box is deleted while the menu is open.
    buildMenu().showMenuAsync(menuOptions(), juce::ModalCallbackFunction::forComponent(myMenuCallback, this));
}

void QV_IconComboBox::myMenuCallback(int result, QV_IconComboBox* box)
{
    if (box == nullptr || result == 0 || result - 1 == box->selectedIndex)
        return;
    // The index is stored first so that onChange already reads the new selection. The box is used
    // again after onChange, which therefore must not delete it.
    box->selectedIndex = result - 1;
    if (box->onChange)
        box->onChange();
    box->sendChangeMessage();
    box->repaint();
}

void QV_IconComboBox::paint(juce::Graphics& g)
{
    refreshColors();
    const auto w = getWidth(), h = getHeight();
    if (w < 10 || h < 10)
        return;
    paintComboBackground(g, *this);

    if (icons.isEmpty() || h < 6 || selectedIndex < 0 || selectedIndex >= icons.size())
        return;

    auto& icon = *icons[selectedIndex];
    const auto& name = itemNames[selectedIndex];
    // Without a name, or without room for one, the icon is stretched over the whole box less a 4
    // pixel margin.
    if (name.isEmpty() || w < 36)
    {
        icon.drawWithin(g, { 4.0f, 4.0f, (float) juce::jmax(w - 8, 0), (float) juce::jmax(h - 8, 0) },
                        juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    // A text item has an empty path and draws no icon, but its name keeps the same indent. In a
    // box of 100 by 24 the icon takes 16 by 16 at (4, 4) and the name starts at x = 24.
    if (icon.getPath().getBounds().getWidth() > 0.0f)
        icon.drawWithin(g, { 4.0f, 4.0f, (float) (h - 8), (float) (h - 8) },
                        juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid, 1.0f);
    g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white));
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    g.drawText(name, h, 0, w - h, h, juce::Justification::centredLeft, true);
}
