/*
 * Prepares the shared look-and-feel and the panel's size first and only then builds the AP_Editor,
 * so the window is made around a panel that is already set up.
 */
#include "ui/effects/EffectEditorWindow.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/editor/AP_Editor.h"
#include "ui/toolkit/StyleSheet.h"

namespace EffectEditorWindow
{
juce::Colour towardViolet(juce::Colour base)
{
    return base.interpolatedWith(juce::Colours::violet, 0.8f).withBrightness(0.1f);
}

juce::AudioProcessorEditor* open(InternalPlugin& effect, juce::Colour palette, juce::Component* panel,
                                 juce::Point<int> panelSize)
{
    if (panel == nullptr)
        return nullptr;
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        sheet->buildColors(palette);
    // The default size is 0 x 0, which leaves the panel as its constructor sized it; a single zero
    // side, as in 300 x 0, is ignored as well.
    if (panelSize.x > 0 && panelSize.y > 0)
        panel->setSize(panelSize.x, panelSize.y);
    return new AP_Editor(panel, &effect);
}
} // namespace EffectEditorWindow
