/*
 * Registers how a VantorelProcessor gets its native screen and its complete editor. The editor
 * maker updates the style sheet before it creates any component, then wraps the native screen in
 * an AP_Editor and moves the screen's toolbar items into that editor's layout.
 */
#include "ui/editor/VantorelProcessorEditor.h"

#include "framework/plugin/PluginViews.h"
#include "turntable/VantorelProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/turntable/VantorelEditor.h"

namespace VantorelProcessorEditor
{
void installMakers()
{
    using Of = VantorelProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new VantorelEditor(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        p.getSharedData().refreshStyleSheet();
        if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
            sheet->buildColors(juce::Colours::seagreen.withBrightness(0.12f));
        auto* content = p.createNativeUI();
        auto* editor = new AP_Editor(content, &p);
        // A native UI of another type has no toolbar items to move, so the editor is returned as
        // it is.
        auto* screen = dynamic_cast<VantorelEditor*>(content);
        if (screen == nullptr)
            return editor;

        // The deck's mode controls belong to the screen but stand in the toolbar row, each as it is shown.
        auto& frame = editor->layout;
        for (auto* item : screen->getToolbarItems())
        {
            frame.extraItems.add(item);
            // Adds the item without making it visible, so its own visibility setting is kept.
            frame.addChildComponent(item);
            frame.resized();
        }
        return editor;
    });
}
} // namespace VantorelProcessorEditor
