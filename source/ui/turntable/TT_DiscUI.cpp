/*
 * Draws the platter and turns drags on it into scratching. A mouse event becomes one signed
 * distance for the MouseScratcher, which passes the movement on to the deck. For the picture,
 * describeFrame collects the deck values that paint draws from, so anything new that paint reads
 * from the deck has to be described there as well. Without a deck the mouse does nothing and paint
 * shows a bare disc with its needle down.
 */
#include "ui/turntable/TT_DiscUI.h"

#include "turntable/deck/Turntable.h"
#include "ui/turntable/DeckOverviewFrame.h"

#include <cmath>

TT_DiscUI::TT_DiscUI(Turntable* deck) : turntable(deck), mouseScratcher(deck) { setName("Platter"); }

TT_DiscUI::~TT_DiscUI() = default;

//==== Scratching =========================================================================================
float TT_DiscUI::scratchPosition(const juce::MouseEvent& e) const
{
    const float sensitivity = turntable->param(Turntable::sensitivityParam).getValue();
    // Right and up both count as positive, since y grows downwards: 30 right and 10 up make 40,
    // which at sensitivity 0.5 gives a position of 40. Equal movement right and down cancels out.
    const float distance = (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY());
    return 2.0f * distance * (std::isfinite(sensitivity) ? sensitivity : 0.0f);
}

void TT_DiscUI::mouseDown(const juce::MouseEvent& e)
{
    if (turntable == nullptr || e.eventComponent != this)
        return;
    mouseScratcher.startScratching(scratchPosition(e));
    turntable->focus();
}

void TT_DiscUI::mouseDrag(const juce::MouseEvent& e)
{
    if (turntable != nullptr)
        mouseScratcher.adjustMouseDistance(scratchPosition(e));
}

void TT_DiscUI::mouseUp(const juce::MouseEvent&)
{
    if (turntable != nullptr)
        mouseScratcher.stopScratching();
}

//==== Picture ============================================================================================
void TT_DiscUI::describeFrame(FrameSignature& frame)
{
    if (turntable == nullptr)
        return;
    // The turn, as the distance the disc's edge travels.
    const float phase = turntable->getMeasurePhase();
    const int w = getWidth(), h = getHeight();
    // Measured in pixels, so that a large disc is redrawn for smaller turns than a small one: a
    // quarter turn of a 200-pixel disc is about 157.
    frame.addQuantised(std::isfinite(phase)
                           ? (double) phase * juce::MathConstants<double>::twoPi * (double) discDiameter(w, h) * 0.5
                           : 0.0);
    // The size and the 3.0f match what paint passes to updateArray; change them together.
    if (w >= 1)
        DeckOverviewFrame::describe(frame, *turntable, 4 * w, 3.0f);
}

void TT_DiscUI::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const int d = discDiameter(w, h);
    const juce::Point<float> c((float) (w / 2), (float) (h / 2));
    float phase = turntable != nullptr ? turntable->getMeasurePhase() : 0.0f;
    if (! std::isfinite(phase))
        phase = 0.0f;
    // One angle from one read of the phase turns both trace and needle, so they agree within a
    // frame.
    const float a = phase * juce::MathConstants<float>::twoPi;
    const auto panel = findColour(StyleSheet::panelColorId);

    const juce::Rectangle<float> disc((float) (w - d) / 2.0f, (float) (h - d) / 2.0f, (float) d, (float) d);
    g.setColour(findColour(StyleSheet::deepBackgroundColorId));
    g.fillEllipse(disc);
    g.setColour(panel);
    g.drawEllipse(disc, 1.0f);

    if (turntable != nullptr && w >= 1)
    {
        const int n = 4 * w;
        turntable->updateArray(n, 3.0f);
        const auto& overview = turntable->getOverview();
        const float r = (float) traceRadius(w, h);
        spokes.clear();
        rim.clear();
        juce::Point<float> highlight = c;
        for (int i = 0; i < n; ++i)
        {
            const float t = (float) i / (float) n;
            // Takes the middle quarter of the overview: with n = 400 the loop reads entries 150 to
            // 249, and i = 200 reads entry 200, the centre.
            float v = overview[(int) (3.0f * (float) n / 8.0f + t * (float) n / 4.0f)];
            if (! std::isfinite(v))
                v = 0.0f;
            const float theta = std::fmod(a - juce::MathConstants<float>::halfPi
                                              + juce::MathConstants<float>::twoPi * t,
                                          juce::MathConstants<float>::twoPi);
            const juce::Point<float> dir(std::cos(theta), std::sin(theta));
            // The spoke grows both ways from a circle of radius r / 4: v = 0 leaves one pixel, v =
            // 1 reaches from the centre to r / 2 + 1.
            const auto inner = c + dir * (r / 4.0f * (1.0f - v));
            const auto outer = c + dir * (r / 4.0f * (1.0f + v) + 1.0f);
            const juce::Point<float> side(-dir.y * 0.5f, dir.x * 0.5f);
            spokes.startNewSubPath(inner + side);
            spokes.lineTo(outer + side);
            spokes.lineTo(outer - side);
            spokes.lineTo(inner - side);
            spokes.closeSubPath();
            if (i == 0)
                rim.startNewSubPath(outer);
            else
                rim.lineTo(outer);
            // Half way round, the angle is a + pi / 2, the needle's direction, so the glow is
            // centred on the play position.
            if (i == n / 2)
                highlight = outer;
        }
        const auto bounds = spokes.getBounds();
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        {
            const auto k = findColour(StyleSheet::raisedColorId).withRotatedHue(0.05f);
            juce::ColourGradient glow(k, highlight, k.withAlpha(0.1f), c, true);
            g.setGradientFill(glow);
            g.fillPath(spokes);
            // Replaces the colour at the highlight, so the rim is brighter there than the spokes
            // with the same gradient geometry.
            glow.setColour(0, k.withRotatedHue(0.1f).withMultipliedBrightness(1.2f));
            g.setGradientFill(glow);
            g.strokePath(rim, juce::PathStrokeType(1.0f));
        }
    }

    // Down at phase 0, turning clockwise: it always points at the trace's value at the play position.
    const float half = (float) d / 2.0f;
    g.setColour(panel.withMultipliedBrightness(1.2f).withAlpha(0.8f));
    g.drawLine(c.x, c.y, c.x - half * std::sin(a), c.y + half * std::cos(a), 2.0f);
    g.setColour(panel);
    g.fillEllipse((float) (w - 4) / 2.0f, (float) (h - 4) / 2.0f, 4.0f, 4.0f);
}
