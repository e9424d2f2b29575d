/*
 * Draws the play mode below a "mode" label and advances it on a press. The symbol comes from one
 * of two places: symbolIcon supplies a style sheet icon for loop and track, and paint draws the
 * rest itself when that returns null. The player's change messages trigger a repaint, so a mode
 * changed elsewhere shows here too.
 */
#include "ui/sampler/PlayModeToggle.h"

#include "ui/toolkit/StyleSheet.h"

namespace
{
StyleSheet* styleSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }
} // namespace

PlayModeToggle::PlayModeToggle(SamplePlayer* player) : sampler(player)
{
    setTooltip("Play mode\nIndicates the current play mode: Track, Sample, Loop or Drum");
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    if (player != nullptr)
        player->addChangeListener(this);
}

PlayModeToggle::~PlayModeToggle()
{
    // The player may be deleted before this component, so it is reached through the weak
    // reference.
    if (auto* p = sampler.get())
        p->removeChangeListener(this);
}

const juce::DrawablePath* PlayModeToggle::symbolIcon() const
{
    auto* sheet = styleSheet();
    if (sheet == nullptr)
        return nullptr;
    auto* player = getSampler();
    // Without a player the loop symbol is shown.
    const auto mode = player != nullptr ? player->getPlayMode() : SamplePlayer::Loop;
    if (mode == SamplePlayer::Loop)
        return &sheet->loopPlainIcon;
    if (mode == SamplePlayer::Track)
        return &sheet->listIcon;
    return nullptr;
}

void PlayModeToggle::mouseDown(const juce::MouseEvent&)
{
    auto* player = getSampler();
    if (player == nullptr)
        return;
    player->toggleMode();
    repaint();
}

void PlayModeToggle::changeListenerCallback(juce::ChangeBroadcaster*) { repaint(); }

void PlayModeToggle::paint(juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto text = findColour(StyleSheet::textColorId);
    g.setColour(findColour(StyleSheet::raisedColorId).withAlpha(0.5f));
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.5f);
    g.setColour(text);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::italic }, StyleSheet::standardKerning));
    g.drawText("mode", 0, 0, getWidth(), 20, juce::Justification::centred, true);

    // The symbol takes the lower two thirds, less a margin of 4 pixels: at a height of 60, s is 40
    // and the area runs from 24 to 56, clear of the label's 20 pixels. The jmax calls keep a very
    // small component from giving a negative size.
    const auto s = juce::jmin(2.0f * h / 3.0f, h);
    const auto area = juce::Rectangle<float>(4.0f, h - s + 4.0f, juce::jmax(w - 8.0f, 0.0f),
                                             juce::jmax(s - 8.0f, 0.0f));
    if (auto* icon = symbolIcon())
    {
        icon->drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    auto* player = getSampler();
    const auto y = 2.0f * h / 3.0f;
    // The player is checked again because symbolIcon also returns null when there is no style
    // sheet, whether or not a player exists.
    if (player != nullptr && player->getPlayMode() == SamplePlayer::OneShot)
    {
        juce::Path arrow;
        arrow.addArrow({ 5.0f, y, w - 10.0f, y }, 4.0f, 10.0f, 10.0f);
        g.fillPath(arrow);
        return;
    }
    // The remaining case is a bar with a tick at each end. Loop and track modes end up here too
    // when no style sheet is installed.
    g.drawLine(7.0f, y, w - 7.0f, y, 2.5f);
    g.drawLine(7.0f, y - 5.0f, 7.0f, y + 5.0f, 2.5f);
    g.drawLine(w - 7.0f, y - 5.0f, w - 7.0f, y + 5.0f, 2.5f);
}
