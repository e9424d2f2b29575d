/*
 * Turns a kind number into a new source. The create function asks a table of installed creators
 * first, one slot per kind, and falls back to a base AutoMod tagged with the kind.
 */
#include "modulation/sources/ModFactory.h"

#include <array>

namespace
{
constexpr int numKinds = AutoMod::AUDIO + 1;

std::array<ModFactory::Creator, numKinds>& creators()
{
    // Built on first use, so a caller running during static initialisation still finds it ready,
    // with every slot null.
    static std::array<ModFactory::Creator, numKinds> table {};
    return table;
}

AutoMod* createBuiltIn(AutoMod::MOD_TYPE kind)
{
    // The kinds' classes join this switch as they are built.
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
