#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>

class FFTProcessor;

// The small options panel of a spectrum view: what is shown ("Out", "In/Out", "Diff"), how it is coloured
// ("Spectrum", "Mono", "Highlight") and the analyser's FFT length ("S", "M", "L" = 50, 100, 250 ms).
// The owner interprets type and colour through onOptionsChanged and stores them. Message thread.
class FFTGraphOptions : public ColorShiftingComponent
{
public:
    static constexpr float lengthMs[3] = { 50.0f, 100.0f, 250.0f };

    explicit FFTGraphOptions(FFTProcessor* processor);
    ~FFTGraphOptions() override;

    void refreshUI();
    void resized() override;
    void paint(juce::Graphics& g) override;

    // Button i of a row clicked: stores the selection and tells the owner or the analyser.
    void typeClicked(int i);
    void colourClicked(int i);
    void lengthClicked(int i);

    std::function<void(int type, int colour)> onOptionsChanged;

    juce::OwnedArray<juce::Button> lengthButtons, typeButtons, colourButtons;
    int type = 0, colour = 0, length = 0;

private:
    FFTProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FFTGraphOptions)
};
