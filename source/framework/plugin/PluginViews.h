#pragma once

#include "framework/util/ViewMakers.h"

namespace juce
{
class AudioProcessorEditor;
class Component;
} // namespace juce

// The views ui/ makes for each kind of plug-in object, each a table of ViewMakers: the object's own
// screen (createNativeUI), the editor window around it (createEditor) and the debug view.
namespace PluginViews
{
struct NativeUI
{
    using Signature = juce::Component*();
};

struct Editor
{
    using Signature = juce::AudioProcessorEditor*();
};

struct DebugView
{
    using Signature = juce::Component*();
};
} // namespace PluginViews
