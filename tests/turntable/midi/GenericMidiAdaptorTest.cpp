/*
 * Checks which device type a port name gives and which System Exclusive messages the adaptor then
 * produces for it. PadRig links three coloured parameters and a collector to an adaptor, and drain
 * pulls the waiting messages out through processMidiOutputs. Linking the output can already queue
 * a refresh, so tests that look at a later message drain once first. The sample rate lives in a
 * shared object and has to be set before the output is linked.
 */
#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "turntable/midi/GenericMidiAdaptor.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

// A pad adaptor linked to a collector at a known rate, with colourful parameters.
struct PadRig
{
    explicit PadRig(GenericMidiAdaptor::DeviceType type, int numParams = 3)
        : previousRate(shared->getDeviceSampleRate())
    {
        // Must come before linkMidiOut, because at a rate of 0 the adaptor does not keep the
        // collector.
        shared->setDeviceSampleRate(48000.0);
        const juce::uint32 colours[] = { 0xffff0000, 0xff00ff00, 0xff0000ff };
        for (int i = 0; i < numParams; ++i)
        {
            auto* p = params.add(new MidiParam("Pad " + juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f)));
            // Parameter 0 is red, 1 green and 2 blue; a fourth would be red again.
            p->getParam()->setColor(juce::Colour(colours[i % 3]), true);
        }
        adaptor.setDeviceType(type);
        adaptor.linkParams(juce::Array<MidiParam*>(params.getRawDataPointer(), params.size()));
        // Linked last, because for some types this already paints the pads, which needs the type
        // and the parameters in place.
        adaptor.linkMidiOut(&collector);
    }

    ~PadRig() { shared->setDeviceSampleRate(previousRate); }

    // The System Exclusive payloads (without F0 and F7) waiting in the collector.
    std::vector<Bytes> drain()
    {
        juce::MidiBuffer out;
        adaptor.processMidiOutputs(out, 512);
        std::vector<Bytes> sysex;
        for (const auto event : out)
        {
            const auto m = event.getMessage();
            // Other kinds of event are skipped, so an empty result means no System Exclusive
            // message rather than an empty block.
            if (m.isSysEx())
                sysex.emplace_back(m.getSysExData(), m.getSysExData() + m.getSysExDataSize());
        }
        return sysex;
    }

    // The order of these members matters. shared is built before previousRate, which is read from
    // it, and adaptor is destroyed first, while the collector and the parameters it was linked to
    // still exist.
    juce::SharedResourcePointer<MySharedData> shared;
    const double previousRate;
    juce::OwnedArray<MidiParam> params;
    juce::MidiMessageCollector collector;
    GenericMidiAdaptor adaptor;
};

// Reads three colour bytes back as a colour, taking 63 as full level, so a byte of 31 becomes
// about 0.49. Nothing checks the index: at + 2 must lie inside the message.
juce::Colour colourOf(const Bytes& b, size_t at)
{
    const auto c = [&](size_t k) { return static_cast<float>(b[at + k]) / 63.0f; };
    return juce::Colour::fromFloatRGBA(c(0), c(1), c(2), 1.0f);
}
} // namespace

TEST(GenericMidiAdaptor, PortNamesTellTheLaunchpadModel)
{
    // The model alone does not decide the type. The Live and MIDI ports of a Launchpad Pro are
    // recognised but get no pad output, while the bare model name without a port is not taken as a
    // pad port at all.
    const std::pair<const char*, GenericMidiAdaptor::DeviceType> cases[] = {
        { "Launchpad Pro MK3 LPProMK3 standalone", GenericMidiAdaptor::launchpadProMK3 },
        { "Launchpad Pro Standalone Port", GenericMidiAdaptor::launchpadPro },
        { "Launchpad Pro MIDIOUT2", GenericMidiAdaptor::launchpadPro },
        { "Launchpad Pro Live Port", GenericMidiAdaptor::noPadOutput },
        { "Launchpad Pro MIDI Port", GenericMidiAdaptor::noPadOutput },
        { "Launchpad MK2", GenericMidiAdaptor::launchpadMK2 },
        { "Launchpad X LPX MIDI", GenericMidiAdaptor::launchpadX },
        { "LAUNCHPAD MINI", GenericMidiAdaptor::launchpadMini },
        { "launchpad Mini", GenericMidiAdaptor::launchpadMini },
        { "Launchpad Pro", GenericMidiAdaptor::notAPadPort },
        { "DJ Controller", GenericMidiAdaptor::notAPadPort },
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(GenericMidiAdaptor::isValidDeviceType(name), type) << name;
}

TEST(GenericMidiAdaptor, LaunchpadProRefreshColoursAllHundredPads)
{
    PadRig rig(GenericMidiAdaptor::launchpadPro);
    auto sent = rig.drain();
    ASSERT_EQ(sent.size(), 1u) << "linking the output paints the pads";

    rig.adaptor.refreshPads();
    const auto more = rig.drain();
    ASSERT_EQ(more.size(), 1u);
    sent.push_back(more[0]);

    for (size_t k = 0; k < 2; ++k)
    {
        const auto& b = sent[k];
        // 7 header bytes and 3 colour bytes for each of 100 pads make 307. Pad p starts at 7 + 3p,
        // so pad 3, the first one past parameters 0 to 2, takes bytes 16 to 18.
        ASSERT_EQ(b.size(), 307u);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 7),
                  (Bytes { 0x00, 0x20, 0x29, 0x02, 0x10, 0x0f, static_cast<juce::uint8>(k) }))
            << "full grid only on the first";
        EXPECT_EQ(Bytes(b.begin() + 7 + 3 * 3, b.begin() + 7 + 3 * 4), (Bytes { 31, 31, 31 }))
            << "pad 3 has no parameter";
    }
}

TEST(GenericMidiAdaptor, LaunchpadProMK3RefreshNumbersPadsOneTo99AndGreysThoseWithoutAParameter)
{
    PadRig rig(GenericMidiAdaptor::launchpadProMK3);
    const auto sent = rig.drain();
    ASSERT_EQ(sent.size(), 1u);
    const auto& b = sent[0];
    // 6 header bytes and 5 bytes for each of 99 pads make 501. An entry is 0x03, the pad number
    // and three colour bytes, so pad 1 starts at byte 6 and pad 99 at byte 496.
    ASSERT_EQ(b.size(), 501u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes { 0x00, 0x20, 0x29, 0x02, 0x0e, 0x03 }));

    for (int pad = 1; pad <= 99; ++pad)
    {
        const auto at = static_cast<size_t>(6 + 5 * (pad - 1));
        EXPECT_EQ(b[at], 0x03);
        EXPECT_EQ(b[at + 1], pad);
        const Bytes colour(b.begin() + static_cast<long>(at) + 2, b.begin() + static_cast<long>(at) + 5);
        // Pad n shows parameter n here, so of parameters 0 to 2 just 1 and 2 appear, on pads 1 and
        // 2.
        if (pad >= 3)
        {
            EXPECT_EQ(colour, (Bytes { 31, 31, 31 })) << pad;
        }
    }
}

TEST(GenericMidiAdaptor, PadsAreDimWhileOffAndBrightWithTurnedHueWhileOn)
{
    PadRig rig(GenericMidiAdaptor::launchpadProMK3);
    rig.drain();
    rig.params[1]->setParamValue(0.0f);
    // A value as small as 0.01 already counts as on.
    rig.params[2]->setParamValue(0.01f);
    rig.adaptor.refreshPads();
    const auto b = rig.drain().at(0);

    const auto off = colourOf(b, 6 + 5 * 0 + 2); // pad 1: green, off
    // 0.3 of 63 is 18.9, which no whole byte can hold, so the tolerance allows one and a half
    // colour steps.
    EXPECT_NEAR(off.getBrightness(), 0.3f, 1.5f / 63.0f);
    EXPECT_NEAR(off.getHue(), juce::Colour(0xff00ff00).getHue(), 0.01f);

    const auto on = colourOf(b, 6 + 5 * 1 + 2); // pad 2: blue, on
    EXPECT_FLOAT_EQ(on.getBrightness(), 1.0f);
    // Blue has a hue of 2/3, so the turned hue should be close to 0.767.
    EXPECT_NEAR(on.getHue(), juce::Colour(0xff0000ff).getHue() + 0.1f, 0.02f);
}

TEST(GenericMidiAdaptor, OnePadLightsGreenOnMK2AndProOnly)
{
    const std::pair<GenericMidiAdaptor::DeviceType, juce::uint8> withLed[] = {
        { GenericMidiAdaptor::launchpadPro, 0x10 },
        { GenericMidiAdaptor::launchpadMK2, 0x18 },
    };
    for (const auto& [type, kind] : withLed)
    {
        PadRig rig(type);
        rig.drain();
        rig.adaptor.refreshPadColor(9);
        rig.adaptor.refreshPadColor(64); // past the grid
        // Two calls give one message: index 9 goes out as pad byte 72, and index 64 adds nothing
        // because the grid ends at 63.
        EXPECT_EQ(rig.drain(), (std::vector<Bytes> { { 0x00, 0x20, 0x29, 0x02, kind, 0x0b, 72, 0, 31, 0 } }));
    }

    for (auto type :
         { GenericMidiAdaptor::launchpadX, GenericMidiAdaptor::launchpadProMK3, GenericMidiAdaptor::launchpadMini })
    {
        PadRig rig(type);
        // The Pro MK3 has queued a full refresh on linking, which would otherwise be mistaken for
        // an answer to refreshPadColor.
        rig.drain();
        rig.adaptor.refreshPadColor(9);
        EXPECT_TRUE(rig.drain().empty()) << type;
    }
}

TEST(GenericMidiAdaptor, MK2AndXRefreshesSendNothing)
{
    for (auto type : { GenericMidiAdaptor::launchpadMK2, GenericMidiAdaptor::launchpadX })
    {
        PadRig rig(type);
        rig.adaptor.refreshFull();
        rig.adaptor.refreshPads();
        // Nothing was drained before this, so it also shows that linking the output queued no
        // message for these types.
        EXPECT_TRUE(rig.drain().empty()) << type;
    }
}

TEST(GenericMidiAdaptor, NoCollectorIsKeptBeforeTheSampleRateIsKnown)
{
    juce::SharedResourcePointer<MySharedData> shared;
    const auto rate = shared->getDeviceSampleRate();
    // A juce::MidiMessageCollector has to be reset with a sample rate before use, and there is
    // none to give it here.
    shared->setDeviceSampleRate(0.0);

    juce::MidiMessageCollector collector;
    GenericMidiAdaptor adaptor;
    adaptor.setDeviceType(GenericMidiAdaptor::launchpadPro);
    adaptor.linkMidiOut(&collector);
    // Just the linkMidiOut call needs the rate of 0; the shared value is put back straight after
    // it.
    shared->setDeviceSampleRate(rate);

    MidiParam p("Pad", juce::NormalisableRange<float>(0.0f, 1.0f));
    adaptor.linkParams({ &p });
    adaptor.refreshFull();
    adaptor.refreshPadColor(0);

    juce::MidiBuffer out;
    // The note shows that the block is still emptied without a collector, unlike with noPadOutput,
    // where it is left alone.
    out.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    adaptor.processMidiOutputs(out, 64);
    EXPECT_TRUE(out.isEmpty()) << "the pad output has nothing to send";
}

TEST(GenericMidiAdaptor, OutputsReplaceTheBlockUnlessThereIsNoPadOutput)
{
    PadRig rig(GenericMidiAdaptor::noPadOutput);
    juce::MidiBuffer out;
    out.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 3);
    rig.adaptor.processMidiOutputs(out, 64);
    EXPECT_EQ(out.getNumEvents(), 1) << "left alone";

    // The collector was linked while the type was noPadOutput, and it is still used once the type
    // changes.
    rig.adaptor.setDeviceType(GenericMidiAdaptor::launchpadPro);
    rig.adaptor.refreshFull();
    rig.adaptor.processMidiOutputs(out, 64);
    // out still held the note, so a count of 1 means it was replaced and not added to.
    ASSERT_EQ(out.getNumEvents(), 1);
    EXPECT_TRUE((*out.begin()).getMessage().isSysEx()) << "replaced by the collector's block";
}
