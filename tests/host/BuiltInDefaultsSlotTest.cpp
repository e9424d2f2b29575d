// Every built-in effect the factory makes, fresh in slot 0 of the product's master chain: each parameter holds
// the value and reports the default its effect gives it, and a -12 dBFS tone that sampler 0 plays through the
// restored bundle comes out at the level those settings imply, against the same state with the slot empty.
#include "host/BuiltInDefaults.h"
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float toneAmplitude = 0.25f; // -12 dBFS

juce::File toneFile(double hz)
{
    return Vst3SlotRun::clipFile("defaults-tone-" + juce::String(hz) + ".wav", rate, 30.0,
                                 [=](juce::AudioBuffer<float>& b) { Signals::sine(b, hz, rate, toneAmplitude); });
}

// The tolerance of a plain value: a thousandth of a dB or a unit, or one step of the parameter's interval.
float plainTolerance(const juce::NormalisableRange<float>& r)
{
    return juce::jmax(1.0e-3f, 1.0e-5f * std::abs(r.end - r.start), 0.5f * r.interval);
}

void expectParameter(MidiParam& p, int index, const BuiltInDefaults::Param& expected)
{
    SCOPED_TRACE("parameter " + juce::String(index) + " \"" + p.getName(100) + "\"");
    const auto& range = p.getNormalisableRange();
    const auto& current = p.getCurrentRange();
    const float plain = p.getParamValue();
    EXPECT_TRUE(std::isfinite(plain));
    EXPECT_GE(plain, juce::jmin(current.start, current.end)) << "inside its range";
    EXPECT_LE(plain, juce::jmax(current.start, current.end)) << "inside its range";

    using Number = BuiltInDefaults::Number;
    const auto check = [&](const Number& n, float position, const char* what) {
        if (! n.isStated())
            return;
        if (n.normalised)
            EXPECT_NEAR(position, n.x, 1.0e-4f) << what << " (host position)";
        else
            EXPECT_NEAR(range.convertFrom0to1(position), n.x, plainTolerance(range)) << what;
    };
    check(expected.value, p.getValue(), "value");
    check(expected.defaultValue, p.getDefaultValue(), "default");
}

int blocksFor(double seconds) { return (int) std::ceil(seconds * rate / blockSize); }

// The mean power in dB of what a bundle restored from the state puts out while sampler 0 plays, over four
// seconds (whole cycles of the slowest modulation a default sets) once the chain has loaded and faded in.
double bundleLevelDb(const juce::MemoryBlock& state, bool maySilence)
{
    juce::String error;
    auto instance = Vst3SlotRun::restore(state, rate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return 0.0;
    }
    ProcessorFixture fixture(*instance);
    EXPECT_TRUE(fixture.prepare(rate, blockSize));
    fixture.getPlayHead().bpm = 120.0;
    // An effect whose defaults silence the tone never lets the player be heard.
    const bool heard = Vst3SlotRun::startPlayer(fixture, *instance);
    EXPECT_TRUE(heard || maySilence) << "sampler 0 never played through the slot";
    Vst3SlotRun::run(fixture, blocksFor(1.5), {});
    return Meters::meanPowerDb(Vst3SlotRun::run(fixture, blocksFor(4.0), {}));
}

// What the chain does to each tone with slot 0 empty, measured once per tone.
double referenceLevelDb(double hz)
{
    static std::map<double, double> levels;
    if (const auto found = levels.find(hz); found != levels.end())
        return found->second;
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(0, {}, toneFile(hz), error);
    EXPECT_GT(state.getSize(), 0u) << error;
    return levels[hz] = bundleLevelDb(state, false);
}
} // namespace

class BuiltInDefaultsInSlot : public ::testing::TestWithParam<BuiltInDefaults::Effect>
{};

TEST_P(BuiltInDefaultsInSlot, HoldsItsDefaultsAndPassesAToneAtTheLevelTheyImply)
{
    const auto& expected = GetParam();
    int checked = 0;
    const auto inspect = [&](InternalPlugin& effect) {
        ++checked;
        EXPECT_EQ(effect.getName(), juce::String(expected.name));
        ASSERT_EQ(effect.getNumParams(), (int) expected.params.size()) << "every parameter has a row";
        for (int i = 0; i < effect.getNumParams(); ++i)
            expectParameter(*effect.getMidiParam(i), i, expected.params[(size_t) i]);
    };

    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(expected.type, inspect, toneFile(expected.toneHz), error);
    ASSERT_GT(state.getSize(), 0u) << error;
    ASSERT_EQ(checked, 1) << "the slot held the effect";

    const double reference = referenceLevelDb(expected.toneHz);
    EXPECT_NEAR(reference, 20.0 * std::log10((double) toneAmplitude) - 3.01, 0.5) << "the empty chain passes the tone";
    const double change = bundleLevelDb(state, expected.level.silent) - reference;
    if (expected.level.silent)
        EXPECT_LT(change, expected.level.db) << "the defaults silence the tone";
    else
        EXPECT_NEAR(change, expected.level.db, expected.level.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P(EveryType, BuiltInDefaultsInSlot, ::testing::ValuesIn(BuiltInDefaults::table()),
                         [](const ::testing::TestParamInfo<BuiltInDefaults::Effect>& row) {
                             return juce::String(row.param.name).removeCharacters(" -").toStdString();
                         });

TEST(BuiltInDefaults, TheTableCoversEveryTypeTheFactoryMakes)
{
    std::vector<int> listed;
    for (const auto& e : BuiltInDefaults::table())
        listed.push_back(e.type);
    std::vector<int> made;
    for (int type = 0; type < 100; ++type)
        if (InternalPlugin::isBuiltInType(type))
            made.push_back(type);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, made);
    EXPECT_EQ(made.size(), 27u);
}
