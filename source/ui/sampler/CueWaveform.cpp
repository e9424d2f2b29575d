/*
 * Turns presses and drags on a clip's waveform into edits of a cue set. Two fields carry the state
 * from a press to the buttons: the index of the selected cue and the pending pixel column, each -1
 * when there is none. A press sets one and resets the other, so they are not both set at once.
 * Pixels and clip fractions convert through the visible range, and the buttons are refreshed
 * whenever a press, an add or a removal changes the selection.
 */
#include "ui/sampler/CueWaveform.h"

#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

CueWaveform::CueWaveform(SamplePlayer* player, CueControl* cues) : WaveformViewer(player), cueSet(cues)
{
    setName("Cues");
    setWantsKeyboardFocus(true);
    for (auto* b : { &addButton, &removeButton })
    {
        b->setColour(juce::TextButton::buttonColourId, findColour(StyleSheet::textColorId));
        b->setColour(juce::TextButton::buttonOnColourId, findColour(StyleSheet::textColorId));
        // Added hidden: refreshButtons shows them once the view is high enough.
        addChildComponent(b);
    }
    addButton.onClick = [this] { addCueAtPos(); };
    removeButton.onClick = [this] { remCue(); };
    resized();
}

// The mouse handlers must pass this test first, because cueNear and the drag use the cue set
// without a null check of their own.
bool CueWaveform::takesMouse() const
{
    auto* player = getSampler();
    return cueSet != nullptr && player != nullptr && ! player->getClip().isLoading() && player->clipLength() > 0.0
           && getWidth() > 0;
}

// With a visible range starting at 0.25 and 0.5 wide in a view of 400 pixels, x = 100 gives 0.25 +
// 0.5 * 100 / 400 = 0.375. xOfCue is the inverse and takes 0.375 back to 100.
float CueWaveform::fractionAt(float x) const
{
    return getVisibleStart() + getVisibleWidth() * x / (float) juce::jmax(getWidth(), 1);
}

float CueWaveform::xOfCue(float cue) const
{
    // An empty visible range counts as the whole clip, which avoids a division by zero.
    const auto width = getVisibleWidth() > 0.0f ? getVisibleWidth() : 1.0f;
    return (cue - getVisibleStart()) / width * (float) getWidth();
}

// Distances are measured in pixels, so the catch area stays the same at every zoom. Empty cues are
// negative and are skipped. With cues drawn at 100 and 108, a press at 101 finds the one at 108 if
// it has the higher index, although the other is nearer.
int CueWaveform::cueNear(float x) const
{
    int found = -1;
    for (int i = 0; i < cueSet->getNumCues(); ++i)
    {
        const auto cue = (float) cueSet->getCuePoint(i);
        if (cue >= 0.0f && std::abs(xOfCue(cue) - x) <= (float) hitDistance)
            found = i; // the later cue in cue order wins
    }
    return found;
}

// The mark is kept as a pixel column, so its fraction is worked out on each call and changes when
// the visible range does.
float CueWaveform::getCurrentPosition() const { return pending < 0 ? -1.0f : fractionAt((float) pending); }

void CueWaveform::mouseMove(const juce::MouseEvent& e)
{
    if (! takesMouse())
        return;
    setMouseCursor(cueNear(e.position.x) >= 0 ? juce::MouseCursor::DraggingHandCursor
                                              : juce::MouseCursor::NormalCursor);
}

void CueWaveform::mouseDown(const juce::MouseEvent& e)
{
    if (! takesMouse())
        return;
    auto* player = getSampler();
    selected = cueNear(e.position.x);
    if (selected >= 0)
    {
        pending = -1;
    }
    else
    {
        pending = juce::jlimit(0, getWidth(), juce::roundToInt(e.position.x));
        // Only play points move the position, and only a playing player takes a jump: a stopped one keeps
        // its place. The jump stays inside the clip.
        if (player->isPlaying())
        {
            const auto length = player->clipLength();
            // The target stops one unit short of the end: for a length of 240, the fraction 0.5
            // gives 120 and 1.0 gives 239. The inner jmax keeps the upper limit from going below
            // zero for a clip shorter than 1.
            const auto target = juce::jlimit(0.0, juce::jmax(length - 1.0, 0.0),
                                             (double) fractionAt((float) pending) * length);
            player->addPlayPoint(target, 0.0, SamplePlayer::jumpGain);
        }
    }
    refreshButtons();
    repaint();
}

void CueWaveform::mouseDrag(const juce::MouseEvent& e)
{
    if (! takesMouse())
        return;
    // Clamping to the view keeps a dragged cue or mark within the visible range when the mouse
    // leaves the component.
    const auto x = juce::jlimit(0.0f, (float) getWidth(), e.position.x);
    if (selected >= 0)
        cueSet->setCuePoint(selected, juce::jlimit(0.0f, 1.0f, fractionAt(x)));
    else
        pending = juce::roundToInt(x);
    repaint();
}

void CueWaveform::addCueAtPos()
{
    // The cue set belongs to the player: without the player it is gone too.
    if (cueSet == nullptr || getSampler() == nullptr || pending < 0)
        return;
    // Fills the first empty slot, which is one with a negative cue point. When none is empty the
    // loop runs out and the pending mark stays.
    for (int i = 0; i < cueSet->getNumCues(); ++i)
    {
        if (cueSet->getCuePoint(i) >= 0.0)
            continue;
        cueSet->setCuePoint(i, juce::jlimit(0.0f, 1.0f, fractionAt((float) pending)));
        pending = -1;
        // The new cue becomes the selection, so the remove button acts on it at once.
        selected = i;
        refreshButtons();
        repaint();
        return;
    }
}

void CueWaveform::remCue()
{
    if (cueSet == nullptr || getSampler() == nullptr || selected < 0)
        return;
    cueSet->clearCue(selected);
    selected = -1;
    refreshButtons();
    resized();
}

void CueWaveform::refreshButtons()
{
    if (! RefreshReadiness::isReady(*this))
        return;
    const bool shown = getHeight() >= buttonsFromHeight;
    addButton.setVisible(shown);
    removeButton.setVisible(shown);
    // The buttons sit side by side, 4 pixels from the top and right edges: in a view 350 wide they
    // start at 306 and 326.
    addButton.setBounds(getWidth() - 44, 4, 20, 20);
    removeButton.setBounds(getWidth() - 24, 4, 20, 20);
    addButton.setEnabled(pending >= 0);
    removeButton.setEnabled(selected >= 0);
}

void CueWaveform::resized()
{
    if (getSampler() == nullptr)
        return;
    getLoadButton().setVisible(false);
    // The navigator takes the bottom quarter: at a height of 100 it starts at 75 and is 25 high.
    if (auto* nav = getNavigator())
        nav->setBounds(1, 3 * getHeight() / 4, getWidth() - 2, getHeight() / 4);
    // A visible handle would receive presses in place of this view, whose mouseDown does its own
    // hit test.
    for (int i = 0; i < CueControl::numCues; ++i)
        if (auto* handle = getIndicator(i))
            handle->setVisible(false);
}

void CueWaveform::describeFrame(FrameSignature& frame)
{
    frame.add(getPathBuildCount()).add(pending).add(isDropHovering());
}

void CueWaveform::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 70)
        return;
    const auto raised = findColour(StyleSheet::raisedColorId);
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    g.setColour(raised.withMultipliedAlpha(0.5f));
    g.fillPath(getPath());
    g.setColour(raised);
    g.strokePath(getPath(), juce::PathStrokeType(1.2f));
    if (pending >= 0)
    {
        g.setColour(juce::Colours::grey);
        g.drawVerticalLine(pending, 2.0f, (float) (h - 2));
    }
    g.setColour(findColour(StyleSheet::backgroundColorId));
    // One plate behind both buttons with a border of one pixel, 42 by 22. Its width relies on
    // refreshButtons placing two equal buttons next to each other.
    g.fillRect(addButton.getX() - 1, addButton.getY() - 1, 2 * addButton.getWidth() + 2, addButton.getHeight() + 2);
    paintEdges(g);
}
