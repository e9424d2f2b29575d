#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <map>

// The knob body and its turning highlight pre-rendered once per process in 128 rotation steps, and each
// frame resampled once per knob size on first use, so that no slider renders SVG or resamples an image while
// it paints. Shared by every slider through juce::SharedResourcePointer and freed with the last one.
// Message thread.
class SharedKnobCache
{
public:
    static constexpr int numFrames = 128;
    static constexpr int frameSize = 80;

    SharedKnobCache();
    ~SharedKnobCache();

    // Renders both images turned by start + sweep * i / 127 about their centre, once; later calls return.
    void build(const juce::Image& first, const juce::Image& second, float start, float sweep);

    bool isBuilt() const noexcept { return built; }
    int getBuildCount() const noexcept { return buildCount; }
    const juce::Image& getFrame(int i) const { return frames[(size_t) juce::jlimit(0, numFrames - 1, i)]; }
    const juce::Image& getSecondFrame(int i) const { return secondFrames[(size_t) juce::jlimit(0, numFrames - 1, i)]; }
    // Frame i of the first (or the second) image at size x size, resampled at high quality the first time.
    const juce::Image& getScaledFrame(int i, int size, bool second = false);
    // How many frames were resampled so far.
    int getResampleCount() const noexcept { return resampleCount; }

private:
    std::array<juce::Image, numFrames> frames;
    std::array<juce::Image, numFrames> secondFrames;
    std::map<int, std::array<juce::Image, numFrames>> scaled[2];
    bool built = false;
    int buildCount = 0, resampleCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SharedKnobCache)
};
