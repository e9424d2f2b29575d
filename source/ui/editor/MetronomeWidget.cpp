/*
 * Turns taps and typed text into a tempo for the shared play head, and shows that play head's
 * tempo in the label. Neither input handler writes the label itself: both call setBpm(), and the
 * timer later reads the tempo back and updates the text, which also picks up changes made
 * elsewhere. The same timer drops a first tap that gets no second one, with firstTapTime as the
 * state shared between it and buttonClicked().
 */
#include "ui/editor/MetronomeWidget.h"

#include <cmath>

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr double defaultBpm = 120.0;

double clampedBpm(double bpm) { return juce::jlimit(MetronomeWidget::minBpm, MetronomeWidget::maxBpm, bpm); }
} // namespace

MetronomeWidget::MetronomeWidget() : clock([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    // Matches the initial shownBpm of 120, so the timer leaves this text alone until the play head
    // reports another tempo.
    bpmLabel.setText("120", juce::dontSendNotification);
    bpmLabel.setEditable(true, false, false); // leaving the field commits what was typed
    bpmLabel.addListener(this);

    tapButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    tapButton.setColour(juce::TextButton::textColourOffId, findColour(StyleSheet::textColorId));
    tapButton.addListener(this);

    addAndMakeVisible(tapButton);
    addAndMakeVisible(display);
    addAndMakeVisible(bpmLabel);
    startTimer(refreshPeriodMs);
}

MetronomeWidget::~MetronomeWidget()
{
    stopTimer();
    tapButton.removeListener(this);
    bpmLabel.removeListener(this);
}

// An empty function is ignored, because calling it would throw. The clock must not read exactly
// 0.0 at a first tap, since that value stands for "no tap pending".
void MetronomeWidget::setClock(std::function<double()> millisecondClock)
{
    if (millisecondClock)
        clock = std::move(millisecondClock);
}

// Called wherever firstTapTime changes, so that the button's colours follow the pending state.
void MetronomeWidget::setTapColours(bool armed)
{
    tapButton.setColour(juce::TextButton::buttonOnColourId,
                        armed ? juce::Colours::gold : findColour(StyleSheet::panelColorId));
    tapButton.setColour(juce::TextButton::textColourOffId,
                        armed ? juce::Colours::black : findColour(StyleSheet::textColorId));
}

void MetronomeWidget::buttonClicked(juce::Button* button)
{
    if (button != &tapButton)
        return;

    const double now = clock();
    if (firstTapTime == 0.0)
    {
        firstTapTime = now;
        setTapColours(true);
        return;
    }

    // Taps 500 ms apart give 60000 / 500 = 120 BPM; 100 ms apart give 600, which is clamped to
    // 300. The time-out ends slow pairs, so tapping reaches down to about 30, while typing can
    // reach 20.
    const double interval = now - firstTapTime;
    // Two taps within the same millisecond are as fast as taps can go.
    const double bpm = interval > 0.0 ? clampedBpm(60000.0 / interval) : maxBpm;
    sharedData->getPlayHead().setBpm(static_cast<float>(bpm));
    // Each pair stands alone: a third tap starts a new measurement instead of extending this one.
    firstTapTime = 0.0;
    setTapColours(false);
}

void MetronomeWidget::labelTextChanged(juce::Label* label)
{
    if (label != &bpmLabel)
        return;
    // Text that is no number reads as 0, and so as the slowest tempo.
    const auto typed = static_cast<double>(bpmLabel.getText().getFloatValue());
    // The finite check comes before the clamp because a NaN fails both of jlimit's comparisons and
    // would pass through unchanged.
    sharedData->getPlayHead().setBpm(static_cast<float>(clampedBpm(std::isfinite(typed) ? typed : 0.0)));
}

void MetronomeWidget::timerCallback()
{
    const auto position = sharedData->getPlayHead().getPosition();
    const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
    const bool present = bpm.hasValue() && std::isfinite(*bpm);

    // An unchanged tempo must not touch the label, since setText() closes an editor the user has
    // open.
    if (! (present && *bpm == shownBpm))
    {
        shownBpm = present ? *bpm : defaultBpm;
        // Tempi beyond the int range cannot be shown as an integer; they show as the limit.
        const auto shown = juce::jlimit(-2147483520.0, 2147483520.0, shownBpm);
        // Sent without notification: otherwise labelTextChanged() would write the truncated text
        // back, and a tempo of 127.5 would become 127.
        bpmLabel.setText(juce::String(static_cast<int>(shown)), juce::dontSendNotification);
    }

    if (firstTapTime != 0.0 && clock() - firstTapTime > tapTimeoutMs)
    {
        firstTapTime = 0.0;
        setTapColours(false);
    }
}

void MetronomeWidget::resized()
{
    const int h = getHeight(), w = getWidth();
    // The 25 pixels to the left are kept for the "BPM" caption that paint() draws.
    tapButton.setBounds(25, 2, 30, h - 4);
    bpmLabel.setBounds(tapButton.getRight(), 3, 40, h - 6);
    display.setBounds(bpmLabel.getRight(), 4, w - bpmLabel.getRight() - 3, h - 8);
}

void MetronomeWidget::paint(juce::Graphics& g)
{
    const int h = getHeight();
    g.fillAll(findColour(StyleSheet::backgroundColorId));
    g.setColour(findColour(StyleSheet::panelColorId));
    g.drawRect(getLocalBounds(), 1);
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(juce::Font(11.0f, juce::Font::italic));
    g.drawText("BPM", juce::Rectangle<int>(3, 0, 25, h), juce::Justification::centredLeft, true);
}
