#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"
#include "ui/turntable/DeckViewRaster.h"
#include "ui/turntable/MiniView.h"
#include "ui/turntable/MouseScratcher.h"

#include <array>
#include <vector>

class FrameOverlaySource;
class MySharedData;
class Turntable;

// The deck view: the loudness around the deck's play position as a mirrored envelope scrolling past the
// middle of the view, over a background that lights up at each of the host's bar lines, with the deck's
// speed trail, the active slice and a soft glow on top. Dragging scratches the deck; a dropped folder is
// scanned for audio and a dropped web address downloaded. Three buttons at the lower left open the deck's
// sampler pads, its effects rack or the cue panel of its current sampler.
//
// Message thread. The deck's speed, bar phase and slice fields and the shared host position are written by
// the audio thread and read here as whole atomic values; a stale one only affects one frame.
class TT_LinearWaveDisplay : public SyncRepaintComponent,
                             public juce::DragAndDropTarget,
                             public juce::FileDragAndDropTarget,
                             public juce::TooltipClient,
                             public juce::Button::Listener
{
public:
    static constexpr float defaultZoom = 6.0f;

    explicit TT_LinearWaveDisplay(Turntable* turntable);
    ~TT_LinearWaveDisplay() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void buttonClicked(juce::Button*) override {}
    juce::String getTooltip() override;

    void buildMetersGraphic();
    void buildWaveGraphic();

    // The bar's fraction (0..1) at a host position: 0 at a tempo of 0, bars of the numerator clamped to 2..20
    // quarter notes (2 without a time signature), the position 0 when the host gives none.
    static float barPhase(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);
    // The path from the screen's top edge above the monitor's centre to the view's centre sets where the
    // glow sits; off any display the view's own centre counts as the monitor's.
    juce::Point<float> glowCentre() const;

    const juce::Image& getWaveImage(int i) const noexcept { return waveImages[i]; }
    // The frame last composed, in the pixels of the context it was shown in.
    const juce::Image& getFrameImage() const noexcept { return frameImage; }
    juce::Image& getBackImage() noexcept { return waveImages[backImageIndex ? 1 : 0]; }
    bool getBackImageIndex() const noexcept { return backImageIndex; }
    bool isHoveringDrag() const noexcept { return isDragHovering; }
    MiniView& getDeckViews() noexcept { return deckViews; }
    MiniView& getTopMiniView() noexcept { return topMiniView; }
    MouseScratcher& getMouseScratcher() noexcept { return mouseScratcher; }
    juce::Value& getZoom() noexcept { return zoom; }

protected:
    void describeFrame(FrameSignature& frame) override;

    // The library's ways in, through the deck; tests record them instead.
    virtual void scanFolder(const juce::File& folder);
    virtual void download(const juce::URL& address);
    // The host's rate and the position of its last block, from the shared data.
    virtual double hostSampleRate() const;
    virtual juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition() const;
    // The deck's current speed (1: forward at normal speed), written by the audio thread.
    virtual float readSpeed() const;

private:
    float readZoom() const;
    float scratchPosition(const juce::MouseEvent& e) const;
    // The frame: the mirrored picture, the glow, the border and the drop mark, in the frame image.
    void composeFrame();
    void buildGlow();
    void paintSliceRegion(juce::Image& image, int w, float z);
    void buildViews();
    // Sizes the frame and the per-column arrays for a picture of this many columns.
    void sizeBuffers(int width);
    // The picture's size in the pixels it is shown with: the view's size at the last paint's scale.
    void sizeRaster(float scale);
    juce::Point<int> rasterSize() const;
    // The view's opaque ground: the palette's deep background, without any transparency.
    juce::Colour groundColour() const;
    // The envelope holds a point per pixel of the view, whatever the raster's scale, so that it shows the
    // same loudness at every scale.
    int overviewPoints() const noexcept { return juce::jmax(1, getWidth()); }
    // What the frame image shows: describeFrame and its look.
    juce::uint64 composedKey();
    // The frame image's look: the colours and the raster's size.
    juce::uint64 lookKey();
    // The frame's light to compose into the picture (null when there is none), with where it starts and the
    // children's areas it leaves clear.
    const juce::Image* takeFrameOverlay(FrameOverlaySource* source, float scale);
    // What is drawn over the view inside the frame, into keptAreas; false when there is too much of it.
    bool findAreasDrawnOver(const juce::Component& frame);
    // Whether the paint's clip lies inside one child: a repaint that child asked for.
    bool clipLiesWithinAChild(juce::Graphics& g) const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const turntable;
    bool isDragHovering = false;
    MouseScratcher mouseScratcher;
    juce::Image waveImages[2];
    bool backImageIndex = false;
    MiniView topMiniView;
    MiniView deckViews;
    juce::Colour waveColour;
    juce::Value zoom;

    // Kept from frame to frame, so that a frame allocates nothing: the frame shown, the glow over it (drawn
    // again only when the view moves on the screen or changes colour) and the columns of the picture.
    // The picture is drawn in the pixels of the context it is shown in (rasterScale physical pixels to one of
    // the view's), so that showing it is a copy, not a resampling; it is composed again only when what it
    // shows changed, not for every paint that reaches the view.
    juce::Image frameImage, glowImage;
    // The frame again without its alpha: the renderer copies an RGB image where it would blend an ARGB one
    // pixel by pixel, and the frame is opaque.
    juce::Image shownImage;
    // The frame's light composed into it: its version, where the view starts in it and the areas of the
    // view's children left clear (the frame lays the light over those itself).
    int overlayVersion = -1;
    juce::Point<int> overlayOrigin;
    // keptClear holds, in the raster's pixels, the areas the light is composed into.
    std::array<juce::Rectangle<int>, 32> keptAreas;
    std::array<juce::Rectangle<int>, 64> keptClear;
    int numKeptAreas = 0, numKeptClear = 0;
    juce::RectangleList<int> leftOut;
    juce::uint64 leftOutKey = 0;
    int numLeftOut = -1;
    juce::uint64 glowKey = 0;
    float rasterScale = 1.0f;
    juce::uint64 frameKey = 0, frameLookKey = 0;
    bool frameComposed = false;
    std::vector<juce::PixelARGB> barColumns;
    std::vector<float> tops;
    // The envelope's coverage, for both fills along its top.
    DeckViewRaster::CoverageUnder underTop;
    std::vector<DeckViewRaster::Paint> waveColumns, edgeColumns;
    std::vector<DeckViewRaster::Paint> waveStops;
    std::array<DeckViewRaster::Paint, 256> outlineRamp;
    struct BarStop
    {
        double position;
        juce::PixelARGB colour;
    };
    std::vector<BarStop> barStops;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_LinearWaveDisplay)
};
