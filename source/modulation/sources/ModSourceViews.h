#pragma once

#include "framework/util/ViewMakers.h"

namespace juce
{
class Component;
}

// The view ui/ makes for each kind of modulation source: its panel in a strip (getEditor), a table of
// ViewMakers, so the sources reach their views without including or linking them.
namespace ModSourceViews
{
struct Editor
{
    using Signature = juce::Component*();
};
} // namespace ModSourceViews
