#include "ui/turntable/TT_DiscUI.h"

#include "turntable/deck/Turntable.h"

#include <cmath>

namespace
{
// A paint after a long pause (hidden window) turns the record by at most this much.
constexpr double longestStepSeconds = 0.1;
} // namespace

TT_DiscUI::TT_DiscUI(Turntable* d) : deck(d) { setName("Platter"); }

TT_DiscUI::~TT_DiscUI() = default;

void TT_DiscUI::advance()
{
    const auto now = SyncRepaintComponent::now();
    if (lastPaintTime >= 0.0 && deck != nullptr)
    {
        auto speed = static_cast<double>(deck->getLastSpeed());
        if (! std::isfinite(speed))
            speed = 0.0;
        const auto elapsed = juce::jlimit(0.0, longestStepSeconds, now - lastPaintTime);
        angle = std::fmod(angle + speed * elapsed / secondsPerTurn, 1.0);
        if (angle < 0.0)
            angle += 1.0;
    }
    lastPaintTime = now;
}

void TT_DiscUI::paint(juce::Graphics& g)
{
    refreshColors();
    advance();

    const auto side = static_cast<float>(juce::jmin(getWidth(), getHeight()));
    if (side < 4.0f)
        return;
    const auto disc = getLocalBounds().toFloat().withSizeKeepingCentre(side, side).reduced(2.0f);
    const auto centre = disc.getCentre();
    const auto radius = disc.getWidth() / 2.0f;

    const auto panel = findColour(StyleSheet::panelColorId, true);
    const auto accent = findColour(StyleSheet::accentColorId, true);

    // Vinyl with a few grooves, then the label and its marker, turned by the deck's travel.
    g.setColour(juce::Colours::black.interpolatedWith(panel, 0.15f));
    g.fillEllipse(disc);
    g.setColour(panel.withAlpha(0.35f));
    for (float r = radius * 0.45f; r < radius * 0.95f; r += radius * 0.08f)
        g.drawEllipse(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 0.7f);

    const auto labelRadius = radius * 0.33f;
    g.setColour(accent.withAlpha(0.85f));
    g.fillEllipse(centre.x - labelRadius, centre.y - labelRadius, 2.0f * labelRadius, 2.0f * labelRadius);

    const auto turn = static_cast<float>(angle) * juce::MathConstants<float>::twoPi;
    const juce::Point<float> tip { centre.x + std::sin(turn) * radius * 0.92f,
                                   centre.y - std::cos(turn) * radius * 0.92f };
    g.setColour(findColour(StyleSheet::textColorId, true));
    g.drawLine({ centre, tip }, 2.0f);
    g.fillEllipse(centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f);
}
