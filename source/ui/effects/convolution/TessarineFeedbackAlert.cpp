/*
 * Watches the effect's feedback flag by polling, which goes on while the component is hidden
 * because a juce::Timer does not depend on visibility.
 */
#include "ui/effects/convolution/TessarineFeedbackAlert.h"

#include "effects/convolution/TessarineProcessor.h"
#include "ui/toolkit/StyleSheet.h"

TessarineUI::FeedbackAlert::FeedbackAlert(TessarineProcessor* p) : processor(p) { startTimer(tickMs); }

TessarineUI::FeedbackAlert::~FeedbackAlert() { stopTimer(); }

void TessarineUI::FeedbackAlert::paint(juce::Graphics& g)
{
    // The flag is read again at paint time, so nothing is drawn once it has been cleared
    // elsewhere.
    if (! processor->isFeedbackDetected())
        return;
    g.setColour(findColour(StyleSheet::backgroundColorId).withAlpha(0.7f));
    g.fillRect(getLocalBounds());
    g.setColour(juce::Colours::darkorange);
    g.setFont(juce::Font(22.0f));
    g.drawText("-= Feedback Detected =-", getLocalBounds(), juce::Justification::centred, false);
}

void TessarineUI::FeedbackAlert::timerCallback()
{
    if (! isVisible() && processor->isFeedbackDetected())
    {
        setVisible(true);
        repaint();
    }
}

void TessarineUI::FeedbackAlert::mouseDown(const juce::MouseEvent&)
{
    // The flag must go as well as the component: left set, it would bring the alert back at the
    // next tick.
    processor->clearFeedbackDetected();
    setVisible(false);
}
