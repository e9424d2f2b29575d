/*
 * Paints the on-screen keyboard's white keys, black keys and scroll buttons for the three
 * orientations. The key hooks receive the rectangle of one key and stay inside it, except for the
 * closing line after the last white key. Both kinds of key show their state by laying the pressed
 * overlay and then the hover overlay on their base colour, so a key that is both gets both.
 */
#include "ui/toolkit/QV_MidiKeyboardComponent.h"

namespace
{
using Keyboard = juce::MidiKeyboardComponent;
using Base = juce::KeyboardComponentBase;
} // namespace

juce::String QV_MidiKeyboardComponent::getWhiteNoteText(int midiNoteNumber)
{
    // Only the C keys, whose numbers are multiples of 12, carry a label, and only while the keys
    // are wide enough. With middle C in octave 3, note 72 reads C4 and note 73 stays blank.
    if (getKeyWidth() <= narrowestLabelledKey || midiNoteNumber % 12 != 0)
        return {};
    return juce::MidiMessage::getMidiNoteName(midiNoteNumber, true, true, getOctaveForMiddleC());
}

void QV_MidiKeyboardComponent::drawWhiteNote(int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                             bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    const auto orientation = getOrientation();
    auto c = whiteNoteColour;
    if (isDown)
        c = c.overlaidWith(findColour(Keyboard::keyDownOverlayColourId));
    if (isOver)
        c = c.overlaidWith(findColour(Keyboard::mouseOverKeyOverlayColourId));
    // The hue turns with the key's position along the keyboard, so neighbouring keys differ
    // slightly and a key's tint changes as it scrolls.
    const float along = orientation == Base::horizontalKeyboard ? area.getX() : area.getY();
    g.setColour(c.withRotatedHue(along * hueDriftPerPixel));
    g.fillRect(area);

    if (const auto text = getWhiteNoteText(midiNoteNumber); text.isNotEmpty())
    {
        g.setColour(textColour);
        // The text shrinks with narrow keys and stops growing at 12: a key 10 wide gets height 9,
        // one 20 wide gets 12 rather than 18.
        g.setFont(juce::Font(juce::jmin(12.0f, getKeyWidth() * 0.9f)).withHorizontalScale(0.8f));
        // The label sits at the far end of the key, where a finger does not cover it.
        const auto justification = orientation == Base::horizontalKeyboard ? juce::Justification::centredBottom
                                   : orientation == Base::verticalKeyboardFacingLeft
                                       ? juce::Justification::centredLeft
                                       : juce::Justification::centredRight;
        g.drawFittedText(text, area.reduced(2.0f).toNearestInt(), justification, 1);
    }

    if (lineColour.isTransparent())
        return;
    g.setColour(lineColour);
    // Each key draws just the line on its low-note side, so a boundary between two keys is drawn
    // once, by the higher one. That side is the left, the top or the bottom, depending on the
    // orientation.
    switch (orientation)
    {
        case Base::horizontalKeyboard: g.fillRect(area.withWidth(1.0f)); break;
        case Base::verticalKeyboardFacingLeft: g.fillRect(area.withHeight(1.0f)); break;
        case Base::verticalKeyboardFacingRight: g.fillRect(area.removeFromBottom(1.0f)); break;
        default: break;
    }
    // The last key has no higher neighbour to draw its far boundary, so it draws that line too.
    if (midiNoteNumber != getRangeEnd())
        return;
    // Expanding first puts the line just outside the key: horizontally, a key from x 100 to 120
    // gets its closing line from 120 to 121.
    switch (orientation)
    {
        case Base::horizontalKeyboard: g.fillRect(area.expanded(1.0f, 0.0f).removeFromRight(1.0f)); break;
        case Base::verticalKeyboardFacingLeft: g.fillRect(area.expanded(0.0f, 1.0f).removeFromBottom(1.0f)); break;
        case Base::verticalKeyboardFacingRight: g.fillRect(area.expanded(0.0f, 1.0f).removeFromTop(1.0f)); break;
        default: break;
    }
}

void QV_MidiKeyboardComponent::drawBlackNote(int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour noteFillColour)
{
    auto c = noteFillColour;
    if (isDown)
        c = c.overlaidWith(findColour(Keyboard::keyDownOverlayColourId));
    if (isOver)
        c = c.overlaidWith(findColour(Keyboard::mouseOverKeyOverlayColourId));
    g.setColour(c);
    g.fillRect(area);

    if (isDown)
    {
        // A pressed key gets an outline in the separator colour and returns before the highlight,
        // so it looks flat.
        g.setColour(findColour(Keyboard::keySeparatorLineColourId));
        g.drawRect(area, 1.0f);
        return;
    }

    // The highlight of an unpressed key: a lit strip along most of its length.
    g.setColour(c.withMultipliedBrightness(1.6f));
    // An eighth is cut from each long side and from the playing end. A horizontal key of 16 by 80
    // gets a strip 12 wide and 70 long, starting at its top.
    const float sideIndent = 1.0f / 8.0f, topIndent = 7.0f / 8.0f;
    const float w = area.getWidth(), h = area.getHeight();
    switch (getOrientation())
    {
        case Base::horizontalKeyboard:
            g.fillRect(area.reduced(w * sideIndent, 0.0f).removeFromTop(h * topIndent));
            break;
        case Base::verticalKeyboardFacingLeft:
            g.fillRect(area.reduced(0.0f, h * sideIndent).removeFromRight(w * topIndent));
            break;
        case Base::verticalKeyboardFacingRight:
            g.fillRect(area.reduced(0.0f, h * sideIndent).removeFromLeft(w * topIndent));
            break;
        default: break;
    }
}

void QV_MidiKeyboardComponent::drawUpDownButton(juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed,
                                                bool movesOctavesUp)
{
    g.fillAll(findColour(Base::upDownButtonBackgroundColourId));

    // The angle is a fraction of a clockwise turn from an arrow pointing right: 0.25 points down,
    // 0.5 left and 0.75 up. Facing left, higher notes lie further down, so the octave-up arrow
    // points down.
    float angle = 0.0f;
    switch (getOrientation())
    {
        case Base::horizontalKeyboard: angle = movesOctavesUp ? 0.0f : 0.5f; break;
        case Base::verticalKeyboardFacingLeft: angle = movesOctavesUp ? 0.25f : 0.75f; break;
        case Base::verticalKeyboardFacingRight: angle = movesOctavesUp ? 0.75f : 0.25f; break;
        default: break;
    }

    juce::Path arrow;
    arrow.addTriangle(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    arrow.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::twoPi * angle, 0.5f, 0.5f));
    g.setColour(
        findColour(Base::upDownButtonArrowColourId).withAlpha(isButtonPressed ? 1.0f : (isMouseOver ? 0.6f : 0.4f)));
    // Leaves a one-pixel margin and keeps the proportions: a button of 12 by 40 offers a box of 10
    // by 38, and the arrow becomes 10 by 10 in its centre.
    g.fillPath(arrow, arrow.getTransformToScaleToFit(1.0f, 1.0f, static_cast<float>(w) - 2.0f,
                                                     static_cast<float>(h) - 2.0f, true));
}
