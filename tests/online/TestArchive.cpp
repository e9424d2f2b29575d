/*
 * Turns a list of entries into the bytes of a zip archive, without checking whether the headers
 * agree with the data. Each entry is written in one pass to two streams: its header and data go to
 * the archive, its directory record to a second buffer. That buffer is appended after the last
 * entry, followed by the end record with its size and position. The records hold offsets into the
 * archive, so nothing may be put in front of the first entry.
 */
#include "online/TestArchive.h"

namespace
{
// Zip data is a raw deflate stream without the zlib header, hence the raw window bits. The inner
// scope destroys the compressor, which writes out its last block, before the result is read.
juce::MemoryBlock deflate(const juce::String& text)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipper(out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        zipper.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    return out.getMemoryBlock();
}

void writeShort(juce::MemoryOutputStream& out, int value) { out.writeShort(static_cast<short>(value)); }
// Keeps the low 32 bits, so values above the signed range, such as the file modes below, are
// written unchanged.
void writeInt(juce::MemoryOutputStream& out, juce::int64 value)
{
    out.writeInt(static_cast<int>(static_cast<juce::uint32>(value)));
}
} // namespace

juce::MemoryBlock TestArchive::build() const
{
    juce::MemoryOutputStream out, central;
    for (const auto& e : entries)
    {
        const auto data = e.deflated ? deflate(e.data)
                                     : juce::MemoryBlock(e.data.toRawUTF8(), e.data.getNumBytesAsUTF8());
        // Any negative value means the real length, while 0 is kept and declares an empty file.
        const auto declared = e.declaredSize >= 0 ? e.declaredSize
                                                  : static_cast<juce::int64>(e.data.getNumBytesAsUTF8());
        // Taken before the header is written, as the directory record has to point to its start.
        const auto offset = out.getPosition();
        const auto nameLength = static_cast<int>(e.name.getNumBytesAsUTF8());
        const int method = e.deflated ? 8 : 0;

        writeInt(out, 0x04034b50);
        writeShort(out, 20);
        writeShort(out, 0);
        writeShort(out, method);
        writeShort(out, 0);
        writeShort(out, 0x21);
        writeInt(out, 0); // the reader does not check the CRC
        // The stored size is the true one even when the declared size is not, so a reader can
        // still find the end of the data.
        writeInt(out, static_cast<juce::int64>(data.getSize()));
        writeInt(out, declared);
        writeShort(out, nameLength);
        writeShort(out, 0);
        out.write(e.name.toRawUTF8(), static_cast<size_t>(nameLength));
        out.write(data.getData(), data.getSize());

        writeInt(central, 0x02014b50);
        writeShort(central, 0x031e); // made on Unix: the external attributes hold the file mode
        writeShort(central, 20);
        writeShort(central, 0);
        writeShort(central, method);
        writeShort(central, 0);
        writeShort(central, 0x21);
        writeInt(central, 0);
        writeInt(central, static_cast<juce::int64>(data.getSize()));
        writeInt(central, declared);
        writeShort(central, nameLength);
        writeShort(central, 0);
        writeShort(central, 0);
        writeShort(central, 0);
        writeShort(central, 0);
        // The mode sits in the upper 16 bits: 0xA1ED is octal 120755, a symbolic link, and 0x81A4
        // is octal 100644, a regular file.
        writeInt(central, e.symbolicLink ? 0xA1ED0000 : 0x81A40000);
        writeInt(central, offset);
        central.write(e.name.toRawUTF8(), static_cast<size_t>(nameLength));
    }

    const auto centralOffset = out.getPosition();
    out.write(central.getData(), central.getDataSize());
    writeInt(out, 0x06054b50);
    writeShort(out, 0);
    writeShort(out, 0);
    // The count appears twice because the format asks for the entries on this disk and those in
    // total.
    writeShort(out, static_cast<int>(entries.size()));
    writeShort(out, static_cast<int>(entries.size()));
    writeInt(out, static_cast<juce::int64>(central.getDataSize()));
    writeInt(out, centralOffset);
    writeShort(out, 0);
    return out.getMemoryBlock();
}
