/*
 * Keeps a draggable handle aligned with one cue of a player. The cue point itself stays in the
 * player: a drag writes it there, and checkLocation reads it back to place the handle. Both use
 * the parent view's visible range, so the handle has to be placed again whenever that range
 * changes.
 */
#include "ui/sampler/PositionIndicator.h"

#include "ui/sampler/WaveformViewer.h"

PositionIndicator::PositionIndicator(SamplePlayer* player, int cueIndex) : sampler(player), index(cueIndex)
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus(true);
    // The handle listens to its own keys, which is how the two-argument keyPressed gets called;
    // the destructor undoes it.
    addKeyListener(this);
}

PositionIndicator::~PositionIndicator() { removeKeyListener(this); }

void PositionIndicator::checkLocation(float start, float width)
{
    auto* player = getSampler();
    auto* parent = dynamic_cast<WaveformViewer*>(getParentComponent());
    // Without a player, a suitable parent or a cue at this index, the handle keeps its present
    // place and visibility.
    if (player == nullptr || parent == nullptr || index >= player->getCues().getNumCues())
        return;

    const auto value = (float) player->getCues().getCuePoint(index);
    if (value == -1.0f || value < start || value > start + width || width <= 0.0f)
    {
        setVisible(false);
        return;
    }
    // The track has a margin of 4 pixels at each side, and 10 is half the handle's width. For a
    // cue at 0.5, a range from 0.25 to 0.75 and a parent 408 wide, x is 0.5 * 400 + 4 - 10 = 194,
    // which centres the handle on 204.
    const int x = (int) ((value - start) / width * (float) (parent->getWidth() - 8) + 4.0f - 10.0f);
    setBounds(x, 1, handleWidth, parent->getHeight() - 2);
    setVisible(true);
    repaint();
}

void PositionIndicator::mouseDown(const juce::MouseEvent&)
{
    if (dynamic_cast<WaveformViewer*>(getParentComponent()) != nullptr && onClick)
        onClick();
}

void PositionIndicator::mouseDrag(const juce::MouseEvent& e)
{
    auto* view = dynamic_cast<WaveformViewer*>(getParentComponent());
    auto* player = getSampler();
    if (view == nullptr || player == nullptr)
        return;

    // Screen coordinates are used because the handle moves during the drag, which would shift
    // positions measured relative to it.
    const auto area = view->getScreenBounds();
    const float f = juce::jlimit(
        0.0f, 1.0f, (e.getScreenPosition().toFloat().x - (float) area.getX()) / (float) std::max(1, area.getWidth()));
    player->setCuePoint(index, view->getVisibleStart() + f * view->getVisibleWidth());
    // Tells the player's listeners about the moved cue.
    player->sendChangeMessage();
    checkLocation(view->getVisibleStart(), view->getVisibleWidth());
}

bool PositionIndicator::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (dynamic_cast<WaveformViewer*>(getParentComponent()) == nullptr)
        return false;
    if (auto* player = getSampler())
        if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
            player->setCuePoint(index, -1.0f);
    // False is returned even after a cue was cleared, so the key press goes on to other handlers.
    return false;
}

void PositionIndicator::paint(juce::Graphics& g)
{
    if (dynamic_cast<WaveformViewer*>(getParentComponent()) == nullptr)
        return;

    // Each cue's hue is 0.03 further round the colour circle, so index 7 is shifted by 0.21. A
    // selected handle is brightened whether or not the mouse is over it.
    auto colour = findColour(StyleSheet::accentColorId).withRotatedHue((float) index * 0.03f).withBrightness(0.6f);
    if (selected)
        colour = colour.withBrightness(1.0f).withMultipliedLightness(1.3f);
    else if (isMouseOver())
        colour = colour.withMultipliedBrightness(1.2f);
    g.setColour(colour);

    const float mid = (float) getWidth() / 2.0f;
    // A handle lower than 31 pixels has its number left out and the line drawn over its full
    // height.
    if (getHeight() < 31)
    {
        g.drawLine(mid, 0.0f, mid, (float) getHeight());
        return;
    }
    g.drawText(juce::String(index + 1), 0, 0, getWidth(), 15, juce::Justification::centred, true);
    g.drawLine(mid, 15.0f, mid, (float) getHeight());
}
