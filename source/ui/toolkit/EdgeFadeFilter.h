#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class MySharedData;

// The image effect behind a view's edge fade: the view's picture is multiplied by a mask that rises from
// transparent at the border to opaque a few pixels in, so its borders melt into the panel behind it. The
// mask is the process's shared 128 x 128 one, stretched in nine slices to the picture's size and kept until
// that size changes. Message thread.
class EdgeFadeFilter : public juce::ImageEffectFilter
{
public:
    static constexpr int maxCornerSize = 40;

    EdgeFadeFilter();
    ~EdgeFadeFilter() override;

    void applyEffect(juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    // The corner of a w x h mask: the fade proportion of the shorter side, at most 40 pixels.
    static int cornerSizeFor(int width, int height, float proportion) noexcept;
    // One premultiplied pixel times a mask value: 255 keeps it, 0 clears it, m scales each channel by (m + 1) >> 8.
    static juce::PixelARGB applyMask(juce::PixelARGB pixel, juce::uint8 m) noexcept;

    const juce::Image& getMaskCache() const noexcept { return maskCache; }
    float getFadeProportion() const noexcept { return fadeProportion; }

private:
    void rebuildMask(int width, int height);

    float fadeProportion = 0.03f;
    juce::Image maskCache;
    int maskWidth = 0, maskHeight = 0;
    float maskProportion = 0.0f;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EdgeFadeFilter)
};
