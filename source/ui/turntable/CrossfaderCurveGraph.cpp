/*
 * Plots how much each side of a crossfader is attenuated and writes two of its three parameters
 * back from a drag. Both constructors go through listen(), which registers with the parameters
 * that exist, and the destructor undoes the same registrations. A parameter change comes back as a
 * posted repaint, and paint() then reads the values afresh. Any of the three may be null, so each
 * use checks first.
 */
#include "ui/turntable/CrossfaderCurveGraph.h"

#include "turntable/deck/TurntableManager.h"

#include <cmath>

CrossfaderCurveGraph::CrossfaderCurveGraph(MidiParam* fader, MidiParam* exponent, MidiParam* start)
    : crossfade(fader), curve(exponent), offset(start)
{
    listen();
    repaint();
}

// The graph keeps pointers to the manager's parameters, which must still exist when the destructor
// unregisters from them.
CrossfaderCurveGraph::CrossfaderCurveGraph(TurntableManager* owner)
    : crossfade(owner != nullptr ? &owner->getCrossfade() : nullptr),
      curve(owner != nullptr ? &owner->getCrossfadeCurve() : nullptr),
      offset(owner != nullptr ? &owner->getCrossfadeOffset() : nullptr), manager(owner)
{
    listen();
}

void CrossfaderCurveGraph::listen()
{
    for (auto* p : { crossfade, curve, offset })
        if (p != nullptr)
            p->addChangeListener(this);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

CrossfaderCurveGraph::~CrossfaderCurveGraph()
{
    for (auto* p : { crossfade, curve, offset })
        if (p != nullptr)
            p->removeChangeListener(this);
}

void CrossfaderCurveGraph::changeListenerCallback(juce::ChangeBroadcaster*)
{
    juce::WeakReference<CrossfaderCurveGraph> self(this);
    juce::MessageManager::callAsync([self] {
        if (auto* graph = self.get())
            graph->repaint();
    });
}

float CrossfaderCurveGraph::attenuation(float x, float w, float fallStart, float exponent) noexcept
{
    // For x up to w, passing this test also means w > fallStart, so the division is never by zero.
    // With x = 75, w = 100, fallStart = 50 and an exponent of 2, t is 0.5 and the result 0.25.
    const float t = x > fallStart ? (x - fallStart) / (w - fallStart) : 0.0f;
    return std::pow(t, exponent);
}

std::pair<juce::Colour, juce::Colour> CrossfaderCurveGraph::curveColours() const
{
    const auto accent = findColour(StyleSheet::accentColorId);
    auto a = accent.withRotatedHue(0.3f).withMultipliedSaturation(1.7f);
    auto b = accent.withRotatedHue(-0.3f).withMultipliedSaturation(1.7f);
    // Inversion only trades the colours; the two curves keep their shapes.
    if (crossfade != nullptr && crossfade->isOrientationInverted())
        std::swap(a, b);
    return { a, b };
}

void CrossfaderCurveGraph::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const float fw = (float) w, fh = (float) h;
    const float o = offset != nullptr ? offset->getParamValue() : 0.0f;
    const float f = o * fw;

    juce::Path a, b;
    a.startNewSubPath(0.0f, 0.0f);
    b.startNewSubPath(0.0f, fh);
    for (int x = 0; w >= 0 && x <= w; x += 2)
    {
        const float k = curve != nullptr ? curve->getParamValue() : 1.0f;
        const float fx = (float) x;
        a.lineTo(fx, attenuation(fx, fw, f, k) * fh + 1.0f);
        // The same function read from the other end gives the mirrored curve. Attenuation grows
        // downwards, as y does.
        b.lineTo(fx, attenuation(fw - fx, fw, f, k) * fh + 1.0f);
    }

    const auto [cA, cB] = curveColours();
    g.setColour(cA);
    g.strokePath(a, juce::PathStrokeType(1.0f));
    g.setColour(cB);
    g.strokePath(b, juce::PathStrokeType(1.0f));

    // The paths are closed only after stroking, so the outline shows the curve without the edges
    // of the filled area.
    a.lineTo(0.0f, fh);
    a.closeSubPath();
    g.setColour(cA.withMultipliedAlpha(0.2f));
    g.fillPath(a);
    b.lineTo(fw, fh);
    b.closeSubPath();
    g.setColour(cB.withMultipliedAlpha(0.2f));
    g.fillPath(b);

    if (crossfade == nullptr)
        return;
    // getValue already turns an inverted fader around: turning it back puts the band at the raw position.
    float p = crossfade->getValue();
    if (crossfade->isOrientationInverted())
        p = 1.0f - p;
    // The gradient already has stops at 0 and 1; the limits keep the band's stops between them
    // when the fader is at an end.
    auto stop = [](float v) { return (double) juce::jlimit(0.01f, 0.99f, v); };
    juce::ColourGradient band(juce::Colours::transparentWhite, 0.0f, 0.0f, juce::Colours::transparentWhite, fw, 0.0f,
                              false);
    band.addColour(stop(p - 0.1f), juce::Colours::transparentWhite);
    band.addColour(stop(p), juce::Colours::white.withAlpha(0.6f));
    band.addColour(stop(p + 0.1f), juce::Colours::transparentWhite);
    g.setGradientFill(band);
    g.fillAll();
}

void CrossfaderCurveGraph::mouseDrag(const juce::MouseEvent& e)
{
    const float dy = (float) std::abs(e.getDistanceFromDragStartY());
    // The distance from the start sets the value, whichever way the drag goes: 20 pixels give 0.4,
    // and 300 or more give 6. Shorter vertical movement leaves the exponent alone.
    if (dy >= 20.0f && curve != nullptr)
        curve->setParamValue(juce::jmin(dy / 50.0f, 6.0f));
    const float dx = (float) std::abs(e.getDistanceFromDragStartX());
    // There is no threshold here: 250 pixels sideways give 0.5, and a straight vertical drag gives
    // 0.
    if (offset != nullptr)
        offset->setParamValue(juce::jmin(dx / 500.0f, 1.0f));
    repaint();
}
