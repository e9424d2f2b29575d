#include "ui/turntable/DeckViewRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

// Two pixels' channels in one vector of 16-bit lanes, where the compiler has vectors (SSE2 or NEON) and the
// pixels' bytes run blue, green, red, alpha.
#if (defined(__GNUC__) || defined(__clang__)) && JUCE_LITTLE_ENDIAN && ! JUCE_ANDROID
#define DECK_VIEW_RASTER_VECTORS 1
#else
#define DECK_VIEW_RASTER_VECTORS 0
#endif

namespace DeckViewRaster
{
namespace
{
using Data = juce::Image::BitmapData;

juce::PixelARGB* row(Data& d, int y) { return reinterpret_cast<juce::PixelARGB*>(d.getLinePointer(y)); }

// The paint over a pixel with a coverage of 0..256, as JUCE's renderer blends premultiplied pixels.
inline void blend(juce::PixelARGB& d, const Paint& p, juce::uint32 coverage) noexcept
{
    const auto a = (p.a * coverage) >> 8;
    if (a == 0)
        return;
    const auto keep = 256u - a;
    d.setARGB((juce::uint8)(a + ((d.getAlpha() * keep) >> 8)),
              (juce::uint8)(((p.r * coverage) >> 8) + ((d.getRed() * keep) >> 8)),
              (juce::uint8)(((p.g * coverage) >> 8) + ((d.getGreen() * keep) >> 8)),
              (juce::uint8)(((p.b * coverage) >> 8) + ((d.getBlue() * keep) >> 8)));
}

inline void blend(juce::PixelARGB& d, const juce::PixelARGB& s) noexcept
{
    const juce::uint32 a = s.getAlpha();
    if (a == 0)
        return;
    const auto keep = 256u - a;
    d.setARGB((juce::uint8)(a + ((d.getAlpha() * keep) >> 8)), (juce::uint8)(s.getRed() + ((d.getRed() * keep) >> 8)),
              (juce::uint8)(s.getGreen() + ((d.getGreen() * keep) >> 8)),
              (juce::uint8)(s.getBlue() + ((d.getBlue() * keep) >> 8)));
}

inline juce::uint32 coverageOf(float share) noexcept
{
    return (juce::uint32) juce::jlimit(0, 256, (int) (share * 256.0f + 0.5f));
}

inline float finite(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

// The top's height at four samples along the column running straight from a to b.
struct Samples
{
    float y[4];
    Samples(float a, float b) noexcept
    {
        for (int i = 0; i < 4; ++i)
            y[i] = a + (b - a) * ((float) i + 0.5f) * 0.25f;
    }
};

// The share of row r that a band of half height h around the sampled top covers.
inline float shareOfBand(const Samples& top, float h, int r) noexcept
{
    float sum = 0.0f;
    for (const float y : top.y)
        sum += juce::jlimit(0.0f, 1.0f, juce::jmin((float) (r + 1), y + h) - juce::jmax((float) r, y - h));
    return sum * 0.25f;
}

inline juce::PixelARGB lerpRows(const juce::PixelARGB& p, const juce::PixelARGB& q, juce::uint32 t) noexcept
{
    auto out = p;
    out.tween(q, t);
    return out;
}

#if DECK_VIEW_RASTER_VECTORS
// The same arithmetic as lerpRows and blend, two pixels at a time and bit for bit: JUCE's tween on packed
// channel pairs gives, per channel, d + floor((s - d) * t / 256), whose low eight bits are those of
// d + (((s - d) * t) mod 2^16 >> 8).
using Lanes = std::uint16_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(8)));

inline Lanes load2(const juce::PixelARGB* p) noexcept
{
    Bytes b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, Lanes);
}

inline void store2(juce::PixelARGB* p, Lanes v) noexcept
{
    const auto b = __builtin_convertvector(v, Bytes);
    std::memcpy(static_cast<void*>(p), &b, sizeof b);
}

inline Lanes lerp2(Lanes p, Lanes q, Lanes t) noexcept { return (p + (((q - p) * t) >> 8)) & 0xff; }

// blend(d, s) for premultiplied s: nothing where s's alpha is 0, else s plus d scaled by what s leaves.
inline Lanes blend2(Lanes d, Lanes s) noexcept
{
    const Lanes a = __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
    const Lanes blended = (s + ((d * (256 - a)) >> 8)) & 0xff;
    const Lanes clear = (Lanes) (a == 0);
    return (blended & ~clear) | (d & clear);
}

// Two paints as the channels of two pixels (blue, green, red, alpha).
inline Lanes paintPair(const Paint* p) noexcept
{
    using Words = std::uint32_t __attribute__((vector_size(32)));
    static_assert(sizeof(Paint) == 16, "a paint is four 32-bit channels");
    Words w;
    std::memcpy(&w, p, sizeof w);
    const Words ordered = __builtin_shufflevector(w, w, 2, 1, 0, 3, 6, 5, 4, 7);
    return __builtin_convertvector(ordered, Lanes);
}

// One row of the squashed half and its mirror, with a layer over each, for the first `count` (even) pixels.
void composeRowPairs(const juce::PixelARGB* p, const juce::PixelARGB* q, juce::uint32 t, juce::PixelARGB ground,
                     const juce::PixelARGB* overTop, const juce::PixelARGB* overMirror, juce::PixelARGB* top,
                     juce::PixelARGB* mirror, int count) noexcept
{
    const juce::PixelARGB grounds[2] = { ground, ground };
    const Lanes g = load2(grounds);
    const Lanes amount = Lanes {} + (std::uint16_t) t;
    for (int x = 0; x + 2 <= count; x += 2)
    {
        const Lanes s = blend2(g, lerp2(load2(p + x), load2(q + x), amount));
        store2(top + x, blend2(s, load2(overTop + x)));
        store2(mirror + x, blend2(s, load2(overMirror + x)));
    }
}
#endif
} // namespace

Paint Paint::of(juce::Colour c) noexcept
{
    const auto p = c.getPixelARGB();
    return { p.getRed(), p.getGreen(), p.getBlue(), p.getAlpha() };
}

Paint Paint::between(const Paint& from, const Paint& to, float t) noexcept
{
    t = juce::jlimit(0.0f, 1.0f, finite(t, 0.0f));
    const auto mix = [t](juce::uint32 x, juce::uint32 y) {
        return (juce::uint32) juce::jlimit(0, 255, (int) std::lround((float) x + ((float) y - (float) x) * t));
    };
    return { mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a) };
}

void fillColumns(juce::Image& image, const juce::PixelARGB* colours)
{
    Data d(image, Data::writeOnly);
    for (int y = 0; y < d.height; ++y)
        std::copy(colours, colours + d.width, row(d, y));
}

void CoverageUnder::measure(const float* tops, int w, int h)
{
    width = juce::jmax(0, w);
    height = juce::jmax(0, h);
    firstRow.resize((size_t) width);
    solidRow.resize((size_t) width);
    offset.resize((size_t) width + 1);
    const auto fh = (float) height;
    const auto ends = [tops, fh](int x) {
        return std::pair<float, float>(juce::jlimit(0.0f, fh, finite(tops[x], fh)),
                                       juce::jlimit(0.0f, fh, finite(tops[x + 1], fh)));
    };
    size_t count = 0;
    for (int x = 0; x < width; ++x)
    {
        const auto [a, b] = ends(x);
        const auto i = (size_t) x;
        firstRow[i] = (int) std::floor(juce::jmin(a, b));
        solidRow[i] = juce::jmin(height, (int) std::ceil(juce::jmax(a, b)));
        offset[i] = count;
        count += (size_t) juce::jmax(0, solidRow[i] - firstRow[i]);
    }
    offset[(size_t) width] = count;
    if (crossed.size() < count)
        crossed.resize(count);

    // A crossed row's share below the top, from its four samples.
    for (int x = 0; x < width; ++x)
    {
        const auto [a, b] = ends(x);
        const Samples top(a, b);
        auto* out = crossed.data() + offset[(size_t) x];
        for (int r = firstRow[(size_t) x]; r < solidRow[(size_t) x]; ++r)
        {
            const auto edge = (float) (r + 1);
            float sum = 0.0f;
            for (const float y : top.y)
                sum += juce::jlimit(0.0f, 1.0f, edge - y);
            *out++ = (juce::uint16) coverageOf(sum * 0.25f);
        }
    }
}

void fillUnder(juce::Image& image, const CoverageUnder& under, const Paint* below, const Paint* over)
{
    Data d(image, Data::readWrite);
    jassert(under.width == d.width && under.height == d.height);
    const int width = juce::jmin(d.width, under.width), height = juce::jmin(d.height, under.height);
    const auto paintPixel = [below, over](juce::PixelARGB& p, int x, juce::uint32 c) {
        // A full, opaque paint replaces the pixel, as the blend would.
        if (c == 256u && below[x].a == 255u)
            p.setARGB(255, (juce::uint8) below[x].r, (juce::uint8) below[x].g, (juce::uint8) below[x].b);
        else
            blend(p, below[x], c);
        if (over != nullptr)
            blend(p, over[x], c);
    };

    // A strip of columns at a time: first the rows the top crosses, column by column, then the rows wholly
    // under it, row by row (two pixels at a time where two neighbours are both under the top).
    constexpr int strip = 64;
    const int* solidFrom = under.solidRow.data();
    for (int left = 0; left < width; left += strip)
    {
        const int right = juce::jmin(width, left + strip);
        int lowestSolid = height;
        for (int x = left; x < right; ++x)
        {
            const auto* share = under.crossed.data() + under.offset[(size_t) x];
            const int first = under.firstRow[(size_t) x], solid = solidFrom[x];
            lowestSolid = juce::jmin(lowestSolid, solid);
            for (int y = first; y < solid; ++y)
                if (const juce::uint32 c = share[y - first]; c != 0)
                    paintPixel(row(d, y)[x], x, c);
        }
#if DECK_VIEW_RASTER_VECTORS
        // The strip's paints as pixel pairs, once for all its rows. An opaque pair with nothing over it
        // replaces the two pixels, as blending it would.
        Lanes belowPairs[strip / 2] = {}, overPairs[strip / 2] = {};
        bool opaque[strip / 2] = {};
        for (int x = left; x + 2 <= right; x += 2)
        {
            const int i = (x - left) / 2;
            belowPairs[i] = paintPair(below + x);
            if (over != nullptr)
                overPairs[i] = paintPair(over + x);
            opaque[i] = over == nullptr && below[x].a == 255u && below[x + 1].a == 255u;
        }
#endif
        for (int y = lowestSolid; y < height; ++y)
        {
            auto* pixels = row(d, y);
            int x = left;
#if DECK_VIEW_RASTER_VECTORS
            for (; x + 2 <= right; x += 2)
            {
                if (y < solidFrom[x] || y < solidFrom[x + 1])
                {
                    for (const int i : { x, x + 1 })
                        if (y >= solidFrom[i])
                            paintPixel(pixels[i], i, 256u);
                    continue;
                }
                const int i = (x - left) / 2;
                if (opaque[i])
                {
                    store2(pixels + x, belowPairs[i]);
                    continue;
                }
                auto lanes = blend2(load2(pixels + x), belowPairs[i]);
                if (over != nullptr)
                    lanes = blend2(lanes, overPairs[i]);
                store2(pixels + x, lanes);
            }
#endif
            for (; x < right; ++x)
                if (y >= solidFrom[x])
                    paintPixel(pixels[x], x, 256u);
        }
    }
}

void strokeAlong(juce::Image& image, const float* tops, float thickness, const Paint* ramp, juce::Point<float> centre,
                 float radius)
{
    Data d(image, Data::readWrite);
    const auto h = (float) d.height;
    const float scale = radius > 0.0f ? 255.0f / radius : 0.0f;
    for (int x = 0; x < d.width; ++x)
    {
        // Far outside the image a top draws nothing, and the rows below stay within int's range.
        const float a = juce::jlimit(-h, 2.0f * h, finite(tops[x], h));
        const float b = juce::jlimit(-h, 2.0f * h, finite(tops[x + 1], h));
        // A slanted line covers more of a column than a flat one.
        const float half = 0.5f * thickness * std::sqrt(1.0f + (b - a) * (b - a));
        const int first = juce::jmax(0, (int) std::floor(juce::jmin(a, b) - half));
        const int last = juce::jmin(d.height - 1, (int) std::ceil(juce::jmax(a, b) + half));
        const float cx = (float) x + 0.5f - centre.x;
        const Samples top(a, b);
        for (int y = first; y <= last; ++y)
        {
            const auto c = coverageOf(shareOfBand(top, half, y));
            if (c == 0)
                continue;
            const float cy = (float) y + 0.5f - centre.y;
            const auto step = juce::jmin(255, (int) (std::sqrt(cx * cx + cy * cy) * scale));
            blend(row(d, y)[x], ramp[step], c);
        }
    }
}

void fillSpan(juce::Image& image, float left, float right, int top, const Paint& from, float fromX, const Paint& to,
              float toX)
{
    if (! std::isfinite(left) || ! std::isfinite(right) || ! (right > left))
        return;
    Data d(image, Data::readWrite);
    const int x0 = juce::jmax(0, (int) std::floor(left)), x1 = juce::jmin(d.width, (int) std::ceil(right));
    const float span = toX - fromX;
    for (int x = x0; x < x1; ++x)
    {
        const float share = juce::jmin((float) (x + 1), right) - juce::jmax((float) x, left);
        const auto c = coverageOf(share);
        if (c == 0)
            continue;
        const float t = span != 0.0f ? ((float) x + 0.5f - fromX) / span : 1.0f;
        const auto paint = Paint::between(from, to, t);
        for (int y = juce::jmax(0, top); y < d.height; ++y)
            blend(row(d, y)[x], paint, c);
    }
}

void composeMirrored(const juce::Image& back, juce::Image& frame, juce::Colour background, const juce::Image* over)
{
    const Data from(back, Data::readOnly);
    Data to(frame, Data::writeOnly);
    const int w = to.width, h = to.height;
    const auto ground = background.getPixelARGB();
    if (from.width < 1 || from.height < 1)
    {
        for (int y = 0; y < h; ++y)
            std::fill(row(to, y), row(to, y) + w, ground);
        if (over != nullptr)
            blendImage(frame, *over);
        return;
    }

    // Each pixel is written once: the ground, the picture over it (most of the picture is opaque, and then
    // stands for both) and what lies over the frame.
    std::optional<Data> overData;
    if (over != nullptr)
        overData.emplace(*over, Data::readOnly);
    const int overWidth = overData ? overData->width : 0;
    const auto overRow = [&overData](int y) -> const juce::PixelARGB* {
        if (! overData || y >= overData->height)
            return nullptr;
        return reinterpret_cast<const juce::PixelARGB*>(overData->getLinePointer(y));
    };
    const auto put = [&ground, overWidth](juce::PixelARGB& d, const juce::PixelARGB& s, const juce::PixelARGB* o,
                                          int x) {
        if (s.getAlpha() == 255)
        {
            d = s;
        }
        else
        {
            d = ground;
            blend(d, s);
        }
        if (o != nullptr && x < overWidth)
            blend(d, o[x]);
    };
    const auto putGround = [&ground, overWidth](juce::PixelARGB& d, const juce::PixelARGB* o, int x) {
        d = ground;
        if (o != nullptr && x < overWidth)
            blend(d, o[x]);
    };

    // The squashed half samples the back image between two of its rows (or columns), as a bilinear resampling
    // of it would.
    const auto sample = [](int destIndex, int destSize, int sourceSize, int& i0, int& i1, juce::uint32& t) {
        const float s = ((float) destIndex + 0.5f) * (float) sourceSize / (float) juce::jmax(1, destSize) - 0.5f;
        const float clamped = juce::jlimit(0.0f, (float) (sourceSize - 1), s);
        i0 = (int) clamped;
        i1 = juce::jmin(sourceSize - 1, i0 + 1);
        t = (juce::uint32) juce::jlimit(0, 255, (int) ((clamped - (float) i0) * 256.0f));
    };
    const auto fromRow = [&from](int y) { return reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y)); };

    if (w > h)
    {
        const int half = h / 2;
        for (int y = 0; y < half; ++y)
        {
            int y0, y1;
            juce::uint32 t;
            sample(y, half, from.height, y0, y1, t);
            const auto* p = fromRow(y0);
            const auto* q = fromRow(y1);
            auto* top = row(to, y);
            auto* mirror = row(to, h - 1 - y);
            const auto *overTop = overRow(y), *overMirror = overRow(h - 1 - y);
            int x = 0;
#if DECK_VIEW_RASTER_VECTORS
            if (overTop != nullptr && overMirror != nullptr)
            {
                x = juce::jmin(w, from.width, overWidth) & ~1;
                composeRowPairs(p, q, t, ground, overTop, overMirror, top, mirror, x);
            }
#endif
            for (; x < w; ++x)
            {
                const auto s = lerpRows(p[juce::jmin(x, from.width - 1)], q[juce::jmin(x, from.width - 1)], t);
                put(top[x], s, overTop, x);
                put(mirror[x], s, overMirror, x);
            }
        }
        for (int y = half; y < h - half; ++y)
            for (int x = 0; x < w; ++x)
                putGround(row(to, y)[x], overRow(y), x);
        return;
    }

    const int half = w / 2;
    for (int y = 0; y < h; ++y)
    {
        const auto* p = fromRow(juce::jmin(y, from.height - 1));
        auto* left = row(to, y);
        auto* right = row(to, h - 1 - y);
        const auto *overLeft = overRow(y), *overRight = overRow(h - 1 - y);
        for (int x = 0; x < half; ++x)
        {
            int x0, x1;
            juce::uint32 t;
            sample(x, half, from.width, x0, x1, t);
            const auto s = lerpRows(p[x0], p[x1], t);
            put(left[x], s, overLeft, x);
            put(right[w - 1 - x], s, overRight, w - 1 - x);
        }
        for (int x = half; x < w - half; ++x)
            putGround(left[x], overLeft, x);
    }
}

namespace
{
// Pixels [x0, x1) of a row into RGB, over[x + shift] (when over is not null) blended over pixel x first.
void copyRow(const juce::PixelARGB* s, const juce::PixelARGB* over, int shift, juce::PixelRGB* d, int x0,
             int x1) noexcept
{
    int x = x0;
#if DECK_VIEW_RASTER_VECTORS && ! JUCE_MAC
    // Four pixels at a time into three words: their blue, green and red bytes, which PixelRGB keeps in the
    // same order (a byte shuffle would need more than SSE2).
    for (; x + 4 <= x1; x += 4)
    {
        std::uint32_t p[4], packed[3];
        if (over != nullptr)
        {
            const Bytes first = __builtin_convertvector(blend2(load2(s + x), load2(over + x + shift)), Bytes);
            const Bytes second = __builtin_convertvector(blend2(load2(s + x + 2), load2(over + x + shift + 2)), Bytes);
            std::memcpy(p, &first, sizeof first);
            std::memcpy(p + 2, &second, sizeof second);
        }
        else
        {
            std::memcpy(p, s + x, sizeof p);
        }
        packed[0] = (p[0] & 0xffffffu) | (p[1] << 24);
        packed[1] = ((p[1] >> 8) & 0xffffu) | (p[2] << 16);
        packed[2] = ((p[2] >> 16) & 0xffu) | (p[3] << 8);
        std::memcpy(static_cast<void*>(d + x), packed, sizeof packed);
    }
#endif
    for (; x < x1; ++x)
    {
        auto p = s[x];
        if (over != nullptr)
            p.blend(over[x + shift]);
        d[x].set(p);
    }
}
} // namespace

void copyOpaque(const juce::Image& frame, juce::Image& rgb, const juce::Image* over, juce::Point<int> overOrigin,
                const juce::Rectangle<int>* areas, int numAreas)
{
    const Data from(frame, Data::readOnly);
    Data to(rgb, Data::writeOnly);
    std::optional<Data> overData;
    if (over != nullptr && over->isValid() && areas != nullptr)
        overData.emplace(*over, Data::readOnly);
    const int w = juce::jmin(to.width, from.width), h = juce::jmin(to.height, from.height);
    for (int y = 0; y < h; ++y)
    {
        const auto* s = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
        auto* d = reinterpret_cast<juce::PixelRGB*>(to.getLinePointer(y));
        const int oy = y + overOrigin.y;
        if (! overData || oy < 0 || oy >= overData->height)
        {
            copyRow(s, nullptr, 0, d, 0, w);
            continue;
        }
        // The overlay's row covers [first, last) of the frame's; the areas on this row, left to right.
        const auto* o = reinterpret_cast<const juce::PixelARGB*>(overData->getLinePointer(oy));
        const int shift = overOrigin.x;
        const int first = juce::jlimit(0, w, -shift), last = juce::jlimit(0, w, overData->width - shift);
        int x = 0;
        while (x < w)
        {
            int from0 = w, to0 = w;
            for (int i = 0; i < numAreas; ++i)
            {
                const auto& r = areas[i];
                const int x0 = juce::jmax(first, x, r.getX()), x1 = juce::jmin(last, r.getRight());
                if (y >= r.getY() && y < r.getBottom() && x1 > x0 && x0 < from0)
                {
                    from0 = x0;
                    to0 = x1;
                }
            }
            copyRow(s, nullptr, 0, d, x, from0);
            copyRow(s, o, shift, d, from0, to0);
            x = juce::jmax(to0, from0 + 1);
        }
    }
}

void blendImage(juce::Image& frame, const juce::Image& over)
{
    Data to(frame, Data::readWrite);
    const Data from(over, Data::readOnly);
    const int w = juce::jmin(to.width, from.width), h = juce::jmin(to.height, from.height);
    for (int y = 0; y < h; ++y)
    {
        auto* d = row(to, y);
        const auto* s = reinterpret_cast<const juce::PixelARGB*>(from.getLinePointer(y));
        for (int x = 0; x < w; ++x)
            blend(d[x], s[x]);
    }
}

void border(juce::Image& image, int thickness, juce::Colour top, juce::Colour bottom)
{
    Data d(image, Data::readWrite);
    const int w = d.width, h = d.height;
    const auto t0 = top.getPixelARGB(), t1 = bottom.getPixelARGB();
    for (int y = 0; y < h; ++y)
    {
        auto c = t0;
        c.tween(t1, (juce::uint32) juce::jlimit(0, 255, (int) ((float) y * 256.0f / (float) juce::jmax(1, h))));
        auto* r = row(d, y);
        const bool edgeRow = y < thickness || y >= h - thickness;
        for (int x = 0; x < w; ++x)
        {
            if (! edgeRow && x >= thickness && x < w - thickness)
            {
                x = w - thickness - 1;
                continue;
            }
            blend(r[x], c);
        }
    }
}
} // namespace DeckViewRaster
