#include "ui/editor/InternalPluginEditor.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/plugin/PluginViews.h"
#include "ui/editor/AP_Editor.h"

namespace InternalPluginEditor
{
void installMakers()
{
    using Of = InternalPlugin;
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        // An object without a screen of its own leaves its window to the generic editor.
        auto* content = p.createNativeUI();
        if (content == nullptr)
            return nullptr;
        return new AP_Editor(content, &p);
    });
}
} // namespace InternalPluginEditor
