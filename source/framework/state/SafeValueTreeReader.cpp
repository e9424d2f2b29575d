/*
 * Checks serialized ValueTree data against size and nesting limits before JUCE builds anything
 * from it. validate() sends a Walker over the bytes, which recurses through properties, values and
 * children and yields either the tree's length or the first failure with its byte offset. The
 * readers validate a block of memory and then hand JUCE just the bytes the walk covered. The walk
 * has to consume bytes exactly as JUCE does; if the two differed, the check would cover another
 * structure than the one being built.
 */
#include "framework/state/SafeValueTreeReader.h"

#include <cstring>

namespace
{
// Property value markers of juce::var's binary form.
enum VarMarker : juce::uint8
{
    varInt = 1,
    varBoolTrue = 2,
    varBoolFalse = 3,
    varDouble = 4,
    varString = 5,
    varInt64 = 6,
    varArray = 7,
    varBinary = 8
};

// The least bytes a well-formed element can take: a tree is a type of one character and its terminator plus
// two counts; a property a one-character name, its terminator and a one-byte value; a value one byte.
constexpr size_t minTreeBytes = 4;
constexpr size_t minPropertyBytes = 3;
constexpr size_t minValueBytes = 1;

// Walks the bytes in exactly the order JUCE's ValueTree::readFromStream and var::readFromStream consume
// them, without building anything. Every failure names the byte offset where the data went wrong.
class Walker
{
public:
    Walker(const juce::uint8* begin, size_t size, const SafeValueTreeReader::Limits& l)
        : start(begin), position(begin), end(begin + size), limits(l)
    {}

    bool walkTree(int depth, bool isChild)
    {
        // The root is at depth 0, and property values and children are one deeper than their tree.
        // With maxDepth 2, depths 0, 1 and 2 pass and 3 is refused, which also bounds this
        // walker's own recursion.
        if (depth > limits.maxDepth)
            return fail("nesting deeper than " + juce::String(limits.maxDepth));

        size_t typeLength = 0;
        if (! skipString(typeLength))
            return false;
        // For the root the walk ends right after the single zero byte, and the caller gets an
        // invalid tree without an error.
        if (typeLength == 0)
            return isChild ? fail("child without a type") : true; // an invalid tree, as JUCE writes one

        int numProperties = 0;
        if (! readCount(numProperties, minPropertyBytes, "property"))
            return false;
        if (numProperties > limits.maxPropertiesPerTree)
            return fail("more than " + juce::String(limits.maxPropertiesPerTree) + " properties");

        for (int i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;
            if (! skipString(nameLength))
                return false;
            if (nameLength == 0)
                return fail("property without a name");
            if (! walkValue(depth + 1))
                return false;
        }

        int numChildren = 0;
        if (! readCount(numChildren, minTreeBytes, "child"))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! walkTree(depth + 1, true))
                return false;
        return true;
    }

    size_t consumed() const { return static_cast<size_t>(position - start); }
    const juce::String& getError() const { return error; }

private:
    size_t bytesLeft() const { return static_cast<size_t>(end - position); }

    bool fail(const juce::String& reason)
    {
        // Callers return at once when a step fails, so the first reason is the one kept.
        error = reason + " at byte " + juce::String(static_cast<juce::int64>(consumed()));
        return false;
    }

    bool skip(size_t numBytes)
    {
        // Comparing sizes before moving keeps position from passing end, even for a huge numBytes.
        if (numBytes > bytesLeft())
            return fail("data ends early");
        position += numBytes;
        return true;
    }

    // A UTF-8 string up to and including its terminating zero.
    bool skipString(size_t& length)
    {
        const auto* terminator = static_cast<const juce::uint8*>(std::memchr(position, 0, bytesLeft()));
        if (terminator == nullptr)
            return fail("unterminated string");
        length = static_cast<size_t>(terminator - position);
        position = terminator + 1;
        return true;
    }

    // InputStream::readCompressedInt: a size byte (count of little-endian bytes, top bit for the sign).
    bool readCompressedInt(int& value)
    {
        if (! skip(1))
            return false;
        const auto sizeByte = position[-1];
        const auto numBytes = static_cast<size_t>(sizeByte & 0x7f);
        if (numBytes > 4)
            return fail("malformed number");
        if (! skip(numBytes))
            return false;
        juce::uint32 magnitude = 0;
        // position is already past the number, so the index runs from -numBytes to -1, lowest byte
        // first. The bytes 02 2C 01 give 0x2C + 0x01 * 256 = 300, and 82 2C 01 give -300; a lone
        // 00 is zero.
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<juce::uint32>(position[static_cast<std::ptrdiff_t>(i - numBytes)]) << (8 * i);
        const auto number = static_cast<int>(magnitude);
        value = (sizeByte & 0x80) != 0 ? -number : number;
        return true;
    }

    // A count of elements that follow, each taking at least minBytesEach.
    bool readCount(int& count, size_t minBytesEach, const char* what)
    {
        if (! readCompressedInt(count))
            return false;
        if (count < 0)
            return fail(juce::String("negative ") + what + " count");
        // Dividing avoids the overflow a multiplication could bring. With 10 bytes left and 3 per
        // property, 10 / 3 = 3 is the highest count accepted. An impossible count thus fails
        // before its loop starts.
        if (static_cast<size_t>(count) > bytesLeft() / minBytesEach)
            return fail(juce::String(what) + " count " + juce::String(count) + " exceeds the data left");
        return true;
    }

    bool walkValue(int depth)
    {
        if (depth > limits.maxDepth)
            return fail("nesting deeper than " + juce::String(limits.maxDepth));

        int numBytes = 0;
        if (! readCompressedInt(numBytes))
            return false;
        if (numBytes < 0)
            return fail("negative value size");
        if (numBytes == 0)
            return true; // void
        if (static_cast<size_t>(numBytes) > bytesLeft())
            return fail("value size " + juce::String(numBytes) + " exceeds the data left");

        const auto marker = *position++;
        switch (marker)
        {
            // Fixed-size values and arrays advance by their type, not by the declared numBytes, as
            // JUCE's own reader does.
            case varInt: return skip(4);
            case varInt64:
            case varDouble: return skip(8);
            case varBoolTrue:
            case varBoolFalse: return true;
            case varArray:
            {
                int numElements = 0;
                if (! readCount(numElements, minValueBytes, "array element"))
                    return false;
                for (int i = 0; i < numElements; ++i)
                    if (! walkValue(depth + 1))
                        return false;
                return true;
            }
            case varString:
            case varBinary:
            // The text abc has a declared size of 5: marker, three letters and terminator. The
            // marker is already consumed, so 4 bytes are skipped.
            default: return skip(static_cast<size_t>(numBytes) - 1); // JUCE skips what it does not know
        }
    }

    const juce::uint8* const start;
    const juce::uint8* position;
    const juce::uint8* const end;
    const SafeValueTreeReader::Limits& limits;
    juce::String error;
};

juce::ValueTree refuse(juce::String* error, const juce::String& reason)
{
    if (error != nullptr)
        *error = reason;
    return {};
}

// Reads at most the limit and one byte more, so that data of exactly the limit is accepted and more is not.
bool readBounded(juce::InputStream& input, juce::MemoryBlock& destination, size_t limit)
{
    // The cap keeps bounded + 1 within the signed 32-bit range. With a limit of 100, a longer
    // input yields 101 bytes and false.
    const auto bounded = static_cast<ssize_t>(juce::jmin<size_t>(limit, 0x7ffffffe));
    input.readIntoMemoryBlock(destination, bounded + 1);
    return destination.getSize() <= static_cast<size_t>(bounded);
}
} // namespace

juce::Result SafeValueTreeReader::validate(const void* data, size_t numBytes, const Limits& limits, size_t* treeLength)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail("no data");

    Walker walker(static_cast<const juce::uint8*>(data), numBytes, limits);
    if (! walker.walkTree(0, false))
        return juce::Result::fail("corrupt value tree: " + walker.getError());
    // Bytes after the tree are no error; the length tells the caller where the tree stops, and it
    // is written on success only.
    if (treeLength != nullptr)
        *treeLength = walker.consumed();
    return juce::Result::ok();
}

juce::ValueTree SafeValueTreeReader::readFromData(const void* data, size_t numBytes, juce::String* error,
                                                  const Limits& limits)
{
    size_t treeLength = 0;
    const auto check = validate(data, numBytes, limits, &treeLength);
    if (check.failed())
        return refuse(error, check.getErrorMessage());
    // Clearing the text lets a caller tell an empty tree, which also comes back invalid, from
    // refused data.
    if (error != nullptr)
        error->clear();
    return juce::ValueTree::readFromData(data, treeLength);
}

juce::ValueTree SafeValueTreeReader::readFromData(const juce::MemoryBlock& data, juce::String* error,
                                                  const Limits& limits)
{
    return readFromData(data.getData(), data.getSize(), error, limits);
}

juce::ValueTree SafeValueTreeReader::readFromStream(juce::InputStream& input, juce::String* error, const Limits& limits)
{
    const auto start = input.getPosition();
    juce::MemoryBlock rest;
    readBounded(input, rest, limits.maxStreamBytes); // a tree longer than the limit fails validation

    size_t treeLength = 0;
    const auto check = validate(rest.getData(), rest.getSize(), limits, &treeLength);
    if (check.failed())
        return refuse(error, check.getErrorMessage());
    // The read above may have taken bytes that belong to whatever follows, so the stream is moved
    // back to just behind the tree: a start of 50 and a tree of 120 bytes give 170. This needs a
    // stream that can seek. After a refusal the position is not restored.
    input.setPosition(start + static_cast<juce::int64>(treeLength));
    if (error != nullptr)
        error->clear();
    return juce::ValueTree::readFromData(rest.getData(), treeLength);
}

juce::ValueTree SafeValueTreeReader::readFromGZIPData(const void* data, size_t numBytes, juce::String* error,
                                                      const Limits& limits)
{
    if (data == nullptr || numBytes == 0)
        return refuse(error, "no data");

    // False means the bytes are used in place without a copy, so data must stay valid until
    // decompression is done.
    juce::MemoryInputStream compressed(data, numBytes, false);
    juce::GZIPDecompressorInputStream decompressor(compressed);
    juce::MemoryBlock plain;
    // The limit applies to the uncompressed size. Reading ends one byte past it, so a small input
    // that expands enormously is refused without being unpacked in full.
    if (! readBounded(decompressor, plain, limits.maxStreamBytes))
        return refuse(error, "uncompressed data exceeds "
                                 + juce::String(static_cast<juce::int64>(limits.maxStreamBytes)) + " bytes");
    return readFromData(plain, error, limits);
}
