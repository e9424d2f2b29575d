#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

#include <array>

class InternalPlugin;
class MySharedData;

// The ring modulator's background: the effect's output drawn as a spinning polar trace into two
// ping-pong images, each frame the previous one turned, zoomed and faded, so that the trace leaves
// spiralling trails. Its shape drifts at random every frame while the host is stopped, and only on the
// first beat of each bar while it plays. Message thread.
class CircleScope : public SyncRepaintComponent
{
public:
    static constexpr int maxSamples = 512;
    static constexpr int minTraceSamples = 4;

    // The drifting values of the look.
    struct Drift
    {
        float hue = 0.0f, saturation = 0.3f, rotation = 0.03f, fade = 0.75f, zoom = 0.03f, angleStep = 0.2f;
        float centreX = 0.5f, centreY = 0.5f;
    };

    explicit CircleScope(InternalPlugin* processor);
    ~CircleScope() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Reseeds the scope's own random source (tests make frames repeatable with it).
    void setRandomSeed(juce::int64 seed) { random.setSeed(seed); }

    const Drift& getDrift() const noexcept { return drift; }
    juce::Image& getImage(int index) { return images[(size_t) juce::jlimit(0, 1, index)]; }
    // The image the last frame went into.
    const juce::Image& getLastFrame() const noexcept { return images[flip ? 0 : 1]; }
    int getSamplesRead() const noexcept { return samplesRead; }
    bool addedTrace() const noexcept { return tracedLastFrame; }
    juce::Colour getTraceColour() const noexcept { return traceColour; }

protected:
    // The trails fade on every frame; without new output the picture goes dark and then stands.
    void describeFrame(FrameSignature& frame) override;

private:
    static constexpr int framesToFade = 64;

    void driftCentre();
    void driftShape();
    void stepAngle();
    int readSamples();
    juce::Path buildTrace(int n, float height);
    void renderFrame(juce::Image& target, const juce::Image& previous);

    InternalPlugin* processor;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::Random random;
    Drift drift;
    float angle = 0.0f;
    juce::Point<float> lastPoint;
    juce::Colour traceColour { juce::Colours::darkblue };
    std::array<float, maxSamples> samples {};
    juce::AffineTransform warp;
    std::array<juce::Image, 2> images;
    bool flip = false;
    int samplesRead = 0;
    bool tracedLastFrame = false;
    int framesPainted = 0, framesWithoutSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CircleScope)
};
