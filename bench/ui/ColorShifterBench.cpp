/*
 * Times a colour change together with the repaint that shows it. Both benchmarks put the same
 * panel in a window that is never opened on the desktop, then in each iteration change the colours
 * and draw the panel into an image. Setup stays outside the timed loop.
 */
#include "ui/editor/ColorShifter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// One step of the colour shifter's hue slider as a drag makes it: the palette rebuilt, the look-and-feel
// change sent through the window and a panel of 100 toolkit controls repainted, beside JUCE's own scheme
// change on a V4 look-and-feel with the same change and repaint. A drag stays smooth under 16 ms a step.
namespace
{
struct PanelOfControls : juce::Component
{
    PanelOfControls()
    {
        for (int i = 0; i < 100; ++i)
        {
            std::unique_ptr<juce::Component> control;
            switch (i % 4)
            {
                case 0:
                    control = std::make_unique<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag,
                                                             juce::Slider::NoTextBox);
                    break;
                case 1:
                    control = std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
                    break;
                case 2: control = std::make_unique<juce::TextButton>("Button"); break;
                default: control = std::make_unique<juce::Label>("label", "Label"); break;
            }
            // Cells of 60 by 40 pixels, ten to a row: i = 37 lands in column 7, row 3, at (420,
            // 120). The last control ends at (596, 396), inside the 600 by 400 panel.
            control->setBounds((i % 10) * 60, (i / 10) * 40, 56, 36);
            addAndMakeVisible(*control);
            // A parent component does not own its children, so this vector keeps the controls
            // alive.
            controls.push_back(std::move(control));
        }
        setSize(600, 400);
    }
    void paint(juce::Graphics& g) override { g.fillAll(findColour(juce::ResizableWindow::backgroundColourId)); }
    std::vector<std::unique_ptr<juce::Component>> controls;
};

void repaintInto(juce::Component& c, juce::Image& image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}
} // namespace

static void BM_ColorShifter_StepWithRepaintOf100Controls(benchmark::State& state)
{
    StyleSheet::installAsDefault();
    juce::Component window;
    window.setSize(750, 400);
    PanelOfControls panel;
    window.addAndMakeVisible(panel);
    auto* shifter = new ColorShifter(juce::Colour::fromHSV(0.1f, 0.5f, 0.3f, 1.0f));
    shifter->setBounds(600, 0, 150, 150);
    window.addAndMakeVisible(shifter);
    juce::Image image(juce::Image::ARGB, 600, 400, true);
    double hue = 0.0;
    for (auto _ : state)
    {
        // The hue wraps to stay below 1: after 76 steps it is 0.988, and the next sum, 1.001,
        // becomes 0.001.
        hue = std::fmod(hue + 0.013, 1.0);
        // Synchronous notification runs the slider's listeners before setValue returns, so their
        // work falls inside the timed step.
        shifter->getHueSlider().setValue(hue, juce::sendNotificationSync);
        repaintInto(panel, image);
    }
    // The window does not own the shifter either, so it is detached and deleted by hand.
    window.removeChildComponent(shifter);
    delete shifter;
}
BENCHMARK(BM_ColorShifter_StepWithRepaintOf100Controls)->Unit(benchmark::kMillisecond);

static void BM_JuceLookAndFeelV4_SchemeChangeWithRepaintOf100Controls(benchmark::State& state)
{
    juce::LookAndFeel_V4 lookAndFeel;
    juce::Component window;
    window.setSize(750, 400);
    window.setLookAndFeel(&lookAndFeel);
    PanelOfControls panel;
    window.addAndMakeVisible(panel);
    juce::Image image(juce::Image::ARGB, 600, 400, true);
    bool dark = false;
    for (auto _ : state)
    {
        dark = ! dark;
        lookAndFeel.setColourScheme(dark ? juce::LookAndFeel_V4::getDarkColourScheme()
                                         : juce::LookAndFeel_V4::getMidnightColourScheme());
        // Setting the scheme changes only the look-and-feel's own colours; this call tells the
        // window and its children about it.
        window.sendLookAndFeelChange();
        repaintInto(panel, image);
    }
    window.setLookAndFeel(nullptr);
}
BENCHMARK(BM_JuceLookAndFeelV4_SchemeChangeWithRepaintOf100Controls)->Unit(benchmark::kMillisecond);
