// The waveform view's drawing: the compact bar, the empty states, the path, play line, title and trail.
#include "ui/sampler/WaveformViewer.h"

#include "ui/toolkit/PaintShine.h"

namespace
{
juce::Font viewFont(float height) { return juce::Font(height, juce::Font::italic); }
} // namespace

// Gives the play or record position as a pixel column, or -1 when there is none to show. With
// length 1000, start 0.5, visible width 0.25 and a view 400 wide, the window is 500 to 750 and
// position 600 lands on x = 160. Callers test the sign.
float WaveformViewer::getPlayPos_X()
{
    auto* player = getSampler();
    if (player == nullptr || ! (player->isPlaying() || player->isRecording()))
        return -1.0f;
    const float length = clipLength();
    const auto p = (float) (player->isRecording() ? player->getRecordPosition() : player->getPlayPosition());
    const float s = visibleStart * length, e = s + visibleWidth * length;
    // Both bounds are strict, so a clip of length 0 (s and e both 0) leaves here and the division
    // below has a non-zero divisor.
    if (! (s < p && p < e))
        return -1.0f;
    return (p - s) / (e - s) * (float) getWidth();
}

// The track title wins over the file name. "kick_p" from either source is shown as "kick".
juce::String WaveformViewer::titleText() const
{
    auto* player = getSampler();
    if (player == nullptr)
        return {};
    auto title = player->getTrackTitle();
    if (title.isEmpty())
        title = player->getClip().getFile().getFileNameWithoutExtension();
    // A store preview's suffix is no part of its name.
    if (title.endsWith("_p"))
        title = title.dropLastCharacters(2);
    return title;
}

// Called at the end of the full and the empty drawing, so that the border lies on top of
// everything else.
void WaveformViewer::paintEdges(juce::Graphics& g)
{
    if (! dropHover)
        return;
    g.setColour(juce::Colours::greenyellow);
    g.drawRect(getLocalBounds(), 2);
    setMouseCursor(juce::MouseCursor::CopyingCursor);
}

// Draws a thin groove with a round knob at the play position, for views lower than compactHeight.
void WaveformViewer::paintCompact(juce::Graphics& g, SamplePlayer& player)
{
    for (auto* child : getChildren())
        child->setVisible(false);
    // The bar leaves most of the area unpainted, so the parent has to be drawn behind it.
    setOpaque(false);

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour(juce::Colours::grey);
    g.fillRoundedRectangle(5.0f, h / 2.0f - 2.0f, w - 10.0f, 4.0f, 2.0f);

    const float length = clipLength();
    // When idle, or with a length of 0, the knob rests at the left end.
    const float p = player.isPlaying() && length > 0.0f
                        ? juce::jlimit(0.0f, 1.0f, (float) (player.getPlayPosition() / (double) length))
                        : 0.0f;
    // The knob's left edge travels over w - d, which keeps it inside the view: with h = 20 and w =
    // 115, d is 15 and p = 0.5 puts the edge at 50.
    const float d = 0.75f * h;
    g.setColour(juce::Colours::white);
    g.fillEllipse(p * (w - d), h / 2.0f - d / 2.0f, d, d);
}

void WaveformViewer::paintEmpty(juce::Graphics& g, SamplePlayer& player)
{
    const int w = getWidth(), h = getHeight();
    const auto text = findColour(StyleSheet::textColorId);
    if (player.isDownloading())
    {
        // The clamp keeps the pie between nothing and a full turn; 0.25 gives a quarter.
        const float progress = juce::jlimit(0.0f, 1.0f, player.getDownloadProgress());
        juce::Path pie;
        pie.addPieSegment((float) w / 2.0f - 20.0f, (float) h / 2.0f - 20.0f, 40.0f, 40.0f, 0.0f,
                          progress * juce::MathConstants<float>::twoPi, 0.0f);
        g.setColour(text);
        g.fillPath(pie);
    }
    else
    {
        g.setColour(text.withAlpha(0.5f));
        g.setFont(viewFont(11.0f));
        if (player.isLoadingOrSaving())
            g.drawText("... loading ...", 0, h / 2, w, h / 2, juce::Justification::centred);
        else
            g.drawText("drop audio here", 0, h / 2 + 4, w, h / 2 - 8, juce::Justification::centredTop);
    }

    // Left visible, they would stand over a view that has no waveform.
    for (auto* indicator : indicators)
        indicator->setVisible(false);
    paintEdges(g);
}

// Collects the values the drawing depends on, so that two frames which look different get
// different signatures. Anything new that paint reads needs an entry here too. The path itself is
// represented by pathBuilds, which RebuildPath raises whenever it clears the path.
void WaveformViewer::describeFrame(FrameSignature& frame)
{
    auto* player = getSampler();
    frame.add(static_cast<const void*>(player)).add(dropHover).add(pathBuilds).add(baseColour);
    if (player == nullptr)
        return;
    const bool drawable = hasDrawableClip();
    frame.add(drawable).add(player->isRecording()).add(player->isStacking());
    if (! drawable)
    {
        const bool downloading = player->isDownloading();
        frame.add(downloading).add(player->isLoadingOrSaving());
        // The progress counts just while the pie is shown; otherwise it would change the signature
        // without changing the picture.
        if (downloading)
            frame.addQuantised((double) player->getDownloadProgress(), 1024.0);
        return;
    }

    const float length = clipLength();
    if (getHeight() < compactHeight)
    {
        frame.addQuantised(player->isPlaying() && length > 0.0f
                               ? (double) player->getPlayPosition() / (double) length * (double) getWidth()
                               : 0.0);
        return;
    }
    const float x = getPlayPos_X();
    frame.addQuantised(x);
    // Without a play line paint draws no trail, so the trail's values do not matter.
    if (x < 0.0f)
        return;
    // The trail: its length follows the speed, its colour the level and the envelope.
    float trail = 10.0f * player->getCurrentRate();
    if (auto* deck = player->getLinkedTurntable())
        trail *= deck->getDeckCurrentSpeed();
    // The trail is computed as in paintTrail, and the two formulas have to change together.
    frame.addQuantised(trail)
        .addQuantised(player->getOutputNode().getOutputLevel(-1), 256.0)
        .addQuantised(player->getEnvelope().getShownValue(), 256.0)
        .add((int) player->getPlayMode())
        .add(player->isTrack());
}

void WaveformViewer::paint(juce::Graphics& g)
{
    auto* player = getSampler();
    const int w = getWidth(), h = getHeight();
    if (w < 70 || h < 10 || player == nullptr)
        return;
    refreshColors();

    // An existing path is drawn as it stands; paint does not compare it with the current size or
    // clip.
    if (path.isEmpty() && isOnScreen())
        RebuildPath();

    // Tested before the empty states, so a low view shows its bar even without a drawable clip.
    if (h < compactHeight)
    {
        paintCompact(g, *player);
        return;
    }

    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
    if (! hasDrawableClip())
    {
        paintEmpty(g, *player);
        return;
    }

    // The line goes under the waveform, while the trail that belongs to it is painted over the
    // waveform further down.
    const float x = getPlayPos_X();
    if (x >= 0.0f)
    {
        g.setColour(juce::Colours::white.withAlpha(0.66f));
        g.drawVerticalLine((int) x, 0.0f, (float) h);
    }

    const auto fw = (float) w, fh = (float) h;
    const auto c = baseColour.withBrightness(0.7f).withSaturation(0.4f);
    g.setGradientFill(fill);
    g.fillPath(path);
    // The centre line uses the same fill as the path, so silent stretches and clips too short for
    // a waveform still show something.
    g.drawLine(4.0f, fh / 2.0f, fw - 8.0f, fh / 2.0f);
    g.setGradientFill(juce::ColourGradient(c, fw / 2.0f, fh / 2.0f,
                                           c.withRotatedHue(0.1f).withMultipliedBrightness(0.4f), fw / 4.0f, fh, true));
    g.strokePath(path, juce::PathStrokeType(1.2f));

    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.5f));
    g.setFont(viewFont(12.0f));
    // Limited to two thirds of the width; a longer title is cut with an ellipsis.
    g.drawText(titleText(), 5, h - 20, 2 * w / 3, 20, juce::Justification::centredLeft, true);

    if (x >= 0.0f)
        paintTrail(g, *player, x);

    paintShine(g, this);
    paintEdges(g);
}

// Paints the glow behind the play line, first over the background and then, longer, inside the
// waveform. It expects x from getPlayPos_X, already checked to be 0 or more.
void WaveformViewer::paintTrail(juce::Graphics& g, SamplePlayer& player, float x)
{
    // The sign is the direction of play. Rate 2 on a deck at speed -0.5 gives -10: the glow then
    // lies to the right of the line and is 20 pixels wide.
    float trail = 10.0f * player.getCurrentRate();
    if (auto* deck = player.getLinkedTurntable())
        trail *= deck->getDeckCurrentSpeed();
    // An infinite or NaN length would end up in the coordinates of the gradient and the
    // rectangles.
    if (! std::isfinite(trail))
        return;

    // The out node's meter reads a linear RMS: level 1 is full scale, and -100 dB or less is silence.
    const float out = player.getOutputNode().getOutputLevel(-1);
    const float level = out > std::pow(10.0f, -100.0f / 20.0f) ? std::min(out, 1.0f) : 0.0f;
    const bool recordingOrStacking = player.isRecording() || player.isStacking();

    // Faster play turns the hue further, with a trail of 10 giving 0.05 of a turn, and level 0.5
    // gives a brightness factor of 0.7. Recording and stacking show plain red at any level.
    auto colour = recordingOrStacking ? juce::Colours::red
                                      : juce::Colours::yellowgreen.withRotatedHue(trail / 200.0f)
                                            .withMultipliedBrightness(0.4f + 0.6f * level)
                                            .withAlpha(0.4f);
    // In the steady modes env is 1, so the next step neither turns nor fades the colour. Otherwise
    // env 0.5 turns the hue by 0.15 and halves the alpha.
    const bool steady = player.getPlayMode() == SamplePlayer::Loop || player.isTrack() || recordingOrStacking;
    // The value the audio thread publishes at block end: its running state is swapped under it.
    const float env = steady ? 1.0f : player.getEnvelope().getShownValue();
    colour = colour.withRotatedHue((1.0f - env) * 0.3f).withMultipliedAlpha(env);

    const auto h = (float) getHeight();
    // The ramp spans the whole area it fills: twice the trail, behind the line in the direction of play.
    juce::ColourGradient gradient(juce::Colours::transparentBlack, x - 2.0f * trail, 0.0f, colour, x, 0.0f, false);
    // A second stop at 1 goes in after the coloured one. The colour therefore ends sharply at the
    // line, and everything beyond it is transparent.
    gradient.addColour(1.0, juce::Colours::transparentBlack);
    g.setGradientFill(gradient);
    // The rectangle needs a positive width, so reverse play starts it at the line and negates the
    // trail.
    if (trail > 0.0f)
        g.fillRect(x - 2.0f * trail, 0.0f, 2.0f * trail, h);
    else
        g.fillRect(x, 0.0f, -2.0f * trail, h);
    // At standstill or very slow speed the rectangle is under 4 pixels wide, so a plain line marks
    // the spot.
    if (std::abs(trail) < 2.0f)
    {
        g.setColour(colour);
        g.drawLine(x, 0.0f, x, h, 2.0f);
    }

    // The same gradient is stretched to three trails for the waveform: at x = 100 with a trail of
    // 10 it starts at 70 instead of 80. Since both ends are transparent, filling the whole path
    // lights just this stretch.
    gradient.point1 = { x - 3.0f * trail, 0.0f };
    gradient.setColour(0, juce::Colours::transparentBlack);
    gradient.setColour(gradient.getNumColours() - 1, juce::Colours::transparentBlack);
    gradient.addColour(0.99, juce::Colours::blanchedalmond.withAlpha(0.66f));
    // Stops are kept in order of position, so index 1 is the one just added at 0.99.
    if (recordingOrStacking)
        gradient.setColour(1, juce::Colours::orangered.withAlpha(env));
    g.setGradientFill(gradient);
    g.fillPath(path);
}
