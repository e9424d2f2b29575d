#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The strip along the bottom of a track's waveform view: an overview of the whole file with a window over
// the part the view shows. Dragging up and down widens and narrows the window, dragging sideways moves it;
// each drag step is announced with a change message, from which the view takes start and width. A file
// dropped on it loads into the player's clip. Message thread.
class WaveNavigator : public ColorShiftingComponent,
                      public juce::ChangeListener,
                      public juce::ChangeBroadcaster,
                      public juce::Timer,
                      public juce::FileDragAndDropTarget
{
public:
    static constexpr double minimumWidth = 0.05;
    static constexpr double pixelsPerFullWidth = 150.0;

    explicit WaveNavigator(SamplePlayer* player);
    ~WaveNavigator() override;

    // Shows the file's overview, when the file exists and is not the one shown.
    void setFile(const juce::File& f);
    const juce::File& getFile() const noexcept { return file; }
    // Shows the player's clip, when it is loaded and not the file shown; the view calls it on every refresh,
    // so that a clip loaded later replaces the overview.
    void refreshFile();

    // The window over the file, as fractions of its length.
    double start = 0.0, width = 1.0;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    // Repaints when the window, the thumbnail's reading or the colours moved since the last frame.
    void timerCallback() override;

    juce::AudioThumbnail& getThumbnail() noexcept { return *thumbnail; }

private:
    // The player's clip, when the player is still there; it lives as long as its player.
    AudioClip* getClip() const;

    struct PositionMarker : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::purple.withAlpha(0.7f)); }
    };

    juce::File file;
    juce::AudioFormatManager formatManager;
    juce::WeakReference<InternalPlugin> sampler;
    juce::AudioThumbnailCache thumbnailCache { 10 };
    double dragStart = 0.0, dragWidth = 1.0;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    double startTime = 0.0, endTime = 0.0;
    juce::uint64 lastFrame = 0;
    PositionMarker marker;

    JUCE_DECLARE_NON_COPYABLE(WaveNavigator)
};
