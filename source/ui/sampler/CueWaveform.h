#pragma once

#include "ui/sampler/WaveformViewer.h"

// The cue panel's waveform: a click near a cue selects it and a drag moves it; a click elsewhere marks a
// pending position, which "+" turns into the first empty cue, and "-" clears the selected cue. Cues are
// found and placed in the visible range, so a zoomed track's cues are where they are drawn. Message thread.
class CueWaveform : public WaveformViewer
{
public:
    static constexpr int hitDistance = 10;
    static constexpr int buttonsFromHeight = 31;

    CueWaveform(SamplePlayer* player, CueControl* cues);

    void setCues(CueControl* cues) noexcept { cueSet = cues; }
    CueControl* getCues() const noexcept { return cueSet; }
    int getSelectedCue() const noexcept { return selected; }
    int getPendingPosition() const noexcept { return pending; }
    // The pending position as a fraction of the clip, -1 without one.
    float getCurrentPosition() const;
    void addCueAtPos();
    void remCue();
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    // A loaded clip of non-zero length, and a cue set to edit.
    bool takesMouse() const;
    float fractionAt(float x) const;
    float xOfCue(float cue) const;
    int cueNear(float x) const;
    void refreshButtons();

    int selected = -1;
    int pending = -1;
    juce::TextButton addButton { "+" }, removeButton { "-" };
    CueControl* cueSet = nullptr;

    JUCE_DECLARE_NON_COPYABLE(CueWaveform)
};
