/*
 * Builds the overdrive's panel from its own sliders, an oscilloscope and two views supplied by the
 * processor's equaliser and compressor. Either of those views may be null, and the constructor,
 * resized() and paint() each check for it. resized() works from left to right, each block starting
 * from the right edge of the one before, and paint() puts a title over each block from its final
 * bounds.
 */
#include "ui/effects/distortion/OverdriveUI.h"

#include "effects/distortion/OverdriveProcessor.h"
#include "framework/plugin/PluginViews.h"
#include "ui/effects/EffectEditorWindow.h"
#include "ui/effects/EffectParamSliders.h"
#include "ui/effects/dynamics/TransferCurve.h"
#include "ui/toolkit/PaintHeader.h"

void OverdriveUI::installMakers()
{
    using Of = OverdriveProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new OverdriveUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        return EffectEditorWindow::open(p, juce::Colours::olivedrab.withBrightness(0.1f), p.createNativeUI());
    });
}

namespace
{
using P = OverdriveProcessor;

// The compressor's transfer curve, owned by the panel.
std::unique_ptr<juce::Component> makeCurve(CompressorProcessor& compressor)
{
    return std::unique_ptr<juce::Component>(compressor.createGraph());
}
} // namespace

OverdriveUI::OverdriveUI(OverdriveProcessor* p) : processor(p), scope(p)
{
    EffectParamSliders::add(*this, *processor, sliders, false);
    for (int i = 0; i < sliders.size(); ++i)
    {
        sliders[i]->style = QV_Slider::shapeFollowingStyle;
        // The range from fattenIndex to distEIndex, both included, is drawn as knobs whatever its
        // shape; the other sliders are left to follow theirs.
        sliders[i]->forceKnob = i >= P::fattenIndex && i <= P::distEIndex;
    }
    addAndMakeVisible(scope);
    curve = makeCurve(processor->getCompressor());
    if (curve != nullptr)
        addAndMakeVisible(*curve);
    eqPanel.reset(processor->getEQ().createNativeUI());
    if (eqPanel != nullptr)
        addAndMakeVisible(*eqPanel);
    // Last, since the size change calls resized(), which uses every part made above.
    setSize(700, 220);
}

OverdriveUI::~OverdriveUI()
{
    // The views go while the scope and sliders still exist, in the order the members' own
    // destruction would take.
    eqPanel.reset();
    curve.reset();
}

void OverdriveUI::resized()
{
    const int w = getWidth(), h = getHeight();
    getSlider(P::driveIndex).setBounds(0, 0, 20, h);
    const int x0 = getSlider(P::driveIndex).getRight() + 4;
    scope.setBounds(x0, 12, (int) (0.4f * (float) w), (int) (0.7f * (float) h) - 12);

    const int y1 = scope.getBottom() + 4;
    // The knob width is a 5.2th of the scope's width: at 700 pixels, 280 / 5.2 gives 53.
    const int s = (int) (0.4f * (float) w / 5.2f);
    getSlider(P::fattenIndex).setBounds(x0, y1, s, h - y1);
    // "Fatten" fills the first width and a gap of 0.2 follows, so knob i starts 1.2 + i widths
    // from x0: the first at 24 + 63.6, cut to 87.
    for (int i = 0; i < P::numHarmonics; ++i)
        getSlider(P::distBIndex + i).setBounds((int) ((float) x0 + (1.2f + (float) i) * (float) s), y1, s, h - y1);

    // Worked out even without an equaliser view, because the compressor's place depends on its
    // right edge.
    const juce::Rectangle<int> eq(scope.getRight() + 4, 12, (int) (0.2f * (float) w), h - 17);
    if (eqPanel != nullptr)
        eqPanel->setBounds(eq);

    // The 24 pixels on the left make room for the threshold bar, the 40 on the right for the post
    // gain and mix bars. At 700 x 220 the curve is 188 x 188 at x = 472.
    const int gx = eq.getRight() + 24, gy = 12, gw = w - gx - 40, gh = h - 32;
    if (curve != nullptr)
        curve->setBounds(gx, gy, gw, gh);
    getSlider(P::thresholdIndex).setBounds(gx - 17, gy, 15, gh);
    getSlider(P::ratioIndex).setBounds(gx, gy + gh, gw, 15);
    getSlider(P::postGainIndex).setBounds(gx + gw + 5, gy, 15, gh);
    getSlider(P::mixIndex).setBounds(gx + gw + 5 + 17, gy, 15, gh);
    // These parameters have sliders but no place on the panel, so they get empty bounds.
    for (int index :
         { (int) P::enabledIndex, (int) P::lowIndex, (int) P::midIndex, (int) P::midHiIndex, (int) P::hiIndex })
        getSlider(index).setBounds({});
}

void OverdriveUI::paint(juce::Graphics& g)
{
    const auto headerOver = [&](const juce::Component* item, const char* title) {
        // The title takes the 10 pixels just above the item, which is why the items start at y =
        // 12 and not at the top.
        if (item != nullptr)
            paintHeader(g, this, title, item->getBounds().withY(item->getY() - 10).withHeight(10).toFloat(), false);
    };
    headerOver(&scope, "Distortion");
    headerOver(eqPanel.get(), "Equalizer");
    headerOver(curve.get(), "Compressor");
}
