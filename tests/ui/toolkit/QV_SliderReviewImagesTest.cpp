/*
 * Draws one tile for each look of the slider into a single picture and writes it out, checking
 * only that the file exists. Each tile's function adjusts a fresh parameter and slider, which then
 * get their size and value and are painted into a snapshot without opening a window. Link mode
 * lives in shared data, so it is set for each tile and cleared after the loop.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"

// For a person to look at, not compared: knobs at rest and modulated, bars, a fader, the button look, the
// label mode and the link overlay, each on a panel of the style sheet's background.
namespace
{
struct Tile
{
    const char* caption;
    int w, h;
    float value;
    std::function<void(MidiParam&, QV_Slider&)> setUp;
};

// Puts one high and one low sample into a cleared stretch of 8 and rescales over the same length.
// The caller prepares the buffer before the first call.
void modulate(ParameterValueObject& o, float high, float low)
{
    o.clearAudioModBuffer(8);
    o.getAudioModBuffer()[0] = high;
    o.getAudioModBuffer()[1] = low;
    o.rescaleAudioModArray(8);
}
} // namespace

TEST(QV_SliderReviewImages, WritesTheLooksOfTheSlider)
{
    juce::SharedResourcePointer<MySharedData> shared;
    const auto none = [](MidiParam&, QV_Slider&) {};
    const auto colour = [](juce::Colour c) {
        return [c](MidiParam& p, QV_Slider&) { p.getParam()->setColor(c, true); };
    };
    const std::vector<Tile> tiles {
        { "knob 0", 80, 98, 0.0f, none },
        { "knob 0.5", 80, 98, 0.5f, colour(juce::Colours::orange) },
        { "knob 1", 80, 98, 1.0f, colour(juce::Colours::limegreen) },
        { "modulated", 80, 98, 0.4f,
          [](MidiParam& p, QV_Slider& s) {
              auto& o = *p.getParam();
              o.audioRateFlag = true;
              o.prepareAudioModBuffer();
              // The swing widens round by round, from 0.05 and -0.03 at i = 0 to 0.166 and -0.117
              // at i = 29. The timer callback is called by hand because the test runs no message
              // loop.
              for (int i = 0; i < 30; ++i)
              {
                  modulate(o, 0.05f + 0.004f * (float) i, -0.03f - 0.003f * (float) i);
                  s.timerCallback();
              }
              p.setModValue(0.2f);
              o.commitVisualModulation(0);
          } },
        { "narrowed", 80, 98, 0.5f, [](MidiParam& p, QV_Slider&) { p.setRange(20.0f, 80.0f); } },
        { "bar", 200, 24, 0.65f, colour(juce::Colours::deepskyblue) },
        { "vertical bar", 24, 120, 0.3f, colour(juce::Colours::violet) },
        { "fader", 40, 140, 0.7f, [](MidiParam&, QV_Slider& s) { s.style = 2; } },
        { "button", 50, 50, 1.0f,
          [](MidiParam& p, QV_Slider& s) {
              p.setMaxRange(0.0f, 1.0f);
              p.setRange(0.0f, 1.0f);
              p.getParam()->buttonFlag = true;
              if (auto* sheet = dynamic_cast<StyleSheet*>(&s.getLookAndFeel()))
              {
                  p.getParam()->setIconPath(sheet->playIcon.getPath());
                  p.getParam()->setOnIconPath(sheet->stopIcon.getPath());
              }
          } },
        { "label mode", 120, 30, 0.25f, [](MidiParam&, QV_Slider& s) { s.labelMode = true; } },
        { "link overlay", 80, 98, 0.5f, none },
    };

    constexpr int cell = 220, gap = 10;
    juce::Image sheet(juce::Image::ARGB, (int) tiles.size() * cell / 2 + cell, 2 * (cell / 2 + 40), true);
    juce::Graphics g(sheet);
    juce::Component background;
    g.fillAll(StyleSheet::paletteColour(background, StyleSheet::backgroundColorId, juce::Colours::darkgrey));

    int x = gap, y = gap;
    for (const auto& t : tiles)
    {
        MidiParam param(t.caption, { 0.0f, 100.0f });
        param.setUnits("%");
        // Declared after the parameter it points to, so it is destroyed first at the end of each
        // round.
        QV_Slider slider(&param);
        t.setUp(param, slider);
        slider.setSize(t.w, t.h);
        param.updateValue(t.value, false, 0.0);
        // Converting to juce::String compares the text, not the addresses, so the overlay depends
        // on this exact caption. The flag must be set before the snapshot, which paints at once.
        shared->linkMode = juce::String(t.caption) == "link overlay";
        slider.getLabel().setText(slider.getLabel().getCurrentValueString(), juce::dontSendNotification);

        const auto picture = slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f);
        g.drawImageAt(picture, x, y);
        g.setColour(juce::Colours::white);
        g.setFont(12.0f);
        g.drawText(t.caption, x, y + t.h + 2, cell / 2, 14, juce::Justification::left);

        // A slot is at least 90 wide plus the gap. Eleven tiles make the sheet 11 * 220 / 2 + 220
        // = 1430 wide, and x passes 1230 only after the last one, so they all land in the first
        // row.
        x += juce::jmax(t.w, 90) + gap;
        if (x > sheet.getWidth() - 200)
        {
            x = gap;
            y += cell / 2 + 40;
        }
    }
    shared->linkMode = false;
    EXPECT_TRUE(ReviewImages::write(sheet, "slider-looks").existsAsFile());
}
