#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;
class MidiParam;

// The recorded measure of a grain effect as a mirrored level envelope, drawn column by column into an
// offscreen image as the recording advances, with the grain, its play position, the recording head and the
// window and grain grids on top. Pressing engages the effect and places the grain: across is its position,
// up its length. The stutter's and the grain's views are the two kinds; each tells where its effect's
// recording and grain are.
//
// Message thread. The effect's positions are atomics or read under its own rule; the recording is read on
// each tick, never kept, so a recording the effect replaces (a tempo change) is not read after it goes.
class MeasureEnvelopeView : public ColorShiftingComponent, public juce::Timer, public juce::ChangeListener
{
public:
    ~MeasureEnvelopeView() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    const juce::Image& getImage() const noexcept { return image; }
    int getLastPosition() const noexcept { return lastPosition; }
    // The recording length the image was drawn for; a new length clears the image.
    int getDrawnLength() const noexcept { return lastLength; }
    // Where the painter puts the grain, in the view's coordinates.
    juce::Rectangle<float> getGrainArea() const;
    // The grid steps in pixels; a row is drawn only when its step exceeds 4.
    int getWindowStep() const;
    int getGrainStep() const;

protected:
    // Indices of the effect's parameters the view drives.
    struct Params
    {
        int enabled, length, position;
    };

    MeasureEnvelopeView(InternalPlugin& effect, Params params, juce::Image::PixelFormat, bool nativeImage);

    //==== What the effect tells ======================================================================
    virtual int recordLength() const = 0; // the recording's sample count, 0 without one
    virtual int writePosition() const = 0;
    virtual float levelOver(int start, int count) const = 0; // mean RMS of the two channels
    virtual int grainStart() const = 0;
    virtual float grainReadPosition() const = 0;
    virtual double absGrainLength() const = 0;
    virtual double relGrainLength() const = 0;
    virtual double winLength() const = 0;
    virtual bool isTriggered() const = 0;
    // Whether a release switches the effect off even outside live mode.
    virtual bool releaseAlwaysDisengages() const = 0;

    // Replaces the image by itself rescaled.
    void rescaleImage(int width, int height);

    InternalPlugin& effect;

private:
    void clearImage();
    void drawNewColumns(int to);
    void placeGrain(const juce::MouseEvent& e);
    bool isLive() const;

    MidiParam *enabledParam, *lengthParam, *positionParam;
    juce::Image image;
    int lastPosition = 0;
    int lastLength = 0;
    float lastX = 0.0f, lastY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeasureEnvelopeView)
};
