#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "framework/params/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

// A plain XY pad with a slider for each axis, driving the first two parameters of an effects chain (its own
// "X" and "Y" until it has one). The sliders fade out while the pad is pressed. Clicks map with a 20-pixel
// left margin, (x - 20) / width, as the pad has always done. Message thread.
class XY : public ColorShiftingComponent, public juce::Value::Listener, public juce::ChangeListener
{
public:
    XY();
    ~XY() override;

    void setFXRef(EffectsReferencer* ref);
    void linkXY(MidiParam* x, MidiParam* y);
    // Sets the parameters as a click at (x, y) would, without repainting.
    void setXY(float x, float y);
    void refreshUI();

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void valueChanged(juce::Value&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    MidiParam* getParamX() const noexcept { return paramX.get(); }
    MidiParam* getParamY() const noexcept { return paramY.get(); }
    QV_Slider& getSliderX() noexcept { return *sliderX; }
    QV_Slider& getSliderY() noexcept { return *sliderY; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }
    bool isDragging() const { return (bool) dragging.getValue(); }

private:
    void takeChainParams(EffectsHost& chain);

    EffectsReferencer::Ptr fxRef;
    // The pad's own parameters until it is given others, which their owners keep.
    std::unique_ptr<MidiParam> ownX, ownY;
    juce::WeakReference<MidiParam> paramX, paramY;
    juce::ComponentAnimator animator;
    std::unique_ptr<QV_Slider> sliderX, sliderY;
    juce::Value dragging { juce::var(false) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(XY)
};
