/*
 * Runs the colour panel: the sliders are seeded from a colour, and moving them feeds a new palette
 * to the window. Slider changes and mouse drags both end in applyColour, which reads all three
 * sliders afresh. A timer started in the constructor watches the keyboard focus and deletes the
 * panel when it is lost, so the panel must be made with new and given the focus at once.
 */
#include "ui/editor/ColorShifter.h"

#include "ui/editor/AP_Editor.h"

namespace
{
constexpr float hueDriftPerPixel = 1.0f / 15000.0f;
constexpr int sliderHeight = 15, sideMargin = 10;
constexpr int labelHeight = 12, labelRaise = 14;

// The range goes in before the value, which is clamped to it: a grey with saturation 0 starts at
// 0.1. The value is set silently and before the listener is added, so opening the panel leaves the
// palette alone.
void setUpSlider(juce::Slider& slider, double min, double max, double value, juce::Slider::Listener* listener)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange(min, max);
    slider.setValue(juce::jlimit(min, max, value), juce::dontSendNotification);
    slider.addListener(listener);
}
} // namespace

ColorShifter::ColorShifter(juce::Colour colour)
{
    setUpSlider(hueSlider, 0.0, 1.0, static_cast<double>(colour.getHue()), this);
    setUpSlider(saturationSlider, 0.1, 0.66, static_cast<double>(colour.getSaturation()), this);
    setUpSlider(brightnessSlider, 0.05, 0.95, static_cast<double>(colour.getBrightness()), this);
    for (auto* slider : { &hueSlider, &saturationSlider, &brightnessSlider })
        addAndMakeVisible(slider);

    // Listening to nested children too brings drags on the sliders to mouseDrag.
    addMouseListener(this, true);
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::focusContainer);
    startTimer(focusCheckPeriodMs);
}

ColorShifter::~ColorShifter()
{
    stopTimer();
    removeMouseListener(this);
    for (auto* slider : { &hueSlider, &saturationSlider, &brightnessSlider })
        slider->removeListener(this);
}

void ColorShifter::applyColour()
{
    currentColour = juce::Colour::fromHSV(static_cast<float>(hueSlider.getValue()),
                                          static_cast<float>(saturationSlider.getValue()),
                                          static_cast<float>(brightnessSlider.getValue()), 1.0f);
    repaint();
    // The palette is rebuilt before the look-and-feel change goes out, because components that
    // look up colours in response must find the new ones.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
        sheet->buildColors(currentColour);
    if (auto* editor = findParentComponentOfClass<AP_Editor>())
        editor->noteUserColour();
    // Starting from the top-level component reaches the whole window, not just this panel.
    if (auto* top = getTopLevelComponent())
        top->sendLookAndFeelChange();
}

void ColorShifter::sliderValueChanged(juce::Slider*) { applyColour(); }

void ColorShifter::mouseDrag(const juce::MouseEvent&) { applyColour(); }

void ColorShifter::timerCallback()
{
    // True also while a slider has the focus, so working the sliders keeps the panel open.
    if (hasKeyboardFocus(true))
        return;

    stopTimer();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    // Must stay the last statement, since no member exists after it.
    delete this;
}

void ColorShifter::resized()
{
    const int w = getWidth();
    // A single-precision step, placed in double precision and truncated: 27, 74 and 122 at 150 pixels.
    const float step = static_cast<float>(getHeight() - 8) / 3.0f;
    auto rowY = [step](double steps) { return static_cast<int>(steps * static_cast<double>(step) + 4.0); };
    hueSlider.setBounds(sideMargin, rowY(0.5), w - 2 * sideMargin, sliderHeight);
    saturationSlider.setBounds(sideMargin, rowY(1.5), w - 2 * sideMargin, sliderHeight);
    brightnessSlider.setBounds(sideMargin, rowY(2.5), w - 2 * sideMargin, sliderHeight);
    repaint();
}

void ColorShifter::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(findColour(StyleSheet::panelColorId));

    juce::ColourGradient rainbow(juce::Colours::red, 0.0f, 0.0f, juce::Colours::red, static_cast<float>(w), 0.0f,
                                 false);
    // Nine stops between the two red ends, a tenth of the hue circle apart, take the strip once
    // through all hues.
    for (int i = 1; i <= 9; ++i)
    {
        const auto fraction = static_cast<float>(i) / 10.0f;
        rainbow.addColour(static_cast<double>(fraction), juce::Colours::red.withRotatedHue(fraction));
    }
    g.setGradientFill(rainbow);
    g.fillRect(hueSlider.getX(), hueSlider.getBottom(), hueSlider.getWidth(), 4);

    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(juce::Font(12.0f, juce::Font::italic));
    const std::pair<juce::Slider*, const char*> labels[] = { { &hueSlider, "Color" },
                                                             { &saturationSlider, "Saturation" },
                                                             { &brightnessSlider, "Brightness" } };
    // Raising the text by 14 with a height of 12 leaves 2 pixels between it and its slider.
    for (const auto& [slider, text] : labels)
        g.drawText(text,
                   juce::Rectangle<int>(slider->getX(), slider->getY() - labelRaise, slider->getWidth(), labelHeight),
                   juce::Justification::centred, true);

    if (w < 8 || h < 8)
        return;

    auto c1 = findColour(StyleSheet::raisedColorId).withMultipliedBrightness(0.5f);
    auto c2 = findColour(StyleSheet::panelColorId).withRotatedHue(static_cast<float>(w) * hueDriftPerPixel);
    // The two brightenings multiply: with mouse and focus both present, c1 gains 1.2 * 1.4 = 1.68
    // and c2 1.25 * 1.5 = 1.875.
    if (isMouseOverOrDragging(true))
    {
        c1 = c1.withMultipliedBrightness(1.2f);
        c2 = c2.withMultipliedBrightness(1.25f);
    }
    if (hasKeyboardFocus(true))
    {
        c2 = c2.withMultipliedBrightness(1.5f);
        c1 = c1.withMultipliedBrightness(1.4f);
    }
    g.setGradientFill(juce::ColourGradient(c1, 0.0f, 0.0f, c2, 0.0f, static_cast<float>(h), false));
    g.drawRect(getLocalBounds(), 2);
}
