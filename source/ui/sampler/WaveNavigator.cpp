/*
 * Draws a file's thumbnail with a movable window over it and turns mouse drags into the window's
 * start and width. refreshFile passes the loaded clip's file to setFile, which starts the
 * thumbnail reading. Drags change the window and send a change message, while the timer compares a
 * signature of the visible state and repaints when it differs.
 */
#include "ui/sampler/WaveNavigator.h"

#include "ui/toolkit/FrameSignature.h"

WaveNavigator::WaveNavigator(SamplePlayer* player) : sampler(player)
{
    formatManager.registerBasicFormats();
    // The thumbnail keeps references to the format manager and the cache, so it is declared after
    // both and destroyed before them.
    thumbnail = std::make_unique<juce::AudioThumbnail>(20, formatManager, thumbnailCache);
    thumbnail->addChangeListener(this);
    refreshFile();
    addAndMakeVisible(marker);
    startTimer(33);
}

WaveNavigator::~WaveNavigator() { thumbnail->removeChangeListener(this); }

AudioClip* WaveNavigator::getClip() const
{
    auto* player = dynamic_cast<SamplePlayer*>(sampler.get());
    return player != nullptr ? &player->getClip() : nullptr;
}

void WaveNavigator::refreshFile()
{
    auto* player = dynamic_cast<SamplePlayer*>(sampler.get());
    if (player != nullptr && ! player->getClip().isLoading() && player->hasSamples())
        setFile(player->getClip().getFile());
}

void WaveNavigator::setFile(const juce::File& f)
{
    // refreshFile comes here often with the same file; without this check each call would start
    // reading it again.
    if (! f.existsAsFile() || f == file)
        return;
    file = f;
    // The thumbnail takes ownership of the source. The window's start and width are left as they
    // are.
    thumbnail->setSource(new juce::FileInputSource(f));
    startTime = 0.0;
    endTime = thumbnail->getTotalLength();
    startTimer(25);
}

void WaveNavigator::mouseDown(const juce::MouseEvent&)
{
    dragStart = start;
    dragWidth = width;
}

void WaveNavigator::mouseDrag(const juce::MouseEvent& e)
{
    const double w = std::max(1, getWidth());
    // The distance counts from the press, so it is applied to the width saved in mouseDown;
    // applied to the current width it would add up with each step. From 0.5, 30 pixels up give 0.5
    // + 30 / 150 = 0.7.
    width = juce::jlimit(minimumWidth, 1.0, dragWidth - (double) e.getDistanceFromDragStartY() / pixelsPerFullWidth);
    // Centres the window on the mouse and keeps it inside the file. With width 0.5 on 400 pixels,
    // x = 300 gives 0.5; x = 380 gives 0.7, cut back to 0.5.
    start = std::min(1.0 - width, juce::jlimit(0.0, 1.0, (double) e.position.x / w - width / 2.0));
    sendChangeMessage();
}

void WaveNavigator::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    // An empty or loading clip counts as none: only the background.
    auto* player = dynamic_cast<SamplePlayer*>(sampler.get());
    if (player == nullptr || player->getClip().isLoading() || ! player->hasSamples())
        return;

    const int w = getWidth(), h = getHeight();
    if (thumbnail->getTotalLength() > 0.0)
    {
        const auto k = findColour(StyleSheet::raisedColorId).withSaturation(0.33f).withBrightness(0.66f);
        juce::ColourGradient gradient(k, 0.0f, 0.0f, k, 0.0f, (float) h, false);
        gradient.addColour(0.5, k.withMultipliedBrightness(0.5f));
        g.setGradientFill(gradient);
        // The thumbnail learns its length as it reads: follow it while it grows.
        endTime = thumbnail->getTotalLength();
        thumbnail->drawChannels(g, { 2, 2, w - 4, h - 4 }, startTime, endTime, 0.96f);
    }

    const auto text = findColour(StyleSheet::textColorId);
    // Inset by a pixel at either side: start 0.25 and width 0.5 on 400 pixels give x 101 and width
    // 198.
    const juce::Rectangle<float> window((float) ((int) (start * w) + 1), 3.0f, (float) ((int) (width * w) - 2),
                                        (float) (h - 6));
    g.setColour(text.withAlpha(0.25f));
    g.fillRoundedRectangle(window, 4.0f);
    g.setColour(text);
    g.drawRoundedRectangle(window, 4.0f, 1.0f);

    g.setColour(findColour(StyleSheet::outlineColorId));
    g.drawRect(getLocalBounds(), 1);
}

void WaveNavigator::timerCallback()
{
    auto* player = dynamic_cast<SamplePlayer*>(sampler.get());
    const bool shown = player != nullptr && ! player->getClip().isLoading() && player->hasSamples();
    // The finished sample count is included because the picture can still fill in after the total
    // length is known.
    const auto frame = FrameSignature()
                           .add(shown)
                           .add(start)
                           .add(width)
                           .add(thumbnail->getTotalLength())
                           .add(thumbnail->getNumSamplesFinished())
                           .getValue();
    if (frame == lastFrame)
        return;
    lastFrame = frame;
    repaint();
}

void WaveNavigator::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshFile();
    repaint();
}

void WaveNavigator::filesDropped(const juce::StringArray& files, int, int)
{
    // Of several dropped files the first is loaded.
    if (auto* clip = getClip(); clip != nullptr && ! files.isEmpty())
        clip->loadFileToClip(juce::File(files[0]), false);
}
