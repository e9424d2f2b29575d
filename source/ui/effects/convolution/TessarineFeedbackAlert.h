#pragma once

#include "ui/effects/convolution/TessarineUI.h"

// The reverb's feedback alert over the whole editor: shown within one tick once the effect reports
// feedback, cleared (the effect's flag with it) by a click. Message thread.
class TessarineUI::FeedbackAlert : public juce::Component, private juce::Timer
{
public:
    static constexpr int tickMs = 333;

    explicit FeedbackAlert(TessarineProcessor* processor);
    ~FeedbackAlert() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    void timerCallback() override;

    TessarineProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FeedbackAlert)
};
