/*
 * One panel of widgets is painted repeatedly into an offscreen image, with the look-and-feel as
 * the only difference between the two benchmarks. Each benchmark owns its look-and-feel and lends
 * it to a shared paint loop, which builds the panel, attaches the look-and-feel, paints and
 * detaches it again.
 */
#include "ui/toolkit/StyleSheet.h"

#include <benchmark/benchmark.h>

// One paint of a panel of plain JUCE widgets (10 text buttons, 10 linear and 4 rotary sliders, a combo box
// and a scroll bar), drawn by the style sheet and by JUCE's own V4 look-and-feel.
namespace
{
class Panel : public juce::Component
{
public:
    Panel()
    {
        // Five buttons to a row: button 7 is in column 2 of row 1, at x = 190, y = 40.
        for (int i = 0; i < 10; ++i)
            add(new juce::TextButton("Button " + juce::String(i)), { 10 + (i % 5) * 90, 10 + (i / 5) * 30, 80, 24 });
        for (int i = 0; i < 10; ++i)
        {
            auto* s = new juce::Slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            s->setRange(-1.0, 1.0);
            // Spreads the thumbs from -1.0 for the first slider to 0.8 for the last, so they are
            // drawn at different positions.
            s->setValue(-1.0 + 0.2 * i, juce::dontSendNotification);
            add(s, { 10 + (i % 2) * 230, 80 + (i / 2) * 26, 220, 20 });
        }
        for (int i = 0; i < 4; ++i)
        {
            auto* s = new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            s->setValue(0.25 * i, juce::dontSendNotification);
            add(s, { 10 + i * 70, 220, 60, 60 });
        }
        auto* combo = new juce::ComboBox();
        combo->addItem("Combo", 1);
        combo->setSelectedId(1, juce::dontSendNotification);
        add(combo, { 300, 220, 150, 24 });
        auto* bar = new juce::ScrollBar(true);
        bar->setRangeLimits(0.0, 100.0);
        bar->setCurrentRange(10.0, 30.0);
        add(bar, { 470, 10, 10, 270 });
        setSize(490, 290);
    }

private:
    // Takes ownership of the widget. The array is a member, so it deletes the widgets before the
    // panel's Component base is destroyed.
    void add(juce::Component* c, juce::Rectangle<int> bounds)
    {
        widgets.add(c);
        c->setBounds(bounds);
        addAndMakeVisible(c);
    }
    juce::OwnedArray<juce::Component> widgets;
};

// The widgets set no look-and-feel of their own and so take the panel's. The caller's object must
// outlive this call.
void paintPanel(benchmark::State& state, juce::LookAndFeel& lookAndFeel)
{
    Panel panel;
    panel.setLookAndFeel(&lookAndFeel);
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        panel.paintEntireComponent(g, false);
        // Reads back a pixel so the painted image counts as used; (5, 5) is in the margin, clear
        // of the first button at (10, 10).
        benchmark::DoNotOptimize(image.getPixelAt(5, 5));
    }
    panel.setLookAndFeel(nullptr);
}
} // namespace

static void BM_StyleSheet_PaintWidgetPanel(benchmark::State& state)
{
    StyleSheet sheet;
    paintPanel(state, sheet);
}
BENCHMARK(BM_StyleSheet_PaintWidgetPanel)->Unit(benchmark::kMicrosecond);

static void BM_JuceLookAndFeelV4_PaintWidgetPanel(benchmark::State& state)
{
    juce::LookAndFeel_V4 lookAndFeel;
    paintPanel(state, lookAndFeel);
}
BENCHMARK(BM_JuceLookAndFeelV4_PaintWidgetPanel)->Unit(benchmark::kMicrosecond);
