/*
 * Turns two source images into 128 rotated frames each, then hands out those frames or copies
 * resampled to a knob's size. build() has to run first: until then the frames are null images, and
 * getScaledFrame() returns them as they are.
 */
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
        // Dividing by 127 puts the last frame at start + sweep; a sweep of 2.54 gives steps of
        // 0.02.
        const auto angle = start + sweep * (float) i / (float) (numFrames - 1);
        frames[(size_t) i] = render(first, angle);
        secondFrames[(size_t) i] = render(second, angle);
    }
    built = true;
    ++buildCount;
}

const juce::Image& SharedKnobCache::getScaledFrame(int i, int size, bool second)
{
    i = juce::jlimit(0, numFrames - 1, i);
    const auto& source = second ? secondFrames[(size_t) i] : frames[(size_t) i];
    if (size == frameSize || size < 1 || ! source.isValid())
        return source;
    // A handful of knob sizes is the rule; a caller that keeps inventing sizes does not pile up frames.
    auto& sizes = scaled[second ? 1 : 0];
    // Up to nine sizes are kept per image, and a tenth empties the map. That ends the references
    // handed out from it, so a caller that keeps a frame must copy the Image.
    if (sizes.size() > 8 && sizes.find(size) == sizes.end())
        sizes.clear();
    auto& frame = sizes[size][(size_t) i];
    if (! frame.isValid())
    {
        frame = source.rescaled(size, size, juce::Graphics::highResamplingQuality);
        ++resampleCount;
    }
    return frame;
}
