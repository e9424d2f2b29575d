#pragma once

#include "sampler/player/PlayPoint.h"

#include <array>
#include <cmath>

// Play points in fixed storage, in the order they were added. Adding never allocates, so the audio
// thread may fill and drain a list; a full list drops the point. Two starts (or two stops) closer than a
// tenth of a sample are one event: the later one is dropped.
class PlayPointList
{
public:
    static constexpr int capacity = 64;
    static constexpr double sameOffset = 0.1;

    bool addStart(double position, double offset, float gain) noexcept
    {
        if (hasPointNear(offset, false))
            return false;
        return append({ position, offset, gain, false });
    }

    bool addStop(double offset) noexcept
    {
        if (hasPointNear(offset, true))
            return false;
        return append({ 0.0, offset, 0.0f, true });
    }

    // A start (isStop false) or a stop (true) within a tenth of a sample of offset.
    bool hasPointNear(double offset, bool isStop) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (points[(size_t) i].isStop == isStop && std::abs(points[(size_t) i].offset - offset) < sameOffset)
                return true;
        return false;
    }

    // Appends every point of other in its order, as far as there is room.
    void appendAll(const PlayPointList& other) noexcept
    {
        for (int i = 0; i < other.count; ++i)
            if (! append(other.points[(size_t) i]))
                break;
    }

    bool append(const PlayPoint& p) noexcept
    {
        if (count >= capacity)
            return false;
        points[(size_t) count++] = p;
        return true;
    }

    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    const PlayPoint& operator[](int i) const noexcept { return points[(size_t) i]; }
    const PlayPoint* begin() const noexcept { return points.data(); }
    const PlayPoint* end() const noexcept { return points.data() + count; }

private:
    std::array<PlayPoint, capacity> points {};
    int count = 0;
};
