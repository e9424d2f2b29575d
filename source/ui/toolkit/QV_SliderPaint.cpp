// The slider's looks: the choice of look, the button, bar and fader looks and the link overlay.
#include "ui/toolkit/QV_Slider.h"

#include "framework/shared/MySharedData.h"
#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

#include <cmath>

juce::Colour QV_Slider::paletteColour(int id) const
{
    return StyleSheet::paletteColour(*this, id, juce::Colours::grey);
}

// Without a parameter or a value object at the end of the chain, the slider's own main colour
// stands in.
juce::Colour QV_Slider::topMasterColour() const
{
    auto* p = param.get();
    if (p == nullptr)
        return mainColour;
    // A chain of masters ends at the primary processor's parameter; the bound keeps a bad link from looping.
    for (int hops = 0; hops < 16 && p->getMasterParameter() != nullptr; ++hops)
        p = p->getMasterParameter();
    return p->getParam() != nullptr ? p->getParam()->getColor() : mainColour;
}

juce::Colour QV_Slider::modulationColour() const
{
    auto* p = boundParam();
    return p != nullptr ? p->getParam()->audioModColour : juce::Colours::yellow;
}

// Brings the slider's state in line with the parameter, derives three shades of its colour, picks
// a look and lays the link overlay on top. The looks read the shades from members, so these have
// to be set before any look is drawn.
void QV_Slider::paint(juce::Graphics& g)
{
    auto* p = param.get();
    if (p == nullptr)
    {
        g.fillAll(paletteColour(StyleSheet::deepBackgroundColorId).withAlpha(0.75f));
        return;
    }

    // Host automation moves the value without a change message; the timer compares with this.
    lastPaintedValue = p->getValue();
    lastPaintedModulation = p->getVisualModValue();
    // The parameter decides whether the slider is enabled; this comes before the hover and colour
    // steps, which ask isEnabled().
    setEnabled(p->isEnabled());
    refreshColors();
    copyColoursToLabel();

    if (getWidth() < 5 || getHeight() < 5 || labelMode)
        return;

    const bool hover = isMouseOverOrDragging(true) && isEnabled();
    auto* valueObject = p->getParam();

    // A stored colour with zero alpha counts as no colour of its own, and the palette's raised
    // colour is used.
    const auto base = valueObject != nullptr && valueObject->getStoredColor().getAlpha() > 0
                          ? valueObject->getColor()
                          : paletteColour(StyleSheet::raisedColorId);
    auto main = base.withBrightness(0.75f);
    if (! isEnabled())
        main = main.withMultipliedSaturation(0.5f);
    // The comparison uses the colour before hover and MIDI learn tints, so moving the mouse over
    // the slider does not mark the layers dirty each time.
    if (main != unhoveredMain)
    {
        unhoveredMain = main;
        mainColour = main;
        refreshSVGs(false);
    }
    mainColour = main;
    midColour = main.withMultipliedBrightness(0.5f);
    darkColour = main.withMultipliedBrightness(0.25f);
    // The main shade has brightness 0.75, so the hover factor takes it to 0.975, still below full
    // brightness.
    if (hover)
    {
        mainColour = mainColour.withMultipliedBrightness(1.3f);
        midColour = midColour.withMultipliedBrightness(1.3f);
        darkColour = darkColour.withMultipliedBrightness(1.3f);
    }

    // The looks below use the value object without a check, so a parameter that has none ends here
    // with a plain panel.
    if (valueObject == nullptr)
    {
        g.setColour(paletteColour(StyleSheet::deepBackgroundColorId).withAlpha(0.5f));
        g.fillRect(2, 2, getWidth() - 4, getHeight() - 4);
        return;
    }

    // During MIDI learn the shades move 30 percent towards orange when the parameter is mapped and
    // towards green when it is not.
    if (p->isMidiLearnEnabled())
    {
        const auto target = p->isMappedToMidi() ? juce::Colours::orange : juce::Colours::green;
        mainColour = mainColour.interpolatedWith(target, 0.3f);
        midColour = midColour.interpolatedWith(target, 0.3f);
        darkColour = darkColour.interpolatedWith(target, 0.3f);
    }

    const auto v = p->getValue();
    const auto d = p->getVisualModValue();
    // Modulation can overshoot, so v = 0.8 with d = 0.5 gives m = 1. The raw d is passed along as
    // well, for looks that need its sign or full size.
    const auto m = juce::jlimit(0.0f, 1.0f, v + d);
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (isButtonMode())
        paint_button(g, v);
    else if (style == shapeFollowingStyle)
    {
        // A slider of 200 by 50 becomes a horizontal bar and one of 60 by 80 a knob. updateValue()
        // picks its drag mapping from the proportions too, so a change here needs one there.
        if (! forceKnob && w >= 2.0f * h)
            paint_bar_horizontal(g, v, d, m, juce::jmax(w, h), juce::jmin(w, h));
        else if (! forceKnob && h > 2.0f * w)
            paint_bar_vertical(g, v, d, m);
        else
            paint_rotary(g, v, d, m);
    }
    else
        paint_linear(g, d);

    paintLinkOverlay(g, hover);
}

void QV_Slider::paintLinkOverlay(juce::Graphics& g, bool hover)
{
    auto* p = boundParam();
    if (! sharedData->linkMode || p == nullptr)
        return;

    auto* valueObject = p->getParam();
    auto* source = sharedData->getFocusedMod();
    // While an audio source has the focus, a parameter without audioRateFlag is dimmed and gets no
    // highlight, even under the mouse.
    if (source != nullptr && source->getType() == AutoMod::AUDIO && ! valueObject->audioRateFlag)
    {
        g.fillAll(juce::Colours::black.withAlpha(0.5f));
        return;
    }

    // White marks a parameter without links. Hover takes the shared link colour; existing links
    // show the master's colour, mixed with the audio modulation colour unless that is yellow.
    juce::Colour colour = juce::Colours::white;
    if (hover)
        colour = sharedData->linkColour;
    else if (valueObject->hasAnyModLinks())
    {
        colour = topMasterColour();
        if (valueObject->audioModColour != juce::Colours::yellow)
            colour = colour.interpolatedWith(valueObject->audioModColour, 0.3f);
    }

    const bool strong = hover || valueObject->hasAnyModLinks();
    g.fillAll(colour.withAlpha(strong ? 0.3f : 0.125f));
    if (hover)
    {
        g.setColour(colour);
        g.drawRect(getLocalBounds(), 1);
    }
}

void QV_Slider::paint_button(juce::Graphics& g, float v)
{
    // Hiding the label also keeps mouseDoubleClick() from opening the text editor on a button.
    label.setVisible(false);
    auto area = getLocalBounds().toFloat();
    if (getHeight() > 24)
    {
        g.setColour(paletteColour(StyleSheet::textColorId).withMultipliedAlpha(0.7f));
        TextFit::draw(g, getName(), StyleSheet::getFont({ 10.0f, juce::Font::plain }, StyleSheet::standardKerning),
                      area.withHeight(10.0f), juce::Justification::centred);
        // The name takes 10 pixels and 12 are removed, which leaves a gap of 2 above the icon.
        area.removeFromTop((float) juce::jmin(12, getHeight()));
    }

    auto* valueObject = boundParam()->getParam();
    // Just a value of exactly 1 shows the "on" icon.
    const auto& icon = v == 1.0f ? valueObject->getOnIconPath() : valueObject->getIconPath();
    // The margin is capped at half of each side, so a tiny button ends with an empty area, not a
    // negative one.
    area = area.reduced(juce::jmin(2.0f, area.getWidth() / 2.0f), juce::jmin(2.0f, area.getHeight() / 2.0f));
    if (icon.isEmpty() || area.isEmpty())
        return;

    // A large icon is shrunk to fit, while a small one keeps its size and is centred.
    const auto placement = juce::RectanglePlacement(juce::RectanglePlacement::centred
                                                    | juce::RectanglePlacement::onlyReduceInSize);
    g.setColour(mainColour.withAlpha(1.0f));
    g.fillPath(icon, placement.getTransformToFit(icon.getBounds(), area));
}

// Hands the recent modulation spans to the caller's painter, oldest and faintest first. The source
// is the frozen trail that timerCallback() fades out or, while modulation is running, its live
// ring of spans.
void QV_Slider::paintTrailSpans(const std::function<void(float, float, float)>& span, float alphaScale)
{
    const auto draw = [&](float low, float high, float alpha) {
        // A span of zero at both ends carries no modulation and is skipped.
        if (low == 0.0f && high == 0.0f)
            return;
        span(low, high, alpha);
    };

    if (modTrailLength >= 1)
    {
        // With four spans and a scale of 0.05, the alpha rises from 0.005 for the oldest to 0.75 *
        // 0.05 + 0.005 = 0.0425 for the newest, before the fade is applied.
        for (int i = 0; i < modTrailLength; ++i)
            draw(modTrailLow[(size_t) i], modTrailHigh[(size_t) i],
                 ((float) i / (float) modTrailLength * alphaScale + 0.005f) * modTrailAlpha);
    }
    else if (modHistoryCount >= 1)
    {
        const auto k = juce::jmin(modHistoryCount, historySize);
        for (int j = 0; j < k; ++j)
        {
            // This is the same slot arithmetic as in timerCallback(), so the two must change
            // together.
            const auto slot = (size_t) ((modHistoryCount - k + j) % historySize);
            draw(modHistoryLow[slot], modHistoryHigh[slot], (float) j / (float) k * alphaScale + 0.005f);
        }
    }
}

// Draws the bar lying down, with length L and thickness T. paint_bar_vertical() reuses it under a
// rotation, so the code here works from L and T and not from the component's size.
void QV_Slider::paint_bar_horizontal(juce::Graphics& g, float v, float d, float m, float L, float T)
{
    juce::Graphics::ScopedSaveState state(g);
    // Half a turn about the centre makes the fill grow from the other end; the saved state undoes
    // it on return.
    if (inverted)
        g.addTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi, L / 2.0f, T / 2.0f));

    g.setColour(paletteColour(StyleSheet::deepBackgroundColorId));
    g.fillRect(0.0f, 0.0f, L, T);
    const auto fill = midColour.withMultipliedBrightness(v * 0.4f + 0.5f);
    g.setColour(fill);
    g.fillRect(1.5f, 1.5f, juce::jmax(v * L, 0.0f), juce::jmax(T - 3.0f, 0.0f));

    const auto modColour = modulationColour();
    paintTrailSpans(
        [&](float low, float high, float alpha) {
            const auto x0 = juce::jmax((m + low) * L, 0.0f), x1 = juce::jmin((m + high) * L, L);
            if (x1 <= x0)
                return;
            g.setColour(modColour.withAlpha(alpha));
            g.fillRect(x0, 0.0f, x1 - x0, T);
        },
        0.025f);

    // The recording mark takes the place of the modulation span, so the two are not drawn
    // together.
    if (boundParam()->getParam()->recordingMark.load())
    {
        g.setColour(juce::Colours::red.withAlpha(0.5f));
        g.fillRect(1.5f, 1.5f, juce::jmax((L - 8.0f) * v, 0.0f), T - 3.0f);
    }
    else if (d != 0.0f)
    {
        const auto x0 = juce::jmin(v * L, m * L), x1 = juce::jmax(v * L, m * L);
        const auto span = juce::Rectangle<float>(x0, 1.5f, x1 - x0, T - 3.0f);
        const auto master = topMasterColour();
        // The colour fades in from the value towards v + d, which is not limited: when modulation
        // overshoots, the gradient ends beyond the bar and the visible part stays fainter.
        g.setGradientFill(juce::ColourGradient(master.withAlpha(0.0f), v * L, 0.0f, master.withAlpha(0.33f),
                                               (v + d) * L, 0.0f, false));
        g.fillRect(span);
        g.drawRect(span, 2.0f);
    }

    g.setGradientFill(juce::ColourGradient(fill.withBrightness(0.0f).withAlpha(0.2f), 0.0f, 0.0f,
                                           fill.withBrightness(0.8f).withAlpha(0.2f), 0.0f, T, false));
    // For L = 100 the frame starts at -0.5 and is 101 wide, so half of its line falls outside the
    // bar.
    g.drawRect(-0.5f, -0.5f, juce::jmax(L - 3.0f, 0.0f) + 4.0f, juce::jmax(T - 3.0f, 0.0f) + 4.0f, 1.0f);
}

void QV_Slider::paint_bar_vertical(juce::Graphics& g, float v, float d, float m)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Graphics::ScopedSaveState state(g);
    // A point x along the bar lands at height h - x, so the bar's start is at the bottom and the
    // value grows upwards.
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi).translated(0.0f, h));
    paint_bar_horizontal(g, v, d, m, juce::jmax(w, h), juce::jmin(w, h));
}

void QV_Slider::paint_linear(juce::Graphics& g, float d)
{
    auto* p = boundParam();
    auto v = p->getValue();
    if (p->isInverted())
        v = 1.0f - v;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto deep = paletteColour(StyleSheet::deepBackgroundColorId);
    const auto background = paletteColour(StyleSheet::backgroundColorId);
    const auto panel = paletteColour(StyleSheet::panelColorId);
    const auto raised = paletteColour(StyleSheet::raisedColorId);

    if (w > h)
    {
        const auto track = juce::Rectangle<float>(2.0f, h / 2.0f - 5.0f, w - 4.0f, 10.0f);
        g.setColour(deep.withAlpha(0.75f));
        g.fillRoundedRectangle(track, 5.0f);
        g.setGradientFill(juce::ColourGradient(background, 0.0f, track.getY(), panel, 0.0f, track.getBottom(), false));
        g.drawRoundedRectangle(track, 5.0f, 1.0f);

        // The thumb is 12 wide and centred on the value but held inside the slider. For w = 100, a
        // value of 0.02 gives x = 0, 0.5 gives 44 and 1 gives 88.
        const auto x = v * w < 6.0f ? 0.0f : juce::jmin(v * w, w - 6.0f) - 6.0f;
        const auto thumb = juce::Rectangle<float>(x, 1.0f, 12.0f, h - 2.0f);
        g.setColour(background);
        g.fillRoundedRectangle(thumb, 5.0f);
        g.setGradientFill(juce::ColourGradient(raised, 0.0f, thumb.getY(), deep, 0.0f, thumb.getBottom(), false));
        g.drawRoundedRectangle(thumb, 5.0f, 1.0f);
        const auto inner = juce::Rectangle<float>(x + 1.0f, 2.0f, 10.0f, h - 4.0f);
        // This gradient runs opposite to the outer one, dark at the top, which gives the thumb a
        // bevelled edge.
        g.setGradientFill(juce::ColourGradient(deep, 0.0f, inner.getY(), raised, 0.0f, inner.getBottom(), false));
        g.drawRoundedRectangle(inner, 4.0f, 1.0f);
        return;
    }

    if (h < 28.0f)
        return;
    const auto l = (float) label.getHeight();
    // The top of the slider is left to the label. With h = 100 and a label of 14, the track starts
    // at 16 and is 82 long, ending 2 pixels above the bottom.
    const auto top = l + 2.0f, H = h - 4.0f - l;
    if (H < 20.0f)
        return;

    const auto b = deep.getBrightness();
    // Brightness past 1 wraps around instead of sticking at 1: a deep colour of 0.8 gives outline
    // shades of 0.1 and 0.3, which stand out against it.
    const auto frac = [](float x) { return x - std::floor(x); };
    const auto x = w / 2.0f - 3.0f;
    const auto track = juce::Rectangle<float>(x, top, 6.0f, H);
    g.setColour(deep.withAlpha(0.66f));
    g.fillRoundedRectangle(track, 3.0f);
    g.setGradientFill(juce::ColourGradient(deep.withBrightness(frac(b + 0.3f)), 0.0f, top,
                                           deep.withBrightness(frac(b + 0.5f)), 0.0f, top + H, false));
    g.drawRoundedRectangle(track, 3.0f, 1.3f);

    const auto t = juce::jmax(h / 20.0f, 10.0f);
    // The thumb's centre is kept far enough in for the whole thumb to fit. With h = 100 and a
    // label of 14, t is 10, and the centre stays between 20 and 94 although the track runs from 16
    // to 98.
    const auto c = juce::jlimit(t / 2.0f + l + 1.0f, h - t / 2.0f - 1.0f, top + (1.0f - v) * H);

    if (d != 0.0f)
    {
        // The far end is the modulated position, limited to the track. The minimum and the
        // absolute difference below let the span run up or down from the thumb.
        const auto far = top + juce::jlimit(0.0f, 1.0f, 1.0f - (d + v)) * H;
        const auto span = juce::Rectangle<float>(x + 1.0f, juce::jmin(c, far), 4.0f, std::abs(far - c));
        const auto master = topMasterColour();
        g.setGradientFill(
            juce::ColourGradient(master.withAlpha(0.0f), 0.0f, c, master.withAlpha(0.5f), 0.0f, far, false));
        g.fillRect(span);
        g.drawRect(span, 2.0f);
    }

    const auto thumb = juce::Rectangle<float>(0.0f, c - t / 2.0f, w - 2.0f, t);
    g.setGradientFill(juce::ColourGradient(darkColour.withAlpha(0.9f), 0.0f, c + 0.1f * t, background.withAlpha(0.6f),
                                           0.0f, c + 0.8f * t, false));
    g.fillRoundedRectangle(thumb, h / 3.0f);
    g.setGradientFill(juce::ColourGradient(raised.withMultipliedBrightness(1.25f), 0.0f, c + 0.1f * t,
                                           background.withAlpha(0.6f), 0.0f, c + 0.8f * t, false));
    g.drawRoundedRectangle(thumb, h / 3.0f, 1.25f);
}
