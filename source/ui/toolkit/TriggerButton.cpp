/*
 * Draws and handles a split button whose face follows two answers from its owner, isArmed and
 * isActive. refreshColorsByState turns the parameter's colour and those answers into colour ids
 * set on the component, and paint reads them back through the style sheet's palette lookup, so a
 * colour change shows only after both have run. paint works in layers: the face, an armed outline,
 * the optional triggerPath, the arrow on the left, then the parameter's icon or the button's name
 * on the right.
 */
#include "ui/toolkit/TriggerButton.h"

#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/StyleSheet.h"

// The owner's answers are plain functions that announce no change, so the timer has to poll them
// by repainting.
TriggerButton::TriggerButton(MidiParam* p) : QV_Button(p) { startTimer(repaintIntervalMs); }

TriggerButton::~TriggerButton() { stopTimer(); }

void TriggerButton::mouseDown(const juce::MouseEvent& e)
{
    // Integer halves: at width 81 the left part is x 0 to 39. A press further right never reaches
    // the base class, so it leaves the parameter alone.
    if (e.getMouseDownX() < getWidth() / 2)
    {
        QV_Button::mouseDown(e);
        return;
    }
    if (onClick)
        onClick();
    repaint();
}

void TriggerButton::refreshColorsByState(bool on)
{
    // The parameter and its value object must both exist here; neither pointer is checked.
    auto c = getMidiParam()->getParam()->getColor();
    if (! on)
        c = c.withMultipliedBrightness(0.5f).withMultipliedSaturation(0.5f);
    // The first test is for an empty std::function, which would throw when called; the second asks
    // the owner.
    if (isArmed && isArmed())
    {
        const auto accent = on ? juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::accentColorId)
                               : juce::Colours::lightgrey.darker(0.4f);
        setColour(StyleSheet::accentColorId, accent);
        // While armed, the accent replaces the parameter's colour as the face: an accent of
        // brightness 0.8 gives a face of 0.56.
        c = accent.withBrightness(accent.getBrightness() * 0.7f);
    }
    if (isActive && isActive())
        c = c.withMultipliedBrightness(1.3f);
    setColour(StyleSheet::raisedColorId, c);
    setColour(juce::TextButton::buttonColourId, c.withMultipliedBrightness(0.5f));
    setColour(juce::TextButton::buttonOnColourId, c);
}

void TriggerButton::paint(juce::Graphics& g)
{
    const bool armed = isArmed && isArmed();
    // Active counts only together with armed here, so an unarmed button keeps its idle look.
    const bool active = armed && isActive && isActive();
    const bool hovered = isMouseOver();
    auto c = StyleSheet::paletteColour(*this, StyleSheet::raisedColorId, juce::Colours::grey);
    paintAsButton(g, *this, hovered, active, armed);

    const auto w = (float) getWidth(), h = (float) getHeight();
    if (armed)
    {
        g.setColour(StyleSheet::paletteColour(*this, StyleSheet::accentColorId, juce::Colours::orange)
                        .withBrightness(juce::jmin(1.0f, c.getBrightness() * 1.2f)));
        g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, h / 3.0f - 2.0f, 1.5f);
    }
    // This tests whether the function is set at all, not its answer: an isArmed that returns false
    // does not dim the colour.
    if (! isArmed)
        c = c.withMultipliedSaturation(0.5f);

    if (! triggerPath.isEmpty())
    {
        auto pathColour = (active || hovered) ? c.withMultipliedAlpha(0.33f).withBrightness(0.0f) : c;
        if (! isArmed)
            pathColour = pathColour.withMultipliedBrightness(0.5f).withMultipliedSaturation(0.5f);
        // At width 100 and triggerWidth 0.4 the area is 32 wide from x 4; the outer jmax keeps
        // narrow buttons from getting a negative size.
        const juce::Rectangle<float> area(4.0f, 6.0f, juce::jmax(juce::jmin(w, triggerWidth * w) - 8.0f, 0.0f),
                                          juce::jmax(h - 12.0f, 0.0f));
        // Fitted on a copy, so triggerPath keeps its own coordinates and each paint starts from
        // the same shape.
        auto path = triggerPath;
        if (! area.isEmpty())
            path.applyTransform(juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                                    .getTransformToFit(path.getBounds(), area));
        g.setGradientFill(juce::ColourGradient(pathColour.withMultipliedAlpha(0.66f), 0.33f * w, 0.0f,
                                               pathColour.withMultipliedAlpha(0.1f), 0.7f * w, 0.0f, false));
        g.strokePath(path, juce::PathStrokeType(1.5f));
        // With a trigger path, an idle button stops here: arrow, icon and name appear only while
        // it is active or hovered.
        if (! active && ! hovered)
            return;
    }

    const bool overTrigger = hovered && (float) getMouseXYRelative().x < 0.4f * w;
    auto bright = (isActive && isActive()) ? c.brighter(0.4f) : c;
    // Under any other look-and-feel the arrow is left out.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
    {
        auto arrow = sheet->triggerArrowIcon.getPath();
        const juce::Rectangle<float> area(6.0f, 6.0f, juce::jmax(juce::jmin(w, 0.4f * w) - 8.0f, 0.0f),
                                          juce::jmax(h - 12.0f, 0.0f));
        if (! area.isEmpty() && ! arrow.isEmpty())
        {
            arrow.applyTransform(juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                                     .getTransformToFit(arrow.getBounds(), area));
            g.setColour(bright.withAlpha(active ? 1.0f : 0.25f));
            g.fillPath(arrow);
            g.setColour(bright.withAlpha(active || overTrigger ? 0.7f : 0.33f));
            g.strokePath(arrow, juce::PathStrokeType(1.5f));
        }
    }

    auto* valueObject = getMidiParam()->getParam();
    const auto& iconPath = active ? valueObject->getOnIconPath() : valueObject->getIconPath();
    const auto half = juce::jmin(w, w / 2.0f);
    const juce::Rectangle<float> right(w - half, 2.0f, juce::jmax(half - 8.0f, 0.0f), juce::jmax(h - 4.0f, 0.0f));
    if (iconPath.isEmpty())
    {
        g.setColour(c);
        g.setFont(StyleSheet::getFont({ 13.0f, juce::Font::italic }, StyleSheet::standardKerning));
        g.drawText(getName(), getLocalBounds().withTrimmedLeft(getWidth() / 2), juce::Justification::centred, true);
        return;
    }
    juce::DrawablePath icon;
    icon.setPath(iconPath);
    // A DrawablePath is filled black by default; clearing the fill leaves just the outline.
    icon.setFill(juce::Colours::transparentBlack);
    icon.setStrokeFill(c);
    icon.setStrokeThickness(1.0f);
    icon.drawWithin(g, right, juce::RectanglePlacement::centred, overTrigger && ! active ? 0.5f : 1.0f);
}
