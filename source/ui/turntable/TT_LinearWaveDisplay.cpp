/*
 * Sets up the deck view, passes its mouse and drop events on to the deck and keeps its picture
 * buffers at the right size. The constructor makes the images and child views before its last
 * call, setSize, because that runs resized, which lays out the children and rescales the images.
 * Drags become one signed distance for the mouse scratcher; a dropped folder or web address goes
 * through scanFolder or download. A new size or scale goes through sizeRaster, which marks the
 * composed frame stale.
 */
#include "ui/turntable/TT_LinearWaveDisplay.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "ui/rack/EffectsRack.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/sampler/PadsContainer.h"

#include <cmath>

namespace
{
// The size is only a start: the constructor's setSize rescales both images to the view. They are
// cleared on creation.
juce::Image makeWaveImage()
{
    // JUCE 7 keeps no software backup of native images, so there is none to switch off.
    return juce::Image(juce::Image::ARGB, 800, 100, true, juce::NativeImageType());
}

// Grey outline of the icon while off, the icon itself while on.
juce::DrawableButton* makeViewButton(const juce::String& name, const juce::DrawablePath* icon,
                                     const juce::String& tooltip)
{
    auto* button = new juce::DrawableButton(name, juce::DrawableButton::ImageFitted);
    juce::DrawablePath off, on;
    // Without an icon the button still gets its name and tooltip, with empty paths for both
    // states.
    if (icon != nullptr)
    {
        off.setPath(icon->getPath());
        on.setPath(icon->getPath());
        on.setFill(icon->getFill());
        on.setStrokeFill(icon->getStrokeFill());
        on.setStrokeType(icon->getStrokeType());
    }
    off.setStrokeFill(juce::Colours::grey);
    off.setStrokeThickness(1.2f);
    off.setFill(juce::Colours::darkgrey.withAlpha(0.3f));
    // The button copies the drawables it is given, so the two locals may go out of scope here.
    button->setImages(&off, nullptr, nullptr, nullptr, &on);
    button->setTooltip(tooltip);
    return button;
}
} // namespace

TT_LinearWaveDisplay::TT_LinearWaveDisplay(Turntable* deck) : turntable(deck), mouseScratcher(deck)
{
    // The picture covers the view on an opaque ground: what lies behind it is never painted for it.
    setOpaque(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    waveImages[0] = makeWaveImage();
    waveImages[1] = makeWaveImage();
    addAndMakeVisible(topMiniView);
    addAndMakeVisible(deckViews);
    buildViews();
    // triggerClick posts the click to the message queue, so it is handled later, not inside the
    // constructor.
    if (auto* first = deckViews.getButton(0))
        first->triggerClick();
    zoom = defaultZoom;
    setSize(100, 100);
}

// Defined here because destroying sharedData needs the complete MySharedData, which the header
// only declares.
TT_LinearWaveDisplay::~TT_LinearWaveDisplay() = default;

// The samplers' view must stay first, as the constructor clicks button 0 to open it. The samplers
// and the active one are read once, at construction.
void TT_LinearWaveDisplay::buildViews()
{
    // Null when the default look and feel is no StyleSheet; the buttons then go without icons.
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    auto* current = turntable != nullptr ? turntable->getActiveSampler() : nullptr;

    juce::Array<SamplePlayer*> samplers;
    if (turntable != nullptr)
        samplers = turntable->getSamplers();
    deckViews.addView(makeViewButton("play", sheet != nullptr ? &sheet->playIcon : nullptr,
                                     "Samplers\nView the samplers on this turntable"),
                      new PadsContainer(samplers, 1));
    deckViews.addView(makeViewButton("fx", sheet != nullptr ? &sheet->starIcon : nullptr,
                                     "FX Rack\nLaunch the effects rack for this turntable"),
                      new EffectsRack(turntable != nullptr ? turntable->getEffectsHost() : nullptr));
    deckViews.addView(makeViewButton("cues", sheet != nullptr ? &sheet->dotRingIcon : nullptr,
                                     "Cues\nSet cue points for samplers and live thruput"),
                      current != nullptr ? new CueControlUI(current) : new CueControlUI());
}

juce::String TT_LinearWaveDisplay::getTooltip() { return "Turntables \nControllable with vinyl, midi, or mouse"; }

//==== Mouse scratching ===================================================================================
// Right or up moves the record forward, left or down backward.
float TT_LinearWaveDisplay::scratchPosition(const juce::MouseEvent& e) const
{
    // Screen y grows downwards, hence the minus: 30 right and 10 up gives 30 - (-10) = 40.
    return (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY());
}

void TT_LinearWaveDisplay::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    mouseScratcher.startScratching(scratchPosition(e));
    if (turntable != nullptr)
        turntable->focus();
}

void TT_LinearWaveDisplay::mouseDrag(const juce::MouseEvent& e)
{
    // The distance is the total since the press, not a step since the last event.
    mouseScratcher.adjustMouseDistance(scratchPosition(e));
}

void TT_LinearWaveDisplay::mouseUp(const juce::MouseEvent&) { mouseScratcher.stopScratching(); }

//==== Layout =============================================================================================
void TT_LinearWaveDisplay::resized()
{
    // A height of 100 gives half = 50: the deck views start at y = 54 and are 42 high.
    const int half = getHeight() / 2;
    topMiniView.setBounds(4, 4, 220, half - 8);
    topMiniView.setVisible(false);
    deckViews.setBounds(4, half + 4, 266, half - 8);
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    sizeRaster(rasterScale);
}

juce::Point<int> TT_LinearWaveDisplay::rasterSize() const
{
    // A width of 101 at a scale of 1.25 is 126.25, rounded to 126. At least 1 each way, as an
    // image needs a pixel.
    return { juce::jmax(1, juce::roundToInt((float) getWidth() * rasterScale)),
             juce::jmax(1, juce::roundToInt((float) getHeight() * rasterScale)) };
}

void TT_LinearWaveDisplay::sizeRaster(float scale)
{
    // Stored first, because rasterSize reads it.
    rasterScale = scale;
    const auto size = rasterSize();
    for (auto& image : waveImages)
        if (image.getWidth() != size.x || image.getHeight() != size.y)
            image = image.rescaled(size.x, size.y, juce::Graphics::lowResamplingQuality);
    sizeBuffers(size.x);
    // The frame images may be new and uncleared, so paint must compose again before showing them.
    frameComposed = false;
}

void TT_LinearWaveDisplay::sizeBuffers(int width)
{
    const auto w = (size_t) juce::jmax(1, width);
    barColumns.resize(w);
    // One more than the columns: the envelope's height is taken at column edges, and w columns
    // have w + 1 of them.
    tops.resize(w + 1);
    waveColumns.resize(w);
    edgeColumns.resize(w);
    // Room reserved ahead so that filling the stops during a frame need not allocate.
    waveStops.reserve(w / 2 + 2);
    barStops.reserve(256);
    // The frame images follow rasterSize, not the width passed in.
    const auto size = rasterSize();
    if (frameImage.getWidth() != size.x || frameImage.getHeight() != size.y)
        frameImage = juce::Image(juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());
    if (shownImage.getWidth() != size.x || shownImage.getHeight() != size.y)
        shownImage = juce::Image(juce::Image::RGB, size.x, size.y, false, juce::SoftwareImageType());
}

//==== Drops ==============================================================================================
namespace
{
bool isLocalKind(const juce::String& text)
{
    return text == "File Tree" || text == "track" || juce::File::isAbsolutePath(text);
}
} // namespace

bool TT_LinearWaveDisplay::isInterestedInDragSource(const SourceDetails& details)
{
    const auto text = details.description.toString();
    return isLocalKind(text) || juce::URL::isProbablyAWebsiteURL(text);
}

void TT_LinearWaveDisplay::itemDragEnter(const SourceDetails& details)
{
    // The flag is part of the frame's signature, so the repaint composes a new frame with the drop
    // mark.
    if (isInterestedInDragSource(details))
        isDragHovering = true;
    repaint();
}

void TT_LinearWaveDisplay::itemDragExit(const SourceDetails&)
{
    isDragHovering = false;
    repaint();
}

void TT_LinearWaveDisplay::itemDropped(const SourceDetails& details)
{
    const auto text = details.description.toString();
    // Local text is ruled out first, so only a web address reaches download.
    if (! isLocalKind(text) && juce::URL::isProbablyAWebsiteURL(text))
        download(juce::URL(text));
    // A drop ends the hover as well, so the mark is cleared here as in itemDragExit.
    isDragHovering = false;
    repaint();
}

void TT_LinearWaveDisplay::filesDropped(const juce::StringArray& files, int, int)
{
    // A relative path names no place on this machine (and juce::File refuses one).
    if (files.size() != 1 || ! juce::File::isAbsolutePath(files[0]))
        return;
    const juce::File folder(files[0]);
    // A single file that is no folder is ignored, as are several items dropped together.
    if (folder.isDirectory())
        scanFolder(folder);
}

void TT_LinearWaveDisplay::scanFolder(const juce::File& folder)
{
    if (turntable != nullptr)
        turntable->scanDirectory(folder);
}

void TT_LinearWaveDisplay::download(const juce::URL& address)
{
    if (turntable != nullptr)
        turntable->downloadFile(address);
}

double TT_LinearWaveDisplay::hostSampleRate() const { return sharedData->getDeviceSampleRate(); }

juce::Optional<juce::AudioPlayHead::PositionInfo> TT_LinearWaveDisplay::hostPosition() const
{
    return sharedData->getPlayHead().getPosition();
}

// Without a deck the speed is 0, which draws no trail.
float TT_LinearWaveDisplay::readSpeed() const { return turntable != nullptr ? turntable->getLastSpeed() : 0.0f; }
