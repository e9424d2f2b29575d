#pragma once

#include "ui/goniometer/Goniometer.h"

#include <cmath>
#include <vector>

// The lit pixels of one goniometer frame, and how far they lie from its L = R diagonal. The goniometer
// plots left along x and right along y, each at a quarter of the image's size per unit from the centre.
namespace ScopePixels
{
struct Frame
{
    std::vector<juce::Point<int>> lit;
    int width = 0, height = 0;
};

// Draws one frame from what waits in the queues, into images cleared first, so that no echo of older
// frames is in it; pixels drawn at least at the given alpha count as lit.
inline Frame paintOneFrame(Goniometer& scope, int minimumAlpha = 200)
{
    for (int i = 0; i < 2; ++i)
        scope.getImage(i).clear(scope.getImage(i).getBounds());
    scope.refreshGraph();
    Frame frame;
    frame.width = scope.getImage(0).getWidth();
    frame.height = scope.getImage(0).getHeight();
    for (int i = 0; i < 2; ++i)
    {
        const auto& image = scope.getImage(i);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() >= minimumAlpha)
                    frame.lit.emplace_back(x, y);
    }
    return frame;
}

// Distance in pixels from the line on which left equals right.
inline double distanceFromDiagonal(const Frame& f, juce::Point<int> p)
{
    const double dx = f.width / 4.0, dy = f.height / 4.0;
    const double px = p.x - f.width / 2, py = p.y - f.height / 2;
    return std::abs(px * dy - py * dx) / std::hypot(dx, dy);
}

inline size_t countFartherThan(const Frame& f, double pixels)
{
    size_t n = 0;
    for (auto p : f.lit)
        if (distanceFromDiagonal(f, p) > pixels)
            ++n;
    return n;
}
} // namespace ScopePixels
