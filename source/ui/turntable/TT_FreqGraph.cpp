#include "ui/turntable/TT_FreqGraph.h"

#include "turntable/deck/Turntable.h"

#include <cmath>

TT_FreqGraph::TT_FreqGraph(Turntable* d) : deck(d) { setName("Speed"); }

TT_FreqGraph::~TT_FreqGraph() = default;

void TT_FreqGraph::describeFrame(FrameSignature& frame)
{
    // The history scrolls as the deck writes it; a deck that keeps one speed shows a line that stands.
    if (deck == nullptr)
        return;
    const auto& history = deck->getSpeedHistory();
    const int n = history.size();
    frame.add(n);
    for (int i = 0; i < n; ++i)
        frame.add(history.get(i));
}

void TT_FreqGraph::paint(juce::Graphics& g)
{
    refreshColors();

    // Two empty sub-paths keep the bounds, and so the scale, at least -1.5 to 1.5.
    trace.clear();
    trace.startNewSubPath(0.0f, -minimumScale);
    trace.startNewSubPath(0.0f, minimumScale);

    if (deck == nullptr || getWidth() < 1 || getHeight() < 1)
        return;
    const auto& history = deck->getSpeedHistory();
    const int n = history.size();
    // One value makes no line, and would give the scale no width.
    if (n < 2)
        return;

    auto speedAt = [&history](int i) {
        const auto v = history.get(i);
        return std::isfinite(v) ? v : 0.0f;
    };

    juce::Path fill;
    fill.startNewSubPath(0.0f, -minimumScale);
    fill.startNewSubPath(0.0f, minimumScale);
    trace.startNewSubPath(0.0f, -speedAt(0));
    fill.startNewSubPath(0.0f, -speedAt(0));
    for (int i = 1; i < n; ++i)
    {
        const auto y = -speedAt(i);
        trace.lineTo(static_cast<float>(i), y);
        fill.lineTo(static_cast<float>(i), y);
    }
    fill.lineTo(static_cast<float>(n - 1), 0.0f);
    fill.lineTo(0.0f, 0.0f);
    fill.closeSubPath();

    // One transform for both, from the trace's bounds to the whole graph.
    const auto area = getLocalBounds().toFloat();
    const auto toGraph = trace.getTransformToScaleToFit(area, false);
    trace.applyTransform(toGraph);
    fill.applyTransform(toGraph);

    const auto k = findColour(StyleSheet::raisedColorId, true).withRotatedHue(-0.04f).withBrightness(0.5f);
    g.setColour(k);
    g.strokePath(trace, juce::PathStrokeType(1.1f, juce::PathStrokeType::curved));

    const auto h = area.getHeight();
    g.setGradientFill({ k.withAlpha(0.5f), 0.0f, 0.2f * h, k.withAlpha(0.0f), 0.0f, 0.5f * h, false });
    g.fillPath(fill);
    g.setGradientFill({ k.withAlpha(0.5f), 0.0f, 0.8f * h, k.withAlpha(0.0f), 0.0f, 0.5f * h, false });
    g.fillPath(fill);
}
