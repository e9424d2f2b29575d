#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A resizable frame around one component: a shaded rounded panel in the palette's colours with the
// content inset by a margin and a corner resizer. The caller keeps ownership of the content.
class PluginContainer : public juce::Component
{
public:
    static constexpr int margin = 10;
    static constexpr int resizerSize = 20;

    explicit PluginContainer(juce::Component* content);

    void paint(juce::Graphics& g) override;
    void resized() override;

    const juce::ComponentBoundsConstrainer& getConstrainer() const noexcept { return constrainer; }

private:
    juce::Component* content;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };

    JUCE_DECLARE_NON_COPYABLE(PluginContainer)
};
