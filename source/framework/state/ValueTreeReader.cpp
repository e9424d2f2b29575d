/*
 * Decides from the raw bytes alone whether a binary value tree may go to JUCE's parser. read calls
 * isSafeToParse, which runs a single StreamWalker from the first byte. Its methods move one shared
 * cursor, bytes and left, so each must consume just what JUCE consumes at that point, or the rest
 * of the walk judges the wrong bytes. A refusal at any depth travels up as damaged or false.
 */
#include "framework/state/ValueTreeReader.h"

namespace
{
// Walks the stream the way juce::ValueTree::readFromStream and juce::var::readFromStream consume it.
class StreamWalker
{
public:
    StreamWalker(const void* data, size_t numBytes) : bytes(static_cast<const juce::uint8*>(data)), left(numBytes) {}

    enum class Result { damaged, empty, tree };

    // One tree; an empty type reads as an invalid tree, which ends its parent's children for JUCE.
    Result tree(int depth)
    {
        // The root has depth 0, so depth 64 still passes and 65 is refused. This bounds the
        // walker's own recursion as well as JUCE's.
        if (depth > ValueTreeReader::maxDepth)
            return Result::damaged;

        if (string() == 0)
            return Result::empty;

        const auto numProps = compressedInt();
        // JUCE returns the tree at once on a negative count, reading neither properties nor
        // children, so the walk must stop at the same byte.
        if (numProps < 0)
            return Result::tree;
        if (! countFits(numProps))
            return Result::damaged;

        // For JUCE a property with an empty name has no value after it, so var may not consume
        // anything then.
        for (int i = 0; i < numProps; ++i)
            if (string() > 0 && ! var(depth))
                return Result::damaged;

        const auto numChildren = compressedInt();
        if (! countFits(numChildren))
            return Result::damaged;

        for (int i = 0; i < numChildren; ++i)
        {
            const auto child = tree(depth + 1);
            if (child == Result::damaged)
                return Result::damaged;
            if (child == Result::empty)
                break;
        }
        return Result::tree;
    }

private:
    enum Marker { intMarker = 1, trueMarker, falseMarker, doubleMarker, stringMarker, int64Marker, arrayMarker, binaryMarker };

    // An item takes at least one byte, so with 5 bytes left a count of 6 is refused. Zero and
    // negative counts pass because the loops then do nothing.
    bool countFits(int count) const { return count <= 0 || static_cast<size_t>(count) <= left; }

    // Past the end this yields 0, which ends strings and makes counts 0, so truncated input still
    // terminates.
    juce::uint8 byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *bytes++;
    }

    void skip(size_t n)
    {
        n = std::min(n, left);
        bytes += n;
        left -= n;
    }

    // Length of a zero-terminated string, without the terminator.
    size_t string()
    {
        size_t length = 0;
        while (byte() != 0)
            ++length;
        return length;
    }

    // The first byte holds the number of value bytes in its low seven bits and the sign in the top
    // bit; the value follows, lowest byte first. 02 2C 01 gives 300 and 82 2C 01 gives -300.
    int compressedInt()
    {
        const auto sizeByte = byte();
        if (sizeByte == 0)
            return 0;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || left < static_cast<size_t>(numBytes))
        {
            // A size above 4 consumes only the size byte, a short read uses up what is left; both
            // give 0.
            skip(static_cast<size_t>(numBytes > 4 ? 0 : numBytes));
            return 0;
        }
        juce::uint32 value = 0;
        for (int i = 0; i < numBytes; ++i)
            value |= static_cast<juce::uint32>(byte()) << (8 * i);
        const auto num = static_cast<int>(value);
        return (sizeByte & 0x80) != 0 ? -num : num;
    }

    bool var(int depth)
    {
        if (depth > ValueTreeReader::maxDepth)
            return false;

        const auto numBytes = compressedInt();
        if (numBytes <= 0)
            return true;

        // The stored size includes the marker byte.
        const auto payload = static_cast<size_t>(numBytes - 1);
        switch (byte())
        {
            // Numbers move the cursor by their own width, whatever size was stored.
            case intMarker:    skip(4); return true;
            case int64Marker:
            case doubleMarker: skip(8); return true;
            case trueMarker:
            case falseMarker:  return true;
            case stringMarker: skip(payload); return true;
            case binaryMarker:
                if (payload > left)
                    return false; // JUCE would allocate the claimed size before reading
                skip(payload);
                return true;
            case arrayMarker:
            {
                const auto count = compressedInt();
                if (! countFits(count))
                    return false;
                // Array depth continues from the tree that holds it: in a tree at depth 60, only
                // four more levels fit.
                for (int i = 0; i < count; ++i)
                    if (! var(depth + 1))
                        return false;
                return true;
            }
            default: skip(payload); return true;
        }
    }

    const juce::uint8* bytes;
    size_t left;
};
} // namespace

bool ValueTreeReader::isSafeToParse(const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;
    // An empty root type gives Result::empty and is refused too. Bytes after the root tree are not
    // looked at.
    return StreamWalker(data, numBytes).tree(0) == StreamWalker::Result::tree;
}

juce::ValueTree ValueTreeReader::read(const void* data, size_t numBytes)
{
    if (! isSafeToParse(data, numBytes))
        return {};
    return juce::ValueTree::readFromData(data, numBytes);
}
