#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class FFT_History;
class FFT_Frame;
class MySharedData;

// One bar of analysis frames as a scrolling colour image: a column per frame, the mel frequency axis
// upwards, brightness for the value, with a cursor on the frame being filled, a frequency grid, a faint
// light and bevelled edges. Columns are drawn as the history fills them; each frame is read once, under
// the history's frame lock. Message thread.
class Spectrogram : public SyncRepaintComponent
{
public:
    // A taller image only repeats rows: half of a 32768-point frame would be 65 MB of pixels.
    static constexpr int maximumRows = 720;
    static constexpr int initialColumns = 1000;

    explicit Spectrogram(FFT_History* history);
    ~Spectrogram() override;

    // The value drawn for a row at normalised height y (0 bottom, 1 top) of the selected type.
    float getSpectralDataForY(const FFT_Frame* frame, float y) const;
    void setFocusedFrame(FFT_Frame* frame) { focusedFrame = frame; }

    void paint(juce::Graphics& g) override;
    void paintInfo(juce::Graphics& g);
    void resized() override;

    void drawGraphs() {}
    void drawInfo() {}
    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseMove(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent&) override {}

    // Draws frame c of frameCount into its columns of the image.
    void drawFrame(const FFT_Frame* frame, int c, int frameCount);

    const juce::Image& getImage() const noexcept { return image; }
    int getLastDrawnFrame() const noexcept { return lastDrawnFrame; }

    juce::ComboBox typeSelector;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    void drawNewColumns();
    void paintBevels(juce::Graphics& g);

    FFT_History* history;
    juce::Image image;
    juce::ComboBox unusedSelector;
    juce::SharedResourcePointer<MySharedData> sharedData;
    FFT_Frame* focusedFrame = nullptr;
    int lastDrawnFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Spectrogram)
};
