#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/CompactView.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class AudioLevelIndicator;
class CurveGraph;
class HistoryGraph;
class LimiterControl;
class LumetraAP;

// The Lumetra panel: the crossover band with the spectrum across the top, the gain history with the curve
// editor laid over its level area (both on one level scale), the "In" and "Out" meters with the pre- and
// post-gain faders, Auto Makeup, "Mix" and the limiter at the right, and two boxes that float over the
// panel and can be dragged anywhere: "Controls" (drive and the detector's times) and "Morph" (bank A or B,
// morphing on or off, and the morph amount). Below 700 x 400 the history and the curve fill the panel.
// Message thread.
class LumetraUI : public ColorShiftingComponent, public juce::ChangeListener, private juce::AsyncUpdater
{
public:
    // Gives the engine the makers of the LumetraAP's views; ViewHooks::install() calls it.
    static void installMakers();
    class FFTBand;
    class ControlContainer;
    class MorphContainer;

    static constexpr int fullWidth = 700, fullHeight = 450;

    explicit LumetraUI(LumetraAP* processor);
    ~LumetraUI() override;

    void refreshUI();
    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    //==== Children (tests and the editor window) ======================================================
    FFTBand& getBand() noexcept { return *band; }
    HistoryGraph& getHistory() noexcept { return *history; }
    CurveGraph& getCurve() noexcept { return *curve; }
    AudioLevelIndicator& getInMeter() noexcept { return *inMeter; }
    AudioLevelIndicator& getOutMeter() noexcept { return *outMeter; }
    QV_Button& getAutoMakeupButton() noexcept { return autoMakeup; }
    QV_Button& getAutoReleaseButton() noexcept { return autoRelease; }
    juce::TextButton& getPeakButton() noexcept { return peakButton; }
    juce::TextButton& getRmsButton() noexcept { return rmsButton; }
    juce::DrawableButton& getAuditionButton() noexcept { return audition; }
    LimiterControl& getLimiter() noexcept { return *limiter; }
    ControlContainer& getControlsBox() noexcept { return *controlsBox; }
    MorphContainer& getMorphBox() noexcept { return *morphBox; }
    QV_Slider* getControl(int index) const noexcept { return controls[index]; }
    int getNumControls() const noexcept { return controls.size(); }

private:
    void handleAsyncUpdate() override;
    bool isShowing() const;
    void applyBank();
    void buildAuditionImages();
    void layoutFull(int w, int h);
    void layoutCompact(int w, int h);

    LumetraAP* processor;
    juce::OwnedArray<QV_Slider> controls;
    std::unique_ptr<CurveGraph> curve;
    std::unique_ptr<HistoryGraph> history;
    std::unique_ptr<AudioLevelIndicator> inMeter, outMeter;
    QV_Button autoRelease;
    juce::TextButton peakButton { "Peak" }, rmsButton { "Rms" };
    QV_Button autoMakeup;
    juce::DrawableButton audition { "audition", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::DrawablePath> auditionOff, auditionOn;
    std::unique_ptr<LimiterControl> limiter;
    std::unique_ptr<ControlContainer> controlsBox;
    std::unique_ptr<MorphContainer> morphBox;
    std::unique_ptr<FFTBand> band;
    bool refreshPending = false, bankChangePending = false;
    CompactView compactView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumetraUI)
};
