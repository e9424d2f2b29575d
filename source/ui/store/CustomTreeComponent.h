#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class MySharedData;

// The row of one library tree item: an icon and a label chosen by the node's kind, and delete, download
// and buy buttons shown while the row is hovered. A press previews the entry, a drag of 5 pixels takes its
// file (or its plug-in's identifier) along, a double click loads a preset or an effect into the view's
// plug-in. Administrators get a menu on a right click that can delete a preset on the service. The text
// colour tells whether the entry's file is here: red for a store clip the library lacks, green-yellow for
// an owned one whose file exists, goldenrod for one not owned, darker for a file still to download.
// Message thread.
class CustomTreeComponent : public juce::Component, public juce::Button::Listener, public juce::ValueTree::Listener
{
public:
    static constexpr int dragThreshold = 5;

    explicit CustomTreeComponent(juce::ValueTree node);
    ~CustomTreeComponent() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { repaint(); }

    void refreshUI();
    void removeFromLibrary();
    // Asks the service to delete the preset, removes the node and deletes the preset's file.
    void deleteFromServer();

    // The administrators' menu for this row.
    juce::PopupMenu getAdminMenu();

    const juce::String& getLabel() const noexcept { return label; }
    const juce::ValueTree& getNode() const noexcept { return node; }
    juce::DrawableButton& getDeleteButton() noexcept { return deleteButton; }
    juce::DrawableButton& getDownloadButton() noexcept { return downloadButton; }
    juce::DrawableButton& getBuyButton() noexcept { return buyButton; }
    // The description of the last drag this row began; empty while none has.
    const juce::String& getLastDragDescription() const noexcept { return lastDragDescription; }

    // The text colour for the entry's state; shows or hides the buttons to match (paint calls it).
    juce::Colour updateLook();
    // The local file the row's entry is kept in, when one is expected; none otherwise. clipMissing tells
    // that the node names a store clip the library does not hold.
    juce::File expectedLocalFile(bool& clipMissing) const;

private:
    void chooseLabelAndIcon();
    void preview();

    juce::ValueTree node;
    juce::DrawablePath icon;
    juce::String label;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::DrawableButton deleteButton { "Delete", juce::DrawableButton::ImageFitted };
    juce::DrawableButton downloadButton { "Download", juce::DrawableButton::ImageFitted };
    juce::DrawableButton buyButton { "Buy", juce::DrawableButton::ImageFitted };
    bool hovered = false;
    juce::String lastDragDescription;
    juce::int64 dragGesture = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CustomTreeComponent)
    JUCE_DECLARE_NON_COPYABLE(CustomTreeComponent)
};
