#pragma once

#include "ui/analysis/FFTGraphOptions.h"
#include "ui/analysis/FFTGraphPaths.h"

#include <atomic>

class FFTProcessor;

// The live spectrum of an analyser as a glowing, slowly fading mel-scaled curve. Not a component: a thread,
// "FFT_Render_Thread", renders into half-size images every 20 ms; the owner calls setSize from its resized
// and paintOn from its paint.
//
// Threads: the message thread constructs, destroys, sets and paints; the render thread owns the trail, the
// bins and the back path and image. Setters only post a pending record under a lock of their own, which
// the render thread takes up at the start of its next pass, so no setter ever touches data mid-pass.
// renderLock guards the two images, the path swap and the front index. Once the analyser has been quiet
// long enough for the trail to fade out, passes draw nothing until it sounds again; owners repaint when the
// count of drawn passes moves.
class FFTGraphView : public juce::Thread
{
public:
    using GraphOptions = FFTGraphOptions;
    static constexpr int passIntervalMs = 20;
    static constexpr juce::uint32 activeWithinMs = 101;
    // Passes of silence after which the trail has faded below one step of a colour channel.
    static constexpr int fadePasses = 300;

    explicit FFTGraphView(FFTProcessor* processor);
    ~FFTGraphView() override;

    //==== Message thread ==============================================================================
    void setSize(int w, int h);
    void paintOn(juce::Graphics& g);
    void setGradient(juce::ColourGradient g);
    // Only while the colour option is "Highlight": a band of c around centre (fractions of the width).
    void setHighlight(juce::Colour c, float centre, float halfWidth);
    void setFadeMultiple(float f) { fadeMultiple = f; }

    //==== Render thread ===============================================================================
    void run() override;
    // One render pass; tests call it directly while the thread is not running. Returns true when it drew.
    bool renderPass();

    // Read while the render thread is idle (tests, benchmarks).
    const juce::Array<float>& getSmoothed() const noexcept { return smoothed; }
    const juce::Image& getTrail() const noexcept { return trail; }
    const juce::Image& getImage(int i) const noexcept { return images[i & 1]; }
    float getActivity() const noexcept { return activity; }
    int getNumBins() const noexcept { return values.size(); }
    juce::ColourGradient getFillGradient() const;

    FFTProcessor* processor;
    std::atomic<int> diffDisplay { 0 };
    float diffRangeLow = -24.0f, diffRangeHigh = 24.0f;
    GraphOptions options;

    std::atomic<bool> stopRequested { false }, isActive { true };
    std::atomic<int> width { 300 }, height { 300 }, imageWidth { 150 }, imageHeight { 150 };
    std::atomic<int> frontImage { 0 };
    // The passes that drew a new picture: what the owners' repaints follow.
    std::atomic<juce::uint32> framesRendered { 0 };

private:
    struct Pending
    {
        bool size = false, gradients = false;
        int imageW = 0, imageH = 0, viewW = 0;
        juce::ColourGradient fill, stroke;
    };

    void applyPending();
    // Message thread: posts both gradients placed for the current sizes.
    void postGradients();

    // Message thread: the colours last set, and the highlight band when one is set.
    juce::ColourGradient chosenColours;
    struct Highlight
    {
        bool on = false;
        juce::Colour colour;
        float centre = 0.5f, halfWidth = 0.1f;
    } highlight;

    juce::Array<float> values, smoothed;
    juce::Path paths[2];
    float activity = 0.0f, activityMax = 100.0f;
    int quietPasses = 0;
    juce::ColourGradient fillGradient, strokeGradient;
    std::atomic<float> fadeMultiple { 0.9f };
    juce::Image images[2];
    juce::CriticalSection renderLock;
    juce::Image trail;
    juce::Random random;

    juce::CriticalSection pendingLock;
    Pending pending;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FFTGraphView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FFTGraphView)
};
