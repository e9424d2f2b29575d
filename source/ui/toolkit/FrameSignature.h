#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_graphics/juce_graphics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>
#include <cstring>

// What a view's next frame would show, folded into one number, so that a view repainted on the vertical
// blank can tell that nothing moved and skip the frame. Positions go in at the precision the eye can tell
// (an eighth of a pixel by default): a value that creeps by less, like a decaying peak marker, stops
// asking for frames once it has settled. A view that cannot describe its picture says so, and is then
// repainted at every opportunity. Cheap enough to build on every vertical blank; allocates nothing.
class FrameSignature
{
public:
    static constexpr float defaultStepsPerPixel = 8.0f;

    FrameSignature& add(bool v) noexcept { return mix(v ? 1u : 2u); }
    FrameSignature& add(int v) noexcept { return mix((juce::uint64)(juce::int64) v); }
    FrameSignature& add(juce::int64 v) noexcept { return mix((juce::uint64) v); }
    FrameSignature& add(juce::uint32 v) noexcept { return mix(v); }
    FrameSignature& add(const void* p) noexcept
    {
        return mix((juce::uint64) reinterpret_cast<juce::pointer_sized_uint>(p));
    }
    FrameSignature& add(juce::Colour c) noexcept { return mix(c.getARGB()); }
    FrameSignature& add(const juce::String& s) noexcept { return mix((juce::uint64) s.hashCode64()); }

    // Exact values: any change at all counts. Every NaN is the same value.
    FrameSignature& add(float v) noexcept
    {
        if (std::isnan(v))
            return mix(0x7fc00000u);
        juce::uint32 bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return mix(bits);
    }
    FrameSignature& add(double v) noexcept
    {
        if (std::isnan(v))
            return mix(0x7ff8000000000000ull);
        juce::uint64 bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return mix(bits);
    }

    // A value at the precision it is drawn with: positions in pixels, or any value scaled to its drawn span.
    FrameSignature& addQuantised(double v, double stepsPerUnit = defaultStepsPerPixel) noexcept
    {
        if (! std::isfinite(v))
            return add(v);
        const double q = v * stepsPerUnit;
        if (std::abs(q) > 9.0e18)
            return add(v);
        return mix((juce::uint64) std::llround(q));
    }
    FrameSignature& addQuantised(juce::Point<float> p, double stepsPerUnit = defaultStepsPerPixel) noexcept
    {
        return addQuantised((double) p.x, stepsPerUnit).addQuantised((double) p.y, stepsPerUnit);
    }

    FrameSignature& addValues(const float* values, int count) noexcept
    {
        if (values != nullptr)
            for (int i = 0; i < count; ++i)
                add(values[i]);
        return add(count);
    }

    // The picture depends on something not described: every frame counts as new.
    void changesEveryFrame() noexcept { alwaysNew = true; }
    bool isAlwaysNew() const noexcept { return alwaysNew; }

    juce::uint64 getValue() const noexcept { return hash; }

private:
    // FNV-1a, a byte at a time: unsigned, so that the products wrap as the hash means them to.
    FrameSignature& mix(juce::uint64 v) noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            hash = (hash ^ ((v >> (8 * i)) & 0xffu)) * 1099511628211ull;
        }
        return *this;
    }

    juce::uint64 hash = 1469598103934665603ull;
    bool alwaysNew = false;
};
