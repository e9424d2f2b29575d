/*
 * Draws a dot at the base value of two parameters, another at their modulated value, a link
 * between the two and a trail of past modulation. computeIndicators() yields positions, colours
 * and flags, forEachTrailPoint() walks the recorded offsets, and paint_XY_Indicators() draws from
 * both. describeIndicators() puts the parameter state behind the picture into a frame signature,
 * so a new parameter input to the painting belongs there too.
 */
#include "ui/toolkit/XY_Graph.h"

#include "ui/toolkit/StyleSheet.h"

namespace
{
juce::Colour rootMasterColour(MidiParam& p)
{
    auto* root = &p;
    // The cap ends the walk even if the masters form a loop.
    for (int guard = 0; guard < 64 && root->getMasterParameter() != nullptr; ++guard)
        root = root->getMasterParameter();
    auto* value = root->getParam();
    return value != nullptr ? value->getColor() : juce::Colours::white;
}

// The larger magnitude of the two limits, so purely downward modulation counts too: limits of 0
// and -0.4 give 0.4.
float modRange(const ParameterValueObject& v)
{
    return juce::jmax(std::abs(v.getAudioModMax()), std::abs(v.getAudioModMin()));
}

float modulated(const MidiParam& p) { return juce::jlimit(0.0f, 1.0f, p.getValue() + p.getVisualModValue()); }

void dot(juce::Graphics& g, juce::Point<float> centre, juce::Colour colour)
{
    const auto area = juce::Rectangle<float>(10.0f, 10.0f).withCentre(centre);
    g.setColour(colour.withAlpha(0.6f));
    g.fillEllipse(area);
    g.setColour(colour);
    g.drawEllipse(area, 1.3f);
}
} // namespace

std::optional<XY_Graph::Indicators> XY_Graph::computeIndicators()
{
    auto* x = paramX.get();
    auto* y = paramY.get();
    if (x == nullptr || y == nullptr)
        return std::nullopt;

    Indicators in;
    in.modulated = { paramToPixelX(modulated(*x)), paramToPixelY(modulated(*y)) };
    in.base = { paramToPixelX(x->getValue()), paramToPixelY(y->getValue()) };
    const bool roomy = getWidth() >= 10 && getHeight() >= 10;
    in.baseDot = roomy;
    in.distance = in.base.getDistanceFrom(in.modulated);
    // The link fades in between 8 and 16 pixels: at 12, k is 0.5 and the mixed colour's alpha is
    // scaled by 0.165.
    in.k = juce::jlimit(0.0f, 1.0f, (in.distance - 8.0f) / 8.0f);
    const auto mix = rootMasterColour(*x).interpolatedWith(rootMasterColour(*y), 0.5f);
    in.linkColour = mix.withMultipliedAlpha(0.33f * in.k);
    // Painting trims 7 pixels off each end, so a line remains only past 14.
    in.linkLine = in.distance > 14.0f;
    in.modulatedDot = in.distance > 8.0f && roomy;
    return in;
}

void XY_Graph::forEachTrailPoint(const std::function<void(juce::Point<float>, int, int)>& f)
{
    auto* x = paramX.get();
    auto* y = paramY.get();
    if (x == nullptr || y == nullptr || x->getParam() == nullptr || y->getParam() == nullptr)
        return;

    const auto& vx = *x->getParam();
    const auto& vy = *y->getParam();
    const int countX = vx.getVisualRingCounter(), countY = vy.getVisualRingCounter();
    const int n = juce::jmax(countX, countY);
    if (n < 1)
        return;

    const float mx = modulated(*x), my = modulated(*y);
    const int k = juce::jmin(n, trailLength);
    for (int i = 0; i < k; ++i)
    {
        // The modulo turns the running count into a ring slot: with n = 50 and k = 20 the walk
        // covers counts 30 to 49 in rising order.
        const int index = (n - k + i) % ParameterValueObject::visualRingSize;
        const float ox = countX >= 1 ? vx.getVisualRingValue(index) : 0.0f;
        const float oy = countY >= 1 ? vy.getVisualRingValue(index) : 0.0f;
        // Zero on both axes would land on the modulated point itself. A skipped entry still uses
        // up its i, so the others keep their place in the fade.
        if (ox == 0.0f && oy == 0.0f)
            continue;
        f({ paramToPixelX(juce::jlimit(0.0f, 1.0f, mx + ox)), paramToPixelY(juce::jlimit(0.0f, 1.0f, my + oy)) }, i, k);
    }
}

void XY_Graph::describeIndicators(FrameSignature& frame)
{
    auto* x = paramX.get();
    auto* y = paramY.get();
    // Added ahead of the return, so gaining or losing a parameter changes the signature.
    frame.add(x != nullptr && y != nullptr);
    if (x == nullptr || y == nullptr)
        return;
    for (auto* p : { x, y })
    {
        frame.add(p->getValue()).add(p->getVisualModValue()).add(rootMasterColour(*p));
        if (auto* v = p->getParam())
            frame.add(v->getVisualRingCounter()).add(modRange(*v)).add(v->audioModColour);
    }
}

void XY_Graph::paint_XY_Indicators(juce::Graphics& g)
{
    // A result means both parameters exist, which the dereferences below rely on.
    const auto in = computeIndicators();
    if (! in)
        return;

    // The modulation trail, in the colour of the source (or the mix of both sources).
    auto* vx = paramX->getParam();
    auto* vy = paramY->getParam();
    if (vx != nullptr && vy != nullptr)
    {
        juce::Colour source;
        if (modRange(*vx) > 0.0f && modRange(*vy) > 0.0f)
            source = vx->audioModColour.interpolatedWith(vy->audioModColour, 0.5f);
        else
            source = modRange(*vx) > 0.0f ? vx->audioModColour : vy->audioModColour;
        const auto trail = juce::Colour::fromHSV(source.getHue() + 0.1f, source.getSaturation(),
                                                 0.75f * source.getLightness(), 1.0f);

        forEachTrailPoint([&](juce::Point<float> p, int i, int k) {
            // Later points are denser and tighter: at t = 0.5, a is 0.06 and s is 2.7, which makes
            // the largest ring 43.2 pixels wide.
            const float t = (float) i / (float) k;
            const float a = 0.02f + 0.08f * t, s = 2.5f + 0.4f * (1.0f - t);
            const std::pair<float, float> rings[] = {
                { 16.0f, 0.3f }, { 11.0f, 0.6f }, { 7.0f, 0.85f }, { 4.0f, 1.0f }
            };
            // The rings overlap, largest first, so their faint alphas build up towards the centre.
            for (auto [diameter, alpha] : rings)
            {
                g.setColour(trail.withAlpha(alpha * a));
                g.fillEllipse(juce::Rectangle<float>(diameter * s, diameter * s).withCentre(p));
            }
        });
    }

    if (in->baseDot)
        dot(g, in->base, findColour(StyleSheet::accentColorId));

    if (in->linkLine)
    {
        const juce::Line<float> link(in->base, in->modulated);
        g.setColour(in->linkColour);
        g.drawLine(link.withShortenedStart(7.0f).withShortenedEnd(7.0f), 1.0f);
    }
    if (in->modulatedDot)
        dot(g, in->modulated, in->linkColour);
}
