// The pad's painting: frame, download ring, scrolling waveform, state icon, the administrators' mark and
// the shine.
#include "ui/sampler/SamplerPad.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

// Traces the level from right to left across the pad, closes the shape along the bottom, then
// squeezes it into a band and adds a shallower reflection. The path stays empty without a player
// or a size.
void SamplerPad::build_wave_path(juce::Graphics&)
{
    wavePath.clear();
    auto* player = getSampler();
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (player == nullptr || w <= 0.0f || h <= 0.0f)
        return;

    const auto length = player->clipLength();
    // The pad shows a quarter of a measure with the play position in the middle. With a measure of
    // 88200 samples the window is 22050, and on a 60 pixel pad each RMS reading spans 367 samples.
    const auto window = (double) sharedData->getMeasureLengthSamples() / 4.0;
    const auto position = (double) (int) player->getPlayPosition();
    // A position beyond the clip's end falls back to its start.
    const auto centre = position <= length ? position : 0.0;
    const bool wraps = player->getPlayMode() == SamplePlayer::Loop && length >= 1.0;
    const auto rmsWindow = (int) (window / (double) w);

    wavePath.startNewSubPath(w, h);
    for (int x = getWidth(); x >= 0; x -= 2)
    {
        auto at = (int) (centre - window / 2.0 + window * (double) x / (double) w);
        // Only loops wrap; otherwise positions outside the clip are passed to getCachedRMS() as
        // they are.
        if (wraps && (at < 0 || (double) at >= length))
        {
            const auto n = (int) length;
            // The second addition and remainder are needed because C++ remainders keep the sign:
            // with n 1000 and at -2500 the first gives -500, the second 500.
            at = ((n + at) % n + n) % n;
        }
        const auto rms = player->getCachedRMS(at, rmsWindow, -1);
        // Maps -60 dB to 0 and 0 dB to 1. An RMS of 0.1 is -20 dB, so level 0.67 and a point a
        // third of the way down. Zero skips the logarithm and gets a negative level, drawn on the
        // bottom edge.
        const auto level = rms > 0.0f ? (juce::jmax(20.0f * std::log10(rms), -100.0f) + 60.0f) / 60.0f : -40.0f / 60.0f;
        wavePath.lineTo((float) x, level < 0.0f ? h : (1.0f - juce::jmin(level, 1.0f)) * h);
    }
    wavePath.lineTo(0.0f, h);

    // A silent window gives a flat line, which has no height to scale by; it is left along the
    // bottom edge.
    if (wavePath.getBounds().getHeight() <= 0.0f)
        return;
    // Stretching to a fixed height makes the window's loudest point fill the band, however quiet
    // the clip is.
    wavePath.scaleToFit(0.0f, 0.0f, w, h / 4.0f, false);
    wavePathMirror = wavePath;
    wavePathMirror.applyTransform(juce::AffineTransform::verticalFlip(h));
    // The flipped copy hangs from the wave's base line at half its height. After the final shift,
    // a 60 pixel pad has the wave from 30 to 45 and the reflection from 45 to 52.5.
    wavePathMirror.scaleToFit(0.0f, h / 4.0f, w, h / 8.0f, false);
    wavePath.addPath(wavePathMirror);
    wavePath.applyTransform(juce::AffineTransform::translation(0.0f, h / 2.0f));
}

namespace
{
// Where the pad's wave window stands, in eighths of a pixel: the wave scrolls with it.
double waveOffset(SamplePlayer& player, MySharedData& shared, int width)
{
    // Converts the play position to pixels: with a 22050 sample window and 60 pixels, 11025
    // samples is 30. A zero window yields 0 instead of dividing by zero.
    const auto window = (double) shared.getMeasureLengthSamples() / 4.0;
    return window > 0.0 ? (double) player.getPlayPosition() * (double) width / window : 0.0;
}
} // namespace

// Gathers the state that paint() draws from, so the signature changes when the picture would.
// Anything new that paint() reads from the player or the mouse should be added here too.
void SamplerPad::describeFrame(FrameSignature& frame)
{
    auto* player = getSampler();
    frame.add(static_cast<const void*>(player));
    if (player == nullptr)
        return;
    const bool over = isMouseOver();
    frame.add(player->isFocused()).add(over).add(dropHover).add(player->isLoadingOrSaving());
    frame.add(over && isInLaunchArea(getMouseXYRelative().toFloat()));
    frame.addQuantised(player->isDownloading() ? (double) player->getDownloadProgress() : 0.0, 1024.0);
    const auto icon = player->getStateIcon();
    frame.add((int) icon.first).add(icon.second);
    const bool loaded = player->isLoaded();
    frame.add(loaded).add(player->isRecording()).add(player->isStacking());
    if (loaded)
    {
        frame.addQuantised(player->getOutputNode().getOutputLevel(-1), 512.0);
        // The wave's position and shape count only while it moves; on a stopped pad they leave the
        // signature alone.
        if (player->isPlaying() || player->isRecording())
            frame.addQuantised(waveOffset(*player, *sharedData, getWidth()))
                .add(player->clipLength())
                .add((int) player->getPlayMode())
                .add(sharedData->getMeasureLengthSamples());
    }
    frame.add(sharedData->isUserAdmin());
}

void SamplerPad::paint(juce::Graphics& g)
{
    auto* player = getSampler();
    if (player == nullptr)
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto accent = findColour(StyleSheet::accentColorId);
    const bool focused = player->isFocused();

    // The tints build on each other, so order matters: hover brightens, a drop mixes in 60%
    // accent, and focus comes last with 75% accent and dominates.
    auto c = player->getStateColour().interpolatedWith(findColour(StyleSheet::raisedColorId), 0.33f);
    if (isMouseOver())
        c = c.withMultipliedBrightness(1.3f);
    if (dropHover)
        c = c.interpolatedWith(accent, 0.6f);
    if (focused)
        c = c.interpolatedWith(accent, 0.75f);

    g.setGradientFill(
        juce::ColourGradient(c, w / 2.0f, h / 2.0f, c.withMultipliedBrightness(1.5f).withRotatedHue(0.1f), w, h, true));
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.5f);

    const auto progress = player->isDownloading() ? player->getDownloadProgress() : 0.0f;
    // Once a download has made progress, the ring replaces the wave, icon and mark; at exactly 0
    // the normal picture is still drawn.
    if (progress > 0.0f)
    {
        const auto m = w / 6.0f;
        juce::Path ring;
        // The angle runs clockwise from the top: progress 0.5 draws half a ring, and values over 1
        // are held at a full turn.
        ring.addPieSegment(m, m, w - 2.0f * m, h - 2.0f * m, 0.0f,
                           juce::jmin(progress, 1.0f) * juce::MathConstants<float>::twoPi, 0.75f);
        g.setColour(c.withRotatedHue(progress * 0.2f + 0.1f));
        g.fillPath(ring);
    }
    else
    {
        auto wave = findColour(StyleSheet::raisedColorId);
        if (focused)
            wave = wave.brighter(0.4f);
        if (player->isRecording() || player->isStacking())
            wave = wave.interpolatedWith(juce::Colours::red, 0.9f);
        paintWave(g, *player, wave);

        if (isMouseOver() && isInLaunchArea(getMouseXYRelative().toFloat()))
            c = c.withMultipliedBrightness(1.6f).withMultipliedSaturation(1.6f).withRotatedHue(0.05f);
        paintStateIcon(g, *player, c);

        // A clip with no "asset" child at all is marked too, because a missing child reads as an
        // invalid tree without properties.
        if (sharedData->isUserAdmin() && player->isLoaded()
            && ! player->getCurrentMetadata().getChildWithName("asset").hasProperty("id"))
        {
            g.setColour(juce::Colours::red);
            g.setFont(StyleSheet::getFont({ 15.0f, juce::Font::plain }, StyleSheet::standardKerning));
            g.drawText("!", getWidth() - 20, 5, 15, 15, juce::Justification::centred, false);
        }
    }
    paintShine(g, this);
}

void SamplerPad::paintWave(juce::Graphics& g, SamplePlayer& player, juce::Colour w)
{
    if (! player.isLoaded())
    {
        // Emptying the path also forces a rebuild when a clip is next loaded.
        wavePath.clear();
        return;
    }
    // A still pad keeps its wave until its clip, size or window changes.
    const auto key = FrameSignature()
                         .add(player.clipLength())
                         .add(getWidth())
                         .add(getHeight())
                         .add(sharedData->getMeasureLengthSamples())
                         .add(player.getPlayPosition())
                         .add((int) player.getPlayMode())
                         .getValue();
    // While playing or recording the wave is rebuilt on each paint, as its content can change even
    // when the key does not.
    if (player.isPlaying() || player.isRecording() || key != waveKey || wavePath.isEmpty())
    {
        build_wave_path(g);
        waveKey = key;
    }

    const auto width = (float) getWidth(), h = (float) getHeight();
    // The out node's level as it comes: the mean of the two channels' recent RMS.
    const auto level = player.getOutputNode().getOutputLevel(-1);
    // The level lifts the centre's brightness, by half at level 1, so the fill pulses with the
    // sound.
    g.setGradientFill(juce::ColourGradient(w.withMultipliedBrightness(1.0f + 0.5f * level), width / 2.0f, h / 2.0f,
                                           w.withAlpha(0.15f), width, h / 2.0f, true));
    g.fillPath(wavePath);
    const auto w2 = w.withMultipliedBrightness(1.5f).withRotatedHue(0.1f).withMultipliedSaturation(1.3f);
    g.setGradientFill(juce::ColourGradient(w2, width / 2.0f, h / 2.0f, w2.withAlpha(0.05f), width, h / 2.0f, true));
    g.strokePath(wavePath, juce::PathStrokeType(1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void SamplerPad::paintStateIcon(juce::Graphics& g, SamplePlayer& player, juce::Colour c)
{
    const auto which = player.getStateIcon();
    if (! stateIconValid || which != stateIconKey)
    {
        stateIcon.setPath(player.getStatePath());
        stateIcon.setStrokeType(juce::PathStrokeType(4.0f));
        stateIconKey = which;
        stateIconValid = true;
        // Resetting the remembered colour makes the test below set both fills again for the new
        // path.
        stateIconColour = juce::Colours::transparentBlack;
    }
    if (stateIcon.getPath().isEmpty())
        return;
    if (c != stateIconColour)
    {
        stateIcon.setStrokeFill(c.withMultipliedBrightness(1.5f));
        stateIcon.setFill(c.withMultipliedBrightness(0.6f));
        stateIconColour = c;
    }
    const auto w = (float) getWidth(), h = (float) getHeight();
    // On a 60 pixel pad the icon fills 24 by 24 pixels from (4, 4), inside the launch area it
    // stands for. Its proportions give way to the box.
    stateIcon.drawWithin(g, { 4.0f, 4.0f, 4.0f * w / 10.0f, 4.0f * h / 10.0f }, juce::RectanglePlacement::stretchToFit,
                         1.0f);
}
