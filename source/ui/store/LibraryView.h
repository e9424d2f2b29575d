#pragma once

#include "ui/store/CustomTree.h"
#include "ui/store/LibraryTreeItem.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class LibraryManager;
class MySharedData;

// The content library and the known effect plug-ins as one tree: the plug-in's presets by pack (those of
// no known pack under "No Pack"), the library's samples and tracks by artist, and the effects. Items are
// built at their first opening; a search shows a filtered copy and an empty search the full tree again.
// A change of the library rebuilds the tree while the view is showing, keeping what was open.
// Message thread.
class LibraryView : public ColorShiftingComponent,
                    public juce::DragAndDropContainer,
                    public juce::ChangeListener,
                    public juce::KeyListener
{
public:
    explicit LibraryView(InternalPlugin* plugin);
    ~LibraryView() override;

    void buildTreeView();
    void refreshView();
    void searchFor(juce::String text);

    CustomTree& getTree() noexcept { return *tree; }
    // The plug-in whose presets the latest view shows; rows load presets and effects into it.
    static InternalPlugin* getActivePlugin();

    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&, juce::Component*) override { return false; }
    void dragOperationStarted(const juce::DragAndDropTarget::SourceDetails&) override {}
    void dragOperationEnded(const juce::DragAndDropTarget::SourceDetails&) override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    bool showAudio = true;

private:
    juce::ValueTree buildPresets();
    juce::ValueTree byArtist(const juce::ValueTree& entries, const juce::Identifier& type);
    juce::ValueTree buildEffects();
    void show(LibraryTreeItem* root);

    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<LibraryTreeItem> fullRoot;
    std::unique_ptr<LibraryTreeItem> searchRoot;
    std::unique_ptr<CustomTree> tree;
    std::unique_ptr<juce::XmlElement> openness;
    LibraryManager* library = nullptr;
    InternalPlugin* plugin = nullptr;
    bool building = false;

    JUCE_DECLARE_NON_COPYABLE(LibraryView)
};
