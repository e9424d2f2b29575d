/*
 * Turns the colours of the linked parameters into System Exclusive messages for a Launchpad and
 * passes them to the audio thread through a collector. A refresh picks the layout by device type,
 * builds one message from a header and the pad colours, and gives it to queueSysEx, which stamps
 * and queues it. processMidiOutputs later drains the collector into the block's buffer. Nothing is
 * queued before linkMidiOut has stored a collector, and whole refreshes also need parameters, so
 * link those first if linking the output should paint at once.
 */
#include "turntable/midi/GenericMidiAdaptor.h"

#include "framework/params/MidiParam.h"

#include <vector>

namespace
{
// Novation's System Exclusive header and the message kinds used here.
constexpr juce::uint8 proFullRefresh[] = { 0x00, 0x20, 0x29, 0x02, 0x10, 0x0F };
constexpr juce::uint8 proMK3Refresh[] = { 0x00, 0x20, 0x29, 0x02, 0x0E, 0x03 };
constexpr juce::uint8 mk2SingleLed[] = { 0x00, 0x20, 0x29, 0x02, 0x18, 0x0B };
constexpr juce::uint8 proSingleLed[] = { 0x00, 0x20, 0x29, 0x02, 0x10, 0x0B };
constexpr juce::uint8 mk3RgbColourKind = 0x03;

// Launchpad colour components run from 0 to 63.
juce::uint8 component(float c) noexcept
{
    // The cast drops the fraction: 0.5 gives 31.5 and so 31. The limit keeps the byte below 128,
    // as System Exclusive data must be.
    return static_cast<juce::uint8>(static_cast<int>(juce::jlimit(0.0f, 1.0f, c) * 63.0f));
}

void appendRgb(std::vector<juce::uint8>& bytes, juce::Colour c)
{
    bytes.push_back(component(c.getFloatRed()));
    bytes.push_back(component(c.getFloatGreen()));
    bytes.push_back(component(c.getFloatBlue()));
}

template <size_t N>
std::vector<juce::uint8> startWith(const juce::uint8 (&header)[N])
{
    return std::vector<juce::uint8>(header, header + N);
}

bool has(const juce::String& name, const char* part) { return name.containsIgnoreCase(part); }
} // namespace

GenericMidiAdaptor::GenericMidiAdaptor() = default;

// The timer callback reads the members, so it is stopped before they go.
GenericMidiAdaptor::~GenericMidiAdaptor() { stopTimer(); }

GenericMidiAdaptor::DeviceType GenericMidiAdaptor::isValidDeviceType(const juce::String& name)
{
    // The first match wins, so a Pro port named Live or Midi Port is settled here before the later
    // tests see it. "Launchpad Pro MK3 MIDIOUT2" passes on to the next test and gives
    // launchpadProMK3.
    if (has(name, "Launchpad Pro") && (has(name, "Live") || has(name, "Midi Port")))
        return noPadOutput;
    if (has(name, "Launchpad") && has(name, "Pro") && (has(name, "standalone") || has(name, "MIDIOUT2")))
        return has(name, "MK3") ? launchpadProMK3 : launchpadPro;
    if (has(name, "Launchpad") && has(name, "MK2"))
        return launchpadMK2;
    if (has(name, "Launchpad") && has(name, "X"))
        return launchpadX;
    if (has(name, "Launchpad") && has(name, "mini"))
        return launchpadMini;
    return notAPadPort;
}

juce::Colour GenericMidiAdaptor::getPadColour(const MidiParam* p)
{
    if (p == nullptr || p->getParam() == nullptr)
        return juce::Colour(defaultPadColour);

    // Brightness is replaced, not scaled, so a dark parameter colour still shows fully bright
    // while on. The hue turn of 0.1 is 36 degrees and sets the on state further apart.
    const auto base = p->getParam()->getColor();
    return p->getValue() > 0.0f ? base.withBrightness(1.0f).withRotatedHue(onHueRotation)
                                : base.withBrightness(offBrightness);
}

juce::Colour GenericMidiAdaptor::colourOfPad(int index) const
{
    // Refreshes ask for a fixed number of pads, so an index past the last parameter is normal and
    // gives the default grey.
    return getPadColour(juce::isPositiveAndBelow(index, linkedParams.size()) ? linkedParams.getUnchecked(index)
                                                                             : nullptr);
}

void GenericMidiAdaptor::linkMidiOut(juce::MidiMessageCollector* collector)
{
    const auto rate = sharedData->getDeviceSampleRate();
    if (collector == nullptr || ! (rate > 0.0))
        return;

    // The rate is set before the pointer is published, so the audio thread cannot reach the
    // collector here without one. The collector is not owned and must outlive its use by this
    // object.
    collector->reset(rate);
    output.store(collector);
    if (! linkedParams.isEmpty())
        refreshFull();
}

void GenericMidiAdaptor::refreshFull() { refreshAll(true); }

void GenericMidiAdaptor::refreshPads() { refreshAll(false); }

// MK2 and X refreshes are left out: those models get no full refresh.
void GenericMidiAdaptor::refreshAll(bool fullGrid)
{
    if (output.load() == nullptr || linkedParams.isEmpty())
        return;

    switch (getDeviceType())
    {
        case launchpadPro: refreshPads_LaunchPad_PRO(fullGrid); break;
        case launchpadProMK3: refreshPads_LaunchPad_Pro_MK3(); break;
        case notAPadPort:
        case noPadOutput:
        case launchpadMK2:
        case launchpadX:
        case launchpadMini:
        default: break;
    }
}

void GenericMidiAdaptor::refreshPads_LaunchPad_PRO(bool fullGrid)
{
    auto bytes = startWith(proFullRefresh);
    // The colours follow without pad numbers, so their order alone decides which pad gets which: 6
    // + 1 + 100 * 3 = 307 bytes.
    bytes.push_back(fullGrid ? 0 : 1);
    for (int pad = 0; pad < proPadCount; ++pad)
        appendRgb(bytes, colourOfPad(pad));
    queueSysEx(bytes.data(), static_cast<int>(bytes.size()));
}

void GenericMidiAdaptor::refreshPads_LaunchPad_Pro_MK3()
{
    auto bytes = startWith(proMK3Refresh);
    // Here each pad names itself in five bytes, 6 + 99 * 5 = 501 in all. Numbers start at 1, so
    // the parameter at index 0 has no pad.
    for (int pad = 1; pad <= proMK3LastPad; ++pad)
    {
        bytes.push_back(mk3RgbColourKind);
        bytes.push_back(static_cast<juce::uint8>(pad));
        appendRgb(bytes, colourOfPad(pad));
    }
    queueSysEx(bytes.data(), static_cast<int>(bytes.size()));
}

void GenericMidiAdaptor::refreshPadColor(int index)
{
    // Beyond the 8 x 8 grid the LED number would leave the pad range.
    if (output.load() == nullptr || ! juce::isPositiveAndBelow(index, padGridSize * padGridSize))
        return;

    const auto type = getDeviceType();
    if (type != launchpadMK2 && type != launchpadPro)
        return;

    const int row = index / padGridSize;
    const int column = index % padGridSize;
    auto bytes = type == launchpadMK2 ? startWith(mk2SingleLed) : startWith(proSingleLed);
    // LED numbers grow by 1 to the right and fall by 10 per row down: index 0 gives 81, index 10
    // (row 1, column 2) gives 73, index 63 gives 18.
    bytes.push_back(static_cast<juce::uint8>(81 + column - 10 * row));
    appendRgb(bytes, juce::Colour(singlePadColour));
    queueSysEx(bytes.data(), static_cast<int>(bytes.size()));
}

void GenericMidiAdaptor::queueSysEx(const juce::uint8* bytes, int size)
{
    auto* collector = output.load();
    if (collector == nullptr)
        return;

    // Stamped now, so it is due in the next block. A fixed early stamp would work as well, but the collector
    // turns the stamp's distance from now into an int sample count, which overflows after hours of uptime.
    auto message = juce::MidiMessage::createSysExMessage(bytes, size);
    // The collector works in seconds, the counter in milliseconds.
    message.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector->addMessageToQueue(message);
}

void GenericMidiAdaptor::processMidiOutputs(juce::MidiBuffer& buffer, int numSamples)
{
    // This is also the initial type, so the block's MIDI passes through untouched until another
    // type is set. Every other type clears the buffer, even without a collector.
    if (getDeviceType() == noPadOutput)
        return;

    buffer.clear();
    if (auto* collector = output.load(); collector != nullptr && numSamples > 0)
        collector->removeNextBlockOfMessages(buffer, numSamples);
}
