// The curve editor's painting. The nodes and the display path are copied under the curve's lock and drawn
// after it is released, so that the audio thread's try-lock is refused only for the copy.
#include "ui/modulation/CurveEditor.h"

#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
juce::Colour palette(const juce::Component& c, int id) { return c.findColour(id); }
} // namespace

// The nodes are copied by value, with their selected flag, so painting follows no node pointer
// once the lock is gone. The order of the curve's node list is kept, because paintGraph() takes
// entries i and i + 1 as the ends of one segment. With no curve, the list is left empty and the
// path untouched, so nothing of an earlier curve is drawn.
void CurveEditor::copyForPaint(juce::Path& path)
{
    painted.clear();
    if (curve == nullptr)
        return;
    const juce::ScopedLock sl(curve->getLock());
    for (auto* n : curve->getNodes())
        painted.push_back({ *n, selection.contains(n) });
    path = curve->getPath();
}

// Gathers values that painting depends on, so that a change in one of them changes the signature.
// State newly used in paint() belongs here too.
void CurveEditor::describeFrame(FrameSignature& frame)
{
    frame.add(static_cast<const void*>(curve)).add(lassoActive).add(selection.size());
    frame.add(palette(*this, StyleSheet::raisedColorId)).add(palette(*this, StyleSheet::accentColorId));
    // The handles follow the pointer over the curve.
    const bool over = isMouseOver() || isMouseButtonDown();
    frame.add(over).add(isMouseButtonDown());
    // The pointer's place counts just while it can move the handles; movement elsewhere leaves the
    // signature as it was.
    if (over)
        frame.add(getMouseXYRelative().x).add(getMouseXYRelative().y);
    if (lassoActive)
        frame.addQuantised(lasso.getPosition()).addQuantised(lasso.getBottomRight());
    if (curve == nullptr)
        return;
    // The playhead counts by the pixel column it is drawn in: at a width of 200, 0.503 and 0.504
    // both give column 100. The separate flag is needed because 0.001 also truncates to column 0
    // but is drawn, while 0 is not.
    frame.add(curve->getPlayhead() > 0.0f)
        .addQuantised(std::trunc(curve->getPlayhead() * (float) getWidth()))
        .add(curve->getRescaleFactor());
    const juce::ScopedLock sl(curve->getLock());
    for (auto* n : curve->getNodes())
        frame.add(n->x).add(n->y).add(n->curve_x).add(n->curve_y).add(n->curveType);
}

void CurveEditor::paint(juce::Graphics& g)
{
    // What follows is painted back to front: the lasso has to come after the graph to tint it.
    refreshColors();
    const int w = getWidth(), h = getHeight();
    g.fillAll(palette(*this, StyleSheet::deepBackgroundColorId));

    paintBackground(g);
    paintGraph(g);

    const auto accent = palette(*this, StyleSheet::accentColorId);
    if (lassoActive)
    {
        g.setColour(accent.withAlpha(0.15f));
        g.fillRect(lasso);
        g.setColour(accent.withAlpha(0.5f));
        g.drawRect(lasso, 1.0f);
    }

    paintInfo(g);
    paintShine(g, this);

    const auto raised = palette(*this, StyleSheet::raisedColorId);
    // The outline fades from the raised colour at the top to transparent a third of the way down:
    // at a height of 150 nothing of it shows below y = 50.
    g.setGradientFill(juce::ColourGradient(raised, 0.0f, 0.0f, raised.withAlpha(0.0f).withRotatedHue(0.05f), 0.0f,
                                           (float) (h / 3), false));
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, (float) w, (float) h), 2.5f);
}

void CurveEditor::paintGraph(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The scale factors below divide by both sizes.
    if (w < 1 || h < 1)
        return;

    juce::Path path;
    copyForPaint(path);

    // Restores the transform on return, so that the lasso and the later layers in paint() are
    // drawn unscaled.
    const juce::Graphics::ScopedSaveState saved(g);
    // A margin of about 4 px on every side; hit tests use the unscaled places.
    g.addTransform(juce::AffineTransform::scale(1.0f - 8.0f / (float) w, 1.0f - 8.0f / (float) h, (float) (w / 2),
                                                (float) (h / 2)));

    // The display path is in unit coordinates (x across, 1 - value down), as the nodes are: mapped with the
    // nodes' own transform the line passes through them, whatever span the curve covers.
    const auto raised = palette(*this, StyleSheet::raisedColorId);
    const auto lineColour = raised.withMultipliedLightness(1.5f).withAlpha(0.75f);
    path.applyTransform(juce::AffineTransform::scale((float) w, (float) h));
    g.setColour(lineColour);
    g.strokePath(path, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto accent = palette(*this, StyleSheet::accentColorId);
    const auto handleColour = accent.withMultipliedLightness(1.5f).withAlpha(0.66f);
    const bool buttonDown = isMouseButtonDown();
    const bool hovering = ! buttonDown && isMouseOver();
    const auto mouse = getMouseXYRelative();

    for (size_t i = 0; i < painted.size(); ++i)
    {
        const auto& node = painted[i].node;
        const auto s = toScreen(node.x, node.y);
        const auto colour = painted[i].selected ? accent : lineColour;
        const auto dot = juce::Rectangle<float>(6.0f, 6.0f).withCentre(s);
        g.setColour(colour.withMultipliedBrightness(0.75f));
        g.fillEllipse(dot);
        g.setColour(colour);
        g.drawEllipse(dot, 2.0f);

        // The last node starts no segment, so it has a dot but no handle.
        if (i + 1 == painted.size())
            continue;
        const auto& next = painted[i + 1].node;
        const auto e = toScreen(next.x, next.y);
        const int left = (int) s.x, span = (int) (e.x - s.x);
        // While a button is down, the place of the press picks the segment, not the pointer, so a
        // handle stays shown when the drag leaves its segment. Both ends count: a press exactly at
        // a node's x shows the handles on either side.
        const bool pressedHere = buttonDown && lastPressPoint.x >= s.x && lastPressPoint.x <= e.x;
        // The right end is excluded, so neighbouring segments don't both react. With s.x = 10.7
        // and e.x = 50.2, left is 10 and span 39: columns 10 to 48.
        const bool hoveredHere = hovering && mouse.y >= 0 && mouse.y < h && mouse.x >= left && mouse.x < left + span;
        if (! pressedHere && ! hoveredHere)
            continue;

        // curve_x and curve_y are fractions of the way from this node to the next: from (0, 100)
        // to (100, 0), the pair 0.25 and 0.5 puts the handle at (25, 50).
        const juce::Point<float> handle(s.x + node.curve_x * (e.x - s.x), s.y + node.curve_y * (e.y - s.y));
        g.setColour(handleColour);
        g.drawEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(handle), 1.5f);
        g.setColour(handleColour.withAlpha(0.33f));
        g.drawLine({ handle, s }, 1.5f);
        g.drawLine({ handle, e }, 1.5f);
    }

    if (curve != nullptr && curve->getPlayhead() > 0.0f)
    {
        // Truncated just as in describeFrame(), so the line moves exactly when the signature's
        // column does. It is drawn under the graph's transform and so stays aligned with the
        // curve.
        const float x = std::trunc(curve->getPlayhead() * (float) w);
        g.setGradientFill(juce::ColourGradient(accent.withAlpha(0.75f).withMultipliedLightness(1.5f), x, 0.0f,
                                               accent.withAlpha(0.33f), x, (float) h, false));
        g.fillRect(juce::Rectangle<float>(x, 0.0f, 1.0f, (float) h));
    }
}
