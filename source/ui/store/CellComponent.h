#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class MySharedData;
class ValueTreeTable;

// One cell of the store table: one property of one item as text. "name" and "title" cells carry a play
// icon that previews the item's audio; the price cell carries a buy button. A drag of 10 pixels takes the
// item's link along. The node is the table's own child, not a copy. Message thread.
class CellComponent : public juce::Component, public juce::DragAndDropContainer, public juce::Button::Listener
{
public:
    static constexpr int dragThreshold = 10;

    CellComponent(ValueTreeTable* table, juce::ValueTree node, juce::String columnName);
    ~CellComponent() override;

    // The property as shown: formatted by the column's kind, first letter upper case; "-" when missing.
    juce::String getCellTextValue() const;
    juce::String getCellURL() const { return {}; }
    // The first web address of "download_link", "preview_link", "path", else the service's clip address
    // for an "id" of 1 or more, else the last of those texts.
    juce::String getNodeAssetURL() const;
    // The first of "path", "download_link", "preview_link" the node has; empty for none.
    juce::String getPath() const;
    bool isCurrentlyPreviewing() const;
    void refreshNode(juce::ValueTree newNode);

    const juce::ValueTree& getNode() const noexcept { return node; }
    const juce::String& getColumnName() const noexcept { return columnName; }
    juce::DrawableButton& getBuyButton() noexcept { return buyButton; }
    // The description of the last drag this cell began; empty while none has.
    const juce::String& getLastDragDescription() const noexcept { return lastDragDescription; }

    void mouseMove(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    bool isNameCell() const;
    bool isPriceCell() const;
    bool hasPlayIcon() const;
    juce::Colour textColour();
    void paintPlayIcon(juce::Graphics& g, int h);
    juce::Image makeDragImage() const;
    void buy();
    void updateBuyButton();

    juce::ValueTree node;
    juce::String columnName;
    ValueTreeTable* table;
    juce::DrawableButton buyButton { "buy", juce::DrawableButton::ImageFitted };
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::String lastDragDescription;
    juce::int64 dragGesture = -1; // the mouse-down time of the gesture whose drag began

    JUCE_DECLARE_NON_COPYABLE(CellComponent)
};
