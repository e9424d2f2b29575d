/*
 * Connects the panel's controls to one limiter in both directions. User changes go straight to the
 * limiter through the control callbacks, while its change messages lead to refreshUI(), which sets
 * the controls silently so that no value circles back. Attack and release are converted between
 * milliseconds and samples on the way, which needs a known internal rate. The reduction bar is not
 * a control: paint() and describeFrame() both derive it from the limiter's present gain through
 * reductionBarBounds(), so the frame check and the picture agree.
 */
#include "ui/effects/dynamics/LimiterControl.h"

#include "framework/nodes/SimpleLimiter.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <cmath>

LimiterControl::LimiterControl(SimpleLimiter* limiterToEdit) : limiter(limiterToEdit)
{
    jassert(limiter != nullptr);

    buildButtonImages();
    enableButton.setClickingTogglesState(true);

    thresholdSlider.setRange(-12.0, -3.0);
    // Child components are painted over their parent, so a visible track would hide the reduction
    // bar that paint() draws underneath.
    thresholdSlider.setColour(juce::Slider::trackColourId, juce::Colours::transparentBlack);

    attackSlider.setRange(0.1, 20.0);
    releaseSlider.setRange(5.0, 2500.0);
    for (auto* knob : { &attackSlider, &releaseSlider })
    {
        knob->setTextValueSuffix("ms");
        knob->setNumDecimalPlacesToDisplay(0);
    }

    // The casts give the list one element type; without them it could not be deduced from a button
    // and sliders.
    for (juce::Component* c : { (juce::Component*) &enableButton, (juce::Component*) &thresholdSlider,
                                (juce::Component*) &attackSlider, (juce::Component*) &releaseSlider })
        addAndMakeVisible(c);

    thresholdSlider.onValueChange = [this] { limiter->setThreshold((float) thresholdSlider.getValue()); };
    // Without a rate the milliseconds have no length in samples: the stored lengths are kept, never
    // overwritten with 0.
    attackSlider.onValueChange = [this] {
        if (const float k = samplesPerMs(); k > 0.0f)
            limiter->setAttack((float) attackSlider.getValue() * k);
    };
    releaseSlider.onValueChange = [this] {
        if (const float k = samplesPerMs(); k > 0.0f)
            limiter->setRelease((float) releaseSlider.getValue() * k);
    };
    enableButton.onClick = [this] { limiter->setEnabled(enableButton.getToggleState()); };

    enableButton.setToggleState(limiter->isEnabled(), juce::dontSendNotification);
    limiter->addChangeListener(this);
}

// The limiter outlives the panel and would otherwise go on calling a destroyed listener.
LimiterControl::~LimiterControl() { limiter->removeChangeListener(this); }

void LimiterControl::buildButtonImages()
{
    // The button copies the drawables it is given, so the temporary sheet used as a fallback may
    // disappear right after the call.
    auto apply = [this](const StyleSheet& sheet) {
        enableButton.setImages(&sheet.onOffIcon, nullptr, nullptr, nullptr, &sheet.onOffActiveIcon);
    };
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        apply(*sheet);
    else
        apply(StyleSheet());
}

float LimiterControl::samplesPerMs() const
{
    const float rate = sharedData->getInternalSampleRate();
    // At 48000 Hz this is 48, so an attack of 10 ms is stored as 480 samples.
    return rate > 0.0f && std::isfinite(rate) ? rate / 1000.0f : 0.0f;
}

void LimiterControl::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;

    // Setting the controls must not write back: a slider clamps to its range, and the clamped value
    // would replace the limiter's stored one.
    enableButton.setToggleState(limiter->isEnabled(), juce::dontSendNotification);
    thresholdSlider.setValue(limiter->getThreshold(), juce::dontSendNotification);
    // The reverse of the knob callbacks: 480 samples at 48 per millisecond show as 10 ms. Without
    // a rate the knobs keep their position.
    if (const float k = samplesPerMs(); k > 0.0f)
    {
        attackSlider.setValue(limiter->getAttack() / k, juce::dontSendNotification);
        releaseSlider.setValue(limiter->getRelease() / k, juce::dontSendNotification);
    }
    repaint();
}

float LimiterControl::reductionFraction(float gain) noexcept
{
    // A gain of 0.25 is about -12 dB and fills half of the 24 dB scale. Zero, negative or
    // non-finite gains count as -100 dB and fill the bar, and a gain above 1 gives 0.
    const float db = gain > 0.0f && std::isfinite(gain) ? juce::jmax(20.0f * std::log10(gain), -100.0f) : -100.0f;
    return juce::jlimit(0.0f, 1.0f, -db / fullScaleReductionDb);
}

juce::Rectangle<float> LimiterControl::reductionBarBounds() const
{
    if (! limiter->isEnabled())
        return {};
    // The fill starts 2 pixels inside the slider's bounds and is capped at the inner height. For a
    // bar 100 high, half reduction gives 50 pixels and full reduction 96.
    const auto bar = thresholdSlider.getBounds().toFloat();
    const float r = reductionFraction(limiter->getCurrentGain());
    const auto inner = bar.reduced(2.0f);
    return { inner.getX(), inner.getY(), juce::jmax(bar.getWidth() - 4.0f, 0.0f),
             juce::jmin(juce::jmax(bar.getHeight() - 4.0f, 0.0f), r * bar.getHeight()) };
}

void LimiterControl::describeFrame(FrameSignature& frame)
{
    // The bar's reach and colour follow the limiter's gain; the rest is static.
    const auto fill = reductionBarBounds();
    frame.addQuantised(fill.getPosition()).addQuantised(fill.getBottomRight());
    // An empty fill shows no colour, so the reduction is added just while there is a bar to tint.
    if (! fill.isEmpty())
        frame.addQuantised(reductionFraction(limiter->getCurrentGain()), 256.0);
}

void LimiterControl::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(StyleSheet::paletteColour(*this, StyleSheet::panelColorId, juce::Colours::darkgrey).withAlpha(0.66f));

    if (const auto fill = reductionBarBounds(); ! fill.isEmpty())
    {
        const float r = reductionFraction(limiter->getCurrentGain());
        g.setColour(juce::Colours::gold.withBrightness(0.3f + 0.6f * r).withRotatedHue(0.07f * r));
        g.fillRect(fill);
    }

    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
    g.setColour(text.withAlpha(0.66f));
    g.setFont(12.0f);
    const auto a = attackSlider.getBounds(), r = releaseSlider.getBounds();
    g.drawText("A", a.getX(), a.getY() - 20, a.getWidth(), 17, juce::Justification::centred);
    g.drawText("R", r.getX(), r.getY() - 20, r.getWidth(), 17, juce::Justification::centred);

    // The title has to come last, because the transform stays on the graphics context. A quarter
    // turn about (10, 53) moves the box to x 0 .. 20 and y 25 .. 63, between the button ending at
    // 20 and the bar starting at 70.
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, 10.0f, 53.0f));
    g.setFont(10.0f);
    g.drawText(juce::String("Limiter").toUpperCase(), 0, 43, 38, 20, juce::Justification::centredLeft, false);
}

void LimiterControl::resized()
{
    const int w = getWidth(), h = getHeight();
    enableButton.setBounds(0, 0, 20, 20);
    thresholdSlider.setBounds(0, 70, 20, juce::jmax(0, h - 74));
    // A narrower panel leaves the knobs at the bounds they already have, which are empty if it was
    // never wider.
    if (w < knobsFromWidth)
        return;
    // The 33 pixel knobs keep 4 pixels to the right edge. At a height of 200 the attack knob
    // starts near y = 50 and the release knob near 127, leaving room for the letters 20 pixels
    // above each.
    attackSlider.setBounds(
        juce::Rectangle<float>((float) (w - 37), (float) (h / 3) - 16.5f, 33.0f, 33.0f).toNearestInt());
    releaseSlider.setBounds(
        juce::Rectangle<float>((float) (w - 37), (float) (2 * h / 3) - 6.5f, 33.0f, 33.0f).toNearestInt());
}
