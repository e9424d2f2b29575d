#pragma once

#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class MySharedData;

// The modulation strip of one plug-in object: a horizontally scrolling row with one container per source
// of the object's general list and a "+" that adds a source, between two optional side panels (the meta
// knobs on the left, the MIDI sources on the right). Focus, pinning and link mode are its only state;
// everything else follows the object's source list, which the strip re-reads on every modulation change,
// every shared-data change and every timer tick that finds the containers out of step. Message thread.
class ModRow : public ColorShiftingComponent, public juce::ChangeListener, public juce::Timer
{
public:
    class ModContainer;
    class SidePanel;

    static constexpr int expandedWidth = 250, collapsedWidth = 100, gap = 2, plusWidth = 20;
    static constexpr int metaPanelWidth = 120, midiPanelWidth = 180, collapsedPanelWidth = 20;
    static constexpr int moveMs = 333;

    explicit ModRow(InternalPlugin* plugin);
    ~ModRow() override;

    InternalPlugin* getPlugin() const noexcept { return plugin; }
    // Where the source stands in the plug-in's general source list, read under its lock; -1 if absent.
    int indexOfSource(const AutoMod* source) const;

    // Makes the containers match the plug-in's general source list, reusing them by index.
    void rebuildEditors();
    // Shows the containers and "+", refreshes their colours, lays out and repaints; only once on screen.
    void refreshUI();

    // The side slots; the row owns what it is given and lays it out at its left or right.
    void setMetaPanel(std::unique_ptr<SidePanel> panel);
    void setMidiPanel(std::unique_ptr<SidePanel> panel);
    SidePanel* getMetaPanel() const noexcept { return metaPanel.get(); }
    SidePanel* getMidiPanel() const noexcept { return midiPanel.get(); }

    int getNumContainers() const;
    ModContainer* getContainer(int index) const;
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }
    int getLastAddedIndex() const noexcept { return lastAddedIndex; }
    int getNumRebuilds() const noexcept { return numRebuilds; }

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    bool containersOutOfStep();
    void placeContainer(ModContainer& container, juce::Rectangle<int> target);

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::TextButton addButton { "+" };
    int lastAddedIndex = -1;
    juce::OwnedArray<ModContainer> containers;
    juce::CriticalSection containersLock;
    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<SidePanel> metaPanel, midiPanel;
    InternalPlugin* plugin = nullptr;
    int numRebuilds = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ModRow)
    JUCE_DECLARE_NON_COPYABLE(ModRow)
};
