#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A large sign-in choice: a caption on the left and the logo on the right over a soft top-lit fill. The
// component property "alwaysOn" draws it in its on colour, "square" (true) gives square corners.
class LoginImageButton : public juce::ImageButton
{
public:
    explicit LoginImageButton(juce::String caption);

    // The logo as normal image at opacity 0.6 and, brightened to full opacity, under the mouse and pressed.
    void setLogo(const juce::Image& logo);
    const juce::String& getCaption() const noexcept { return caption; }

    static constexpr float maxFillAlpha = 0.45f;

    void paint(juce::Graphics& g) override;

private:
    void paintBackground(juce::Graphics& g);

    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoginImageButton)
};
