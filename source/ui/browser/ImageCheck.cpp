/*
 * Judges picture files by their leading bytes, headers and endings, without decoding them.
 * statedSize() reads a PNG's size directly and leaves a JPEG to jpegSize(), which steps from
 * segment to segment. loadBounded() depends on that size and calls the decoder only after its
 * limits hold. isImageComplete() is a separate check that loadBounded() does not make.
 */
#include "ui/browser/ImageCheck.h"

namespace
{
enum class Kind
{
    png,
    jpeg,
    other
};

// Needs four readable bytes in head. The extension counts only when no signature matches, so a
// file named .png with damaged first bytes must still end like a PNG.
Kind kindOf(const juce::uint8* head, const juce::File& file)
{
    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
        return Kind::png;
    if (head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
        return Kind::jpeg;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".png")
        return Kind::png;
    if (ext == ".jpg" || ext == ".jpeg")
        return Kind::jpeg;
    return Kind::other;
}

// A short read counts as a failure, so callers never use a partly filled buffer.
bool readAt(juce::FileInputStream& in, juce::int64 position, void* dest, int bytes)
{
    return in.setPosition(position) && in.read(dest, bytes) == bytes;
}

int bigEndian16(const juce::uint8* p) { return (p[0] << 8) | p[1]; }

// Walks the JPEG's marker segments up to its first frame header; bounded by the file's length, since
// every step moves forward by at least the segment's two length bytes.
std::optional<juce::Point<int>> jpegSize(juce::FileInputStream& in)
{
    // Skips the two-byte start-of-image marker.
    juce::int64 pos = 2;
    const auto length = in.getTotalLength();
    juce::uint8 marker[4];

    while (pos + 4 <= length && readAt(in, pos, marker, 4))
    {
        if (marker[0] != 0xff)
            return std::nullopt;
        const auto type = marker[1];
        // Extra 0xff bytes may pad the space before a marker, so move one byte and look again.
        if (type == 0xff)
        {
            ++pos;
            continue;
        }
        const auto segment = bigEndian16(marker + 2);
        // The length includes its own two bytes, so a smaller number means a broken segment.
        if (segment < 2)
            return std::nullopt;
        // The three excepted types share the range but are not frame headers.
        const bool frame = type >= 0xc0 && type <= 0xcf && type != 0xc4 && type != 0xc8 && type != 0xcc;
        if (frame)
        {
            juce::uint8 dims[5];
            if (! readAt(in, pos + 4, dims, 5))
                return std::nullopt;
            // One precision byte comes first, then height, then width, hence the swapped offsets.
            return juce::Point<int>(bigEndian16(dims + 3), bigEndian16(dims + 1));
        }
        // Two marker bytes plus the segment: from position 2, a length of 16 leads to 20.
        pos += 2 + segment;
    }
    return std::nullopt;
}
} // namespace

bool ImageCheck::isImageComplete(const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() < 4)
        return false;

    juce::FileInputStream in(file);
    if (! in.openedOk())
        return false;

    juce::uint8 head[4];
    if (in.read(head, 4) != 4)
        return false;

    const auto length = in.getTotalLength();
    switch (kindOf(head, file))
    {
        case Kind::png:
        {
            if (length < 12)
                return false;
            char tail[12];
            if (! readAt(in, length - 12, tail, 12))
                return true;
            // A PNG's last chunk is 12 bytes: length, type and checksum, four each, so the type
            // starts at 4.
            return juce::String(tail + 4, 4) == "IEND";
        }
        case Kind::jpeg:
        {
            juce::uint8 tail[2];
            if (! readAt(in, length - 2, tail, 2))
                return true;
            return tail[0] == 0xff && tail[1] == 0xd9;
        }
        case Kind::other: break;
    }
    return true;
}

std::optional<juce::Point<int>> ImageCheck::statedSize(const juce::File& file)
{
    juce::FileInputStream in(file);
    juce::uint8 head[24];
    if (! in.openedOk() || in.read(head, 4) != 4)
        return std::nullopt;

    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G')
    {
        // The first chunk is IHDR: width and height as 32-bit big-endian numbers at bytes 16 and 20.
        if (! readAt(in, 0, head, 24) || juce::String(reinterpret_cast<const char*>(head) + 12, 4) != "IHDR")
            return std::nullopt;
        // Widening the top byte first keeps values from 0x80 up from overflowing an int.
        const auto word = [&](int at) {
            return (juce::int64(head[at]) << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
        };
        const auto w = word(16), h = word(20);
        // An oversized side is reported as the largest int rather than wrapping negative, so
        // loadBounded() refuses it.
        if (w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max())
            return juce::Point<int>(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        return juce::Point<int>(int(w), int(h));
    }
    if (head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
        return jpegSize(in);
    return std::nullopt;
}

juce::Image ImageCheck::loadBounded(const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxDecodedFileBytes)
        return {};
    const auto size = statedSize(file);
    if (! size || size->x < 1 || size->y < 1 || size->x > maxDecodedSide || size->y > maxDecodedSide)
        return {};
    return juce::ImageFileFormat::loadFrom(file);
}
