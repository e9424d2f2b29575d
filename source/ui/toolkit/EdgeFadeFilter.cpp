/*
 * Multiplies a picture by a cached mask, pixel by pixel, and draws the result. applyEffect
 * compares the picture's size and the fade proportion with those of the cache and has rebuildMask
 * renew it on a difference. cornerSizeFor sets how deep the fade reaches, and applyMask does the
 * arithmetic for one pixel.
 */
#include "ui/toolkit/EdgeFadeFilter.h"

#include "framework/shared/MySharedData.h"

#include <algorithm>

EdgeFadeFilter::EdgeFadeFilter() = default;
EdgeFadeFilter::~EdgeFadeFilter() = default;

int EdgeFadeFilter::cornerSizeFor(int width, int height, float proportion) noexcept
{
    // The casts truncate: 400 x 250 at 0.03 gives min(12, 7, 40) = 7. At that proportion a side
    // under 34 pixels gives 0, and only the centre slice is drawn.
    return std::min({ (int) (proportion * (float) width), (int) (proportion * (float) height), maxCornerSize });
}

juce::PixelARGB EdgeFadeFilter::applyMask(juce::PixelARGB pixel, juce::uint8 m) noexcept
{
    if (m == 255)
        return pixel;
    if (m == 0)
        return juce::PixelARGB(0, 0, 0, 0);
    // Scaling alpha and colours alike keeps the pixel premultiplied; m = 127 turns 200 into (200 *
    // 128) >> 8 = 100.
    const auto scale = [m](juce::uint8 channel) { return (juce::uint8)(((int) channel * ((int) m + 1)) >> 8); };
    return juce::PixelARGB(scale(pixel.getAlpha()), scale(pixel.getRed()), scale(pixel.getGreen()),
                           scale(pixel.getBlue()));
}

void EdgeFadeFilter::rebuildMask(int w, int h)
{
    maskWidth = w;
    maskHeight = h;
    maskProportion = fadeProportion;
    // At least 1 x 1, so that the cache is a valid image even for an empty picture.
    maskCache = juce::Image(juce::Image::SingleChannel, std::max(w, 1), std::max(h, 1), true,
                            juce::SoftwareImageType());

    const auto& shared = sharedData->getEdgeFadeMask();
    if (! shared.isValid() || w < 1 || h < 1)
        return;

    const int c = cornerSizeFor(w, h, fadeProportion);
    juce::Graphics g(maskCache);
    g.setColour(juce::Colours::white);
    const auto slice = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        if (dw > 0 && dh > 0)
            g.drawImage(shared, dx, dy, dw, dh, sx, sy, sw, sh, false);
    };

    // The shared mask divides into 16 + 96 + 16 pixels each way: corners scale to c x c and the
    // other slices stretch between them. For 400 x 250 with c = 7 the centre becomes 386 x 236.
    slice(0, 0, c, c, 0, 0, 16, 16);
    slice(w - c, 0, c, c, 112, 0, 16, 16);
    slice(0, h - c, c, c, 0, 112, 16, 16);
    slice(w - c, h - c, c, c, 112, 112, 16, 16);
    slice(c, 0, w - 2 * c, c, 16, 0, 96, 16);
    slice(c, h - c, w - 2 * c, c, 16, 112, 96, 16);
    slice(0, c, c, h - 2 * c, 0, 16, 16, 96);
    slice(w - c, c, c, h - 2 * c, 112, 16, 16, 96);
    slice(c, c, w - 2 * c, h - 2 * c, 16, 16, 96, 96);
}

void EdgeFadeFilter::applyEffect(juce::Image& image, juce::Graphics& g, float, float)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (w != maskWidth || h != maskHeight || fadeProportion != maskProportion || ! maskCache.isValid())
        rebuildMask(w, h);

    if (w < 1 || h < 1)
        return;

    // An image already in ARGB comes back from the conversion sharing its pixels, so without the
    // copy the loop would overwrite the original.
    auto faded = image.convertedToFormat(juce::Image::ARGB).createCopy();
    {
        // The inner scope ends the pixel access before the picture is drawn, since some image
        // types take over written pixels only then.
        juce::Image::BitmapData pixels(faded, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData mask(maskCache, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y));
                *p = applyMask(*p, *mask.getPixelPointer(x, y));
            }
        }
    }
    // The faded copy replaces the picture at full opacity: the fade is the only transparency it adds.
    g.drawImageAt(faded, 0, 0);
}
