#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_graphics/juce_graphics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <vector>

// The deck view's picture drawn a pixel column at a time into images the view keeps: every layer of it (the
// bar background, the envelope and its outline, the speed trail, the slice) changes along the view's width
// only, so a column needs one colour and a few edge pixels, where a path renderer would build an edge table
// and a gradient table for each layer on every frame. Anti-aliased at the edges; nothing here allocates.
// Images are premultiplied ARGB. Message thread.
namespace DeckViewRaster
{
// A colour ready to blend: premultiplied, with its alpha apart.
struct Paint
{
    juce::uint32 r = 0, g = 0, b = 0, a = 0;
    static Paint of(juce::Colour c) noexcept;
    // Between two paints as a gradient blends them: on the premultiplied values.
    static Paint between(const Paint& from, const Paint& to, float t) noexcept;
};

// Every pixel of column x takes colours[x] (one per column of the image).
void fillColumns(juce::Image& image, const juce::PixelARGB* colours);

// How much of each pixel lies under the envelope's top, worked out once for every fill along the same top.
// The top runs straight between (x, tops[x]) and (x + 1, tops[x + 1]) for each column x (tops holds width + 1
// values, in pixels from the image's top). For each column: the rows its top crosses, with their coverage
// (0..256), and the row from which on the column lies wholly under it. Kept from frame to frame: it grows only
// for a top that crosses more rows than any before.
struct CoverageUnder
{
    void measure(const float* tops, int width, int height);

    int width = 0, height = 0;
    std::vector<int> firstRow, solidRow;
    // Column x's crossed rows, firstRow[x] to solidRow[x], from crossed[offset[x]] on.
    std::vector<size_t> offset;
    std::vector<juce::uint16> crossed;
};

// The area under the measured top (measured for an image of this size): column x is blended with below[x],
// and then with over[x] when over is not null, each weighted by how much of the pixel lies under the top.
void fillUnder(juce::Image& image, const CoverageUnder& under, const Paint* below, const Paint* over);

// A line `thickness` pixels wide along the same top, coloured per pixel by the radial gradient whose 256
// steps are in ramp (from the centre out to the radius).
void strokeAlong(juce::Image& image, const float* tops, float thickness, const Paint* ramp, juce::Point<float> centre,
                 float radius);

// Blends a horizontal ramp, from `from` at fromX to `to` at toX (and flat beyond), over the columns between
// left and right (fractional edges partly covered), from row top down; each column takes the ramp's colour
// at its centre.
void fillSpan(juce::Image& image, float left, float right, int top, const Paint& from, float fromX, const Paint& to,
              float toX);

// The frame as the view shows it: the back image squashed into the top half (or, in a tall view, the left
// half) and mirrored into the other half, over the background colour, and `over` (when given) blended over
// all of it as blendImage would.
void composeMirrored(const juce::Image& back, juce::Image& frame, juce::Colour background,
                     const juce::Image* over = nullptr);

// The opaque ARGB frame into an RGB image of its size, its alpha dropped. When `over` is given, its pixels
// from `overOrigin` on are blended over the frame's on the way inside the `numAreas` rectangles of `areas`
// (in the frame's pixels, not overlapping each other) and nowhere else.
void copyOpaque(const juce::Image& frame, juce::Image& rgb, const juce::Image* over = nullptr,
                juce::Point<int> overOrigin = {}, const juce::Rectangle<int>* areas = nullptr, int numAreas = 0);

// Blends an image of the frame's size over it.
void blendImage(juce::Image& frame, const juce::Image& over);

// A border `thickness` pixels wide around the image, its colour running from top at the first row to bottom
// at the last.
void border(juce::Image& image, int thickness, juce::Colour top, juce::Colour bottom);
} // namespace DeckViewRaster
