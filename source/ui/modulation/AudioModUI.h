#pragma once

#include "modulation/sources/AudioMod.h"
#include "ui/modulation/AutoModUI.h"
#include "ui/toolkit/QV_IconComboBox.h"
#include "ui/toolkit/QV_Slider.h"

// Editor of an audio source: the choice of the followed input, a live input meter, the shaping knobs, an
// attack/release shape control and a meter of the range the modulation swings over. The meters read the
// values the audio thread publishes each block; the editor writes only the chosen input's index and the
// parameters, never the source's list of inputs. Message thread.
class AudioModUI : public AutoModUI
{
public:
    // Gives the sources of this kind their panel: see ModSourceViews.
    static void installMakers();

    // "Shape" as an attack/release envelope: a click in the label strip steps Punch, Smooth and Bloom; a
    // drag below it sweeps the whole range over the control's width.
    class ShapeControl : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        static constexpr int labelHeight = 20;

        explicit ShapeControl(AudioMod* source);

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        // The preset nearest to a shape value (ties go to the lower one): -100, 0 or +100.
        static float nearestPreset(float shape) noexcept;
        static float nextPreset(float shape) noexcept;
        static juce::String presetName(float shape);
        // Where the envelope's peak lies across a graph of width gw, from its left edge.
        static float peakOffset(float shape, float gw) noexcept;
        bool isDragging() const noexcept { return dragging; }

    private:
        AudioMod* source;
        bool dragging = false;
        float dragStartValue = -1.0f;

        JUCE_DECLARE_NON_COPYABLE(ShapeControl)
    };

    // The followed input's level, in dB over a 60 dB span in linear mode.
    class InputLevelMeter : public juce::Component, private juce::Timer, public juce::SettableTooltipClient
    {
    public:
        explicit InputLevelMeter(AudioMod* source);
        void paint(juce::Graphics& g) override;
        // The filled share of the height for a level; logMode passes the level unchanged.
        static float fillFor(float level, bool logMode) noexcept;
        float currentFill() const noexcept;

    private:
        void timerCallback() override { repaint(); }
        AudioMod* source;
        JUCE_DECLARE_NON_COPYABLE(InputLevelMeter)
    };

    // The modulation's swing: from the bottom up in positive-only mode, around the middle line when bipolar.
    class OutputRangeIndicator : public juce::Component, private juce::Timer, public juce::SettableTooltipClient
    {
    public:
        struct Fill
        {
            float top = 0.0f, bottom = 0.0f, baseLine = 0.0f;
        };

        explicit OutputRangeIndicator(AudioMod* source);
        void paint(juce::Graphics& g) override;
        static Fill fillFor(float lo, float hi, float range, float h) noexcept;

    private:
        void timerCallback() override { repaint(); }
        AudioMod* source;
        JUCE_DECLARE_NON_COPYABLE(OutputRangeIndicator)
    };

    static constexpr int meterIntervalMs = 50;

    explicit AudioModUI(AudioMod* source);
    ~AudioModUI() override;

    AudioMod* getSource() const noexcept { return source; }
    QV_Slider& getDepthKnob() noexcept { return depth; }
    QV_Slider& getRangeKnob() noexcept { return range; }
    QV_Slider& getSkewKnob() noexcept { return skew; }
    QV_Slider& getTimeKnob() noexcept { return time; }
    QV_Slider& getHoldKnob() noexcept { return hold; }
    QV_Slider& getTransferKnob() noexcept { return transfer; }
    ShapeControl& getShapeControl() noexcept { return shapeControl; }
    QV_IconComboBox& getInputChoice() noexcept { return inputChoice; }
    InputLevelMeter& getInputMeter() noexcept { return inputMeter; }
    OutputRangeIndicator& getOutputMeter() noexcept { return outputMeter; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void fillInputChoice(const juce::Array<ModSource>& inputs);

    AudioMod* source;
    QV_Slider depth, range, skew, time, hold, transfer;
    ShapeControl shapeControl;
    QV_IconComboBox inputChoice { "Source" };
    InputLevelMeter inputMeter;
    OutputRangeIndicator outputMeter;

    JUCE_DECLARE_NON_COPYABLE(AudioModUI)
};
