#pragma once

#include "modulation/sources/EnvFollMod.h"
#include "ui/modulation/AutoModUI.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/SyncRepaintComponent.h"

// Editor of an envelope follower: a scrolling history of its held input and output, a two-thumb range
// control over a live input meter (labelled "Range") that sets which input levels map to 0..1, and knobs
// for attack, release, their slopes and hold. Message thread.
class EnvFollModUI : public AutoModUI
{
public:
    // Gives the sources of this kind their panel: see ModSourceViews.
    static void installMakers();

    // The history: every paint scrolls an off-screen image 2 px to the left and draws the newest stretch
    // of the held input and of the output at its right edge.
    class HistGraph : public SyncRepaintComponent
    {
    public:
        static constexpr int maxImageWidth = 1280, maxImageHeight = 720;

        explicit HistGraph(EnvFollMod* source);

        void paint(juce::Graphics& g) override;
        void resized() override;

        const juce::Image& getHistoryImage() const noexcept { return image; }

    protected:
        // The history scrolls on every frame; it stands still once it is flat from end to end.
        void describeFrame(FrameSignature& frame) override;

    private:
        juce::Image image { juce::Image::RGB, 100, 50, true };
        EnvFollMod* source;
        float previousOutput = 0.0f, previousHeld = 0.0f;
        int framesPainted = 0, steadyFrames = 0; // steady: with the values of the frame before

        JUCE_DECLARE_NON_COPYABLE(HistGraph)
    };

    // The detection range as two thumbs over the live input level. The stored range is at least 1 dB wide;
    // the thumbs themselves are left where the user put them.
    class RangeTrigger : public juce::Slider, private juce::Timer
    {
    public:
        explicit RangeTrigger(EnvFollMod* source);
        ~RangeTrigger() override;

        void paint(juce::Graphics& g) override;
        void mouseUp(const juce::MouseEvent& e) override;

        // The range that a pair of thumb values stores: hi at least lo, and 1 dB apart when they meet.
        static juce::Range<float> storedRange(float lo, float hi) noexcept;

    private:
        void timerCallback() override { repaint(); }
        void thumbsMoved();
        void store();

        EnvFollMod* source;

        JUCE_DECLARE_NON_COPYABLE(RangeTrigger)
    };

    explicit EnvFollModUI(EnvFollMod* source);

    EnvFollMod* getSource() const noexcept { return source; }
    HistGraph& getHistGraph() noexcept { return histGraph; }
    RangeTrigger& getRangeTrigger() noexcept { return rangeTrigger; }
    QV_Slider& getAttackKnob() noexcept { return attack; }
    QV_Slider& getReleaseKnob() noexcept { return release; }
    QV_Slider& getAttackSlopeKnob() noexcept { return attackSlope; }
    QV_Slider& getReleaseSlopeKnob() noexcept { return releaseSlope; }
    QV_Slider& getSyncKnob() noexcept { return sync; }
    QV_Slider& getHoldKnob() noexcept { return hold; }

    void enablementChanged() override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    EnvFollMod* source;
    QV_Slider attack, release, attackSlope, releaseSlope, sync, hold;
    HistGraph histGraph;
    RangeTrigger rangeTrigger;

    JUCE_DECLARE_NON_COPYABLE(EnvFollModUI)
};
