/*
 * Lays out one slider per band over a spectrum picture and writes the pointer's height to the band
 * beneath it. Sliders and parameters share their indices, and bands start at index 2 in both
 * layout and pointer handling. The sliders ignore presses, so the editor listens to its children's
 * mouse events and handles them itself.
 */
#include "ui/effects/eq/GraphicEQUI.h"

#include "effects/eq/GraphicEQProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/toolkit/StyleSheet.h"

void GraphicEQUI::installMakers()
{
    using Of = GraphicEQProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new GraphicEQUI(&p); });
}

GraphicEQUI::GraphicEQUI(GraphicEQProcessor* p)
    : processor(p), spectrum(std::make_unique<FFTGraphView>(&p->getAnalyser()))
{
    const int count = p->getParameters().size();
    for (int i = 0; i < count; ++i)
    {
        // Parameters beyond the parameter array still get a slider, bound to null, so that indices
        // stay aligned.
        auto* slider = sliders.add(new EQSlider(i < p->getParamArray().size() ? p->getMidiParam(i) : nullptr));
        slider->style = QV_Slider::shapeFollowingStyle;
        addAndMakeVisible(slider);
    }
    spectrum->setFadeMultiple(0.0f);
    // With true, events on nested children arrive as well; without it a press on a bar would never
    // reach handleMouse().
    addMouseListener(this, true);
    startTimer(50);
    setSize(450, 150);
}

GraphicEQUI::~GraphicEQUI()
{
    stopTimer();
    removeMouseListener(this);
    while (! sliders.isEmpty())
        sliders.removeLast();
    spectrum.reset();
}

void GraphicEQUI::resized()
{
    const int W = getWidth(), H = getHeight(), B = sliders.size();
    spectrum->setSize(W - 8, H - 8);
    if (B < 3)
        return;
    const float w = (float) (W - 8) / (float) (B - 2);
    // With a width of 450 and 12 sliders a band is 44.2 pixels wide, so sliders[4] starts at x =
    // 92. Sliders 0 and 1 get no bounds here.
    for (int i = 0; i <= B - 3; ++i)
        sliders[i + 2]->setBounds((int) (4.0f + (float) i * w), 4, (int) w, H - 8);
}

void GraphicEQUI::paint(juce::Graphics& g)
{
    refreshColors();
    const float W = (float) getWidth(), H = (float) getHeight(), X = (float) getX();
    const auto c = findColour(StyleSheet::deepBackgroundColorId);
    g.setColour(c);
    g.fillRoundedRectangle(1.0f, 1.0f, juce::jmax(W - 2.0f, 0.0f), juce::jmax(H - 2.0f, 0.0f), 4.0f);

    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(4, 4);
        spectrum->paintOn(g);
    }

    const auto c1 = c.withMultipliedBrightness(1.35f).withRotatedHue(X / 15000.0f);
    const auto c2 = c.withMultipliedBrightness(0.75f).withRotatedHue((X + W) / 15000.0f);
    g.setGradientFill(juce::ColourGradient(c1, 0.2f * W, 0.2f * H, c2, 0.9f * W, 0.9f * H, true));
    g.drawRoundedRectangle(1.5f, 1.5f, juce::jmax(W - 3.0f, 0.0f), juce::jmax(H - 3.0f, 0.0f), 4.0f, 1.5f);
    g.setGradientFill(juce::ColourGradient(c2, 0.2f * W, 0.2f * H, c1, 0.9f * W, 0.9f * H, true));
    g.drawRoundedRectangle(0.75f, 0.75f, juce::jmax(W - 1.5f, 0.0f), juce::jmax(H - 1.5f, 0.0f), 4.0f, 1.5f);
}

void GraphicEQUI::handleMouse(const juce::MouseEvent& e)
{
    const int B = sliders.size();
    if (B < 3 || getWidth() <= 8 || getHeight() <= 0)
        return;
    // Events may come from a slider in its own coordinates, so they are converted first.
    const auto position = e.getEventRelativeTo(this).position;
    // Reverses the layout in resized(): at width 450 with 12 sliders, x = 100 gives 2.17, hence
    // band 2 and parameter 4. Positions outside go to the nearest band.
    const int band = juce::jlimit(0, B - 3, (int) ((position.x - 4.0f) / (float) (getWidth() - 8) * (float) (B - 2)));
    const float v = juce::jlimit(0.0f, 1.0f, 1.0f - position.y / (float) getHeight());
    if (auto* param = processor->getMidiParam(band + 2))
        param->updateValue(v, true, 0.0);
}
