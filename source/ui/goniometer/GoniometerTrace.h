#pragma once

#include "framework/util/LockFreeQueue.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <vector>

// The drawing of the goniometer's frames, apart from the graph that shows them: reads the left and right
// samples the audio thread queued since the last frame, plots right against left as a glowing trace and lays
// a faded, slightly turned and zoomed echo of the previous frame under it. The echo drifts by a small random
// step on each frame that falls on a bar's first beat. Message thread; the queues' writer is the audio thread.
class GoniometerTrace
{
public:
    static constexpr int minimumSamples = 20;
    static constexpr size_t initialBufferSize = 200;

    GoniometerTrace(LockFreeQueue::Ptr left, LockFreeQueue::Ptr right);

    // Draws the next frame into back, echoing front (the frame shown before). base is the trace's colour,
    // before its hue follows the loudness. Returns false, leaving both images untouched, without both
    // queues or with fewer than minimumSamples samples ready on the left.
    bool drawFrame(juce::Image& back, const juce::Image& front, bool onFirstBeat, juce::Colour base);
    // Whether drawFrame would draw: both queues there and enough samples waiting on the left.
    bool hasFrameWaiting() const
    {
        return queueL != nullptr && queueR != nullptr && queueL->getNumReady() >= minimumSamples;
    }

    // One random step of the echo's zoom, rotation and persistence, each kept within its limits.
    void stepDrift(juce::Random& random);

    float getLevel() const noexcept { return level; }
    float getZoom() const noexcept { return zoom; }
    float getRotation() const noexcept { return rotation; }
    float getPersistence() const noexcept { return persistence; }
    size_t getBufferSize() const noexcept { return bufL.size(); }
    // The samples drawn in the last frame.
    int getLastSampleCount() const noexcept { return lastSampleCount; }

private:
    // Moves the newest samples waiting in the queue into the buffer, dropping the oldest that do not fit.
    static void readNewest(LockFreeQueue& queue, std::vector<float>& buffer);
    void plotSamples(juce::Image& back, int n, juce::Colour base);

    LockFreeQueue::Ptr queueL, queueR;
    std::vector<float> bufL, bufR;
    juce::Path trace;
    float level = 0.0f;
    float zoom = 1.05f;
    float rotation = 0.0f;
    float persistence = 0.75f;
    int lastSampleCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GoniometerTrace)
};
