#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/sampler/PositionIndicator.h"
#include "ui/sampler/WaveNavigator.h"
#include "ui/toolkit/SyncRepaintComponent.h"

#include <functional>

// The waveform of one sample player: an overview path built from the player's RMS cache, the play line with
// a trail that follows the playback speed, the clip's title and, while nothing is loaded, a hint, a loading
// message or the download's progress. A click plays from the click and a drag scrubs; files, library items
// and web links dropped on it load; an owned clip dragged far out of it is offered to other programs. Its
// navigator zooms tracks and its eight handles mark and move the cues. Message thread.
class WaveformViewer : public SyncRepaintComponent,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::ChangeListener,
                       public juce::AsyncUpdater,
                       public juce::Button::Listener,
                       public juce::Timer
{
public:
    static constexpr int timerMs = 10;
    static constexpr int dragOutDistance = 200;
    static constexpr int compactHeight = 31;

    explicit WaveformViewer(SamplePlayer* player);
    ~WaveformViewer() override;

    void setSamplePlayer(SamplePlayer* player);
    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }

    void refreshUI();
    void RebuildPath();
    void paintEdges(juce::Graphics& g);
    // The play line's x, -1 while nothing plays or records or the position is out of view.
    float getPlayPos_X();
    // Each cue handle's click calls the function with the handle's index instead of selecting it.
    void setCueClick(std::function<void(int)> onCueClick);

    float getVisibleStart() const noexcept { return visibleStart; }
    float getVisibleWidth() const noexcept { return visibleWidth; }
    int getSelectedCue() const noexcept { return selectedCue; }
    WaveNavigator* getNavigator() const noexcept { return navigator.get(); }
    PositionIndicator* getIndicator(int i) const noexcept { return indicators[i]; }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }
    const juce::Path& getPath() const noexcept { return path; }
    // How often the path was built anew (past its key check).
    int getPathBuildCount() const noexcept { return pathBuilds; }

    // The external drag of the loaded file and the audio browser each go through one function, which tests
    // replace to record the calls. Each returns the function it replaced; an empty one restores the default.
    using DragOutStarter = std::function<void(const juce::String& path)>;
    static DragOutStarter setDragOutStarter(DragOutStarter starter);
    using BrowserOpener = std::function<void(SamplePlayer&)>;
    static BrowserOpener setBrowserOpener(BrowserOpener opener);

    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    void itemDropped(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

protected:
    void describeFrame(FrameSignature& frame) override;
    bool isDropHovering() const noexcept { return dropHover; }

private:
    // Showing on screen, or standing in for that while tests force the toolkit's readiness.
    bool isOnScreen() const;
    // A clip that can be drawn and played: present, not loading and not empty.
    bool hasDrawableClip() const;
    float clipLength() const;
    juce::String titleText() const;
    void showMetadataMenu(SamplePlayer& player);
    void playFrom(SamplePlayer& player, float x);
    void paintCompact(juce::Graphics& g, SamplePlayer& player);
    void paintEmpty(juce::Graphics& g, SamplePlayer& player);
    void paintTrail(juce::Graphics& g, SamplePlayer& player, float x);
    void setHover(bool on);

    juce::DrawableButton purchaseButton { "unlock", juce::DrawableButton::ImageFitted };
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ColourGradient fill;
    juce::Colour baseColour;
    juce::WeakReference<InternalPlugin> sampler;
    juce::Path path;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    double scrubTarget = -1.0;
    int tick = 0;
    std::unique_ptr<WaveNavigator> navigator;
    juce::OwnedArray<PositionIndicator> indicators;
    bool dropHover = false;
    bool draggedOut = false;
    int selectedCue = 0;
    juce::TextButton refreshButton { "refresh" };

    // What the path was built from, so that an unchanged key keeps it.
    float cachedWidth = 0.0f, cachedHeight = 0.0f, cachedStart = -1.0f, cachedVisibleWidth = -1.0f;
    int cachedLength = 0;
    juce::String cachedFile;
    bool cachedRecording = false;
    int pathBuilds = 0;

    float visibleStart = 0.0f, visibleWidth = 1.0f;

    JUCE_DECLARE_NON_COPYABLE(WaveformViewer)
};
