#include "modulation/sources/ModFactory.h"

#include "modulation/sources/AudioMod.h"
#include "modulation/sources/CurveMod.h"
#include "modulation/sources/EnvFollMod.h"
#include "modulation/sources/MetaMod.h"
#include "modulation/sources/MidiMod.h"
#include "modulation/sources/WaveGenMod.h"

#include <array>

namespace
{
constexpr int numKinds = AutoMod::AUDIO + 1;

std::array<ModFactory::Creator, numKinds>& creators()
{
    static std::array<ModFactory::Creator, numKinds> table {};
    return table;
}

AutoMod* createBuiltIn(AutoMod::MOD_TYPE kind)
{
    // The kinds' classes join this switch as they are built.
    switch (kind)
    {
        case AutoMod::LFO: return new WaveGenMod();
        case AutoMod::ENV_FOLLOWER: return new EnvFollMod();
        case AutoMod::META: return new MetaMod();
        case AutoMod::CURVE: return new CurveMod();
        case AutoMod::MIDI: return new MidiMod();
        case AutoMod::AUDIO: return new AudioMod();
        default: break;
    }
    auto* source = new AutoMod();
    source->setType(kind);
    return source;
}
} // namespace

AutoMod::Ptr ModFactory::create(int kind)
{
    if (! juce::isPositiveAndBelow(kind, numKinds))
        return nullptr;

    if (auto creator = creators()[static_cast<size_t>(kind)])
        return AutoMod::Ptr(creator());
    return AutoMod::Ptr(createBuiltIn(static_cast<AutoMod::MOD_TYPE>(kind)));
}

void ModFactory::setCreator(AutoMod::MOD_TYPE kind, Creator creator)
{
    if (juce::isPositiveAndBelow(static_cast<int>(kind), numKinds))
        creators()[static_cast<size_t>(kind)] = creator;
}
