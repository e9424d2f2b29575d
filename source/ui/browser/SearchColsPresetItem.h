#pragma once

#include "ui/browser/SearchColsPresetColumn.h"

#include <functional>

// One row of the preset column: the play button at its left edge previews the item through the library's
// preview player, the title follows, and the tags sit as pills in the right 130 pixels. A drag of 10 pixels
// takes the item's file or link along. Message thread; the row reads its node under the search lock.
class SearchCols::PresetColumn::PresetItem : public ColorShiftingComponent,
                                             public juce::Timer,
                                             public juce::DragAndDropContainer
{
public:
    static constexpr int dragThreshold = 10;

    explicit PresetItem(juce::ValueTree row);
    ~PresetItem() override;

    void setNode(juce::ValueTree row);
    const juce::ValueTree& getNode() const noexcept { return rowNode; }

    // What a drag of this row carries: its "path", else "download_link", else "preview_link".
    juce::String getDragDescription() const;
    // The description of the last drag this row began; empty while none has.
    const juce::String& getLastDragDescription() const noexcept { return lastDragDescription; }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override;
    void timerCallback() override;

    bool selected = false;
    int hoverFade = 100;

private:
    void preview();
    bool isPlayingThisRow() const;
    juce::Image makeDragImage(const juce::String& label);
    void paintTags(juce::Graphics& g, const juce::String& tags);

    juce::ValueTree rowNode;
    juce::String lastDragDescription;
    bool dragStarted = false;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE(PresetItem)
};
