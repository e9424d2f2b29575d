#include "ui/toolkit/SharedKnobCache.h"

SharedKnobCache::SharedKnobCache() = default;
SharedKnobCache::~SharedKnobCache() = default;

void SharedKnobCache::build(const juce::Image& first, const juce::Image& second, float start, float sweep)
{
    if (built)
        return;

    const auto centre = (float) frameSize / 2.0f;
    const auto render = [&](const juce::Image& source, float angle) {
        juce::Image frame(juce::Image::ARGB, frameSize, frameSize, true, juce::SoftwareImageType());
        if (source.isValid())
        {
            juce::Graphics g(frame);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImageTransformed(source, juce::AffineTransform::rotation(angle, centre, centre));
        }
        return frame;
    };

    for (int i = 0; i < numFrames; ++i)
    {
        const auto angle = start + sweep * (float) i / (float) (numFrames - 1);
        frames[(size_t) i] = render(first, angle);
        secondFrames[(size_t) i] = render(second, angle);
    }
    built = true;
    ++buildCount;
}
