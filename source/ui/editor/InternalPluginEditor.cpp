// Every plug-in object's editor factory, defined beside the views so that the engine never includes them.
#include "framework/plugin/InternalPlugin.h"
#include "ui/editor/AP_Editor.h"

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    // An object without a screen of its own leaves its window to the generic editor.
    auto* content = createNativeUI();
    if (content == nullptr)
        return nullptr;
    return new AP_Editor(content, this);
}
