/*
 * Runs the whole plug-in under heavy jog traffic in three platter modes and counts heap
 * allocations inside processBlock. One processor serves all the modes, so buffers grown in one are
 * still there for the next. Each mode gets 24 blocks, then its allocation total and the deck's
 * speed array are checked.
 */
#include "support/AllocationCounter.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include <gtest/gtest.h>

#include <cmath>

// Factory function of the JUCE plug-in, declared here by hand so the test can create the processor
// as a host does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
void mapTo(MidiParam& p, const juce::MidiMessage& m)
{
    MidiMessageParsed parsed(m, juce::String());
    p.mapMidiCommand(parsed);
}
} // namespace

TEST(PlatterRealTime, DenseJogTrafficAllocatesNothingPerBlockInEveryMode)
{
    // The plug-in doubles 1024 host samples at 44.1 kHz to 2048 for the deck: a jog message every 32 of them.
    TemporaryMakerFolders folders;
    constexpr double rate = 44100.0;
    constexpr int block = 1024;
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    auto& processor = dynamic_cast<VantorelProcessor&>(*plugin);
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
    auto* deck = processor.getDeck();
    ASSERT_NE(deck, nullptr);
    auto& adaptor = deck->getMidiAdaptor();
    adaptor.useControl = true;
    mapTo(deck->param(Turntable::touchParam), juce::MidiMessage::noteOn(1, 60, 1.0f));
    mapTo(deck->param(Turntable::tickForwardParam), juce::MidiMessage::controllerEvent(1, 16, 1));
    // Value 1 is a tick forward and 127 a tick back on the same controller, so the value decides
    // the direction.
    mapTo(deck->param(Turntable::tickBackParam), juce::MidiMessage::controllerEvent(1, 16, 127));

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.ensureSize(16384);
    for (const int mode : { TurntableMidiAdaptor::genericVelocity, TurntableMidiAdaptor::genericPosition,
                            TurntableMidiAdaptor::herculesT7 })
    {
        SCOPED_TRACE(mode);
        adaptor.platterMode = mode;
        size_t allocations = 0;
        int counter = 0;
        for (int b = 0; b < 24; ++b)
        {
            buffer.clear();
            midi.clear();
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            for (int t = 0; t < block; t += 16)
            {
                ++counter;
                if (mode == TurntableMidiAdaptor::herculesT7)
                {
                    midi.addEvent(juce::MidiMessage::controllerEvent(3, 9, counter % 128), t);
                    midi.addEvent(juce::MidiMessage::pitchWheel(3, (counter * 2109) % 16383), t);
                }
                else if (mode == TurntableMidiAdaptor::genericPosition)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(counter % 128)), t);
                else
                    midi.addEvent(juce::MidiMessage::controllerEvent(1, 16, (b / 8) % 2 == 0 ? 1 + counter % 3 : 126),
                                  t);
            }
            // Opened once the MIDI buffer is filled, so adding the test's events is not counted.
            AllocationCounter::Scope scope;
            processor.processBlock(buffer, midi);
            const auto counted = scope.count();
            // Blocks 0 to 3 may still allocate while buffers reach their size; the other 20 have
            // to add nothing.
            if (b > 3)
                allocations += counted;
        }
        EXPECT_EQ(allocations, 0u);
        for (const float v : adaptor.getFreqArray())
            ASSERT_TRUE(std::isfinite(v));
        // One speed per deck sample: 2 x 1024 = 2048.
        EXPECT_EQ(adaptor.getFreqArray().size(), 2 * block);
    }
}
