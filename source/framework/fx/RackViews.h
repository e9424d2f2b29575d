#pragma once

#include "framework/util/ViewMakers.h"

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

// The views ui/ makes for a kind of effects chain, each a table of ViewMakers: one of the control panels
// the chain names (createCustomControl) and its rack rows (buildUIArray), both owned by the caller.
namespace RackViews
{
struct Panel
{
    using Signature = juce::Component*(int);
};

struct Rows
{
    using Signature = juce::Array<juce::Component*>();
};
} // namespace RackViews
