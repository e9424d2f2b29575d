/*
 * Covers the label of a slider, which shows a parameter's name and, for a moment, its value. One
 * part checks how a value is turned into text, from units, note lengths, ratios and named choices.
 * Another follows the timed switch between value and name after a hover or a change, by pumping
 * the message loop for set periods. The rest looks at masked password captions, panels with an
 * owner, and captions shortened to fit their width.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
// A juce::String built straight from a char pointer expects ASCII, so the infinity and micro signs
// must be decoded explicitly.
juce::String utf8(const char* s) { return juce::String(juce::CharPointer_UTF8(s)); }

struct Shown
{
    float min, max;
    const char* units;
    const char* format;
    bool beats;
    float value;
    juce::String expected;
};

juce::String valueTextOf(const Shown& c)
{
    MidiParam param("Value", { c.min, c.max });
    if (c.beats)
    {
        param.setQProps(QuantizeBeat, { c.min, c.max }, 0, true);
        param.setBeatQuant(BeatQuantizations::straight);
    }
    param.setUnits(c.units);
    param.setDisplayFormat(c.format);
    param.getParam()->setValue(c.value, false); // the plain value as it stands, unquantised
    // The slider is made once the parameter is complete, so the text is taken from its final
    // units, format and value.
    QV_Slider slider(&param);
    return slider.getLabel().getCurrentValueString();
}
} // namespace

TEST(NameAndValueLabel, ValueTextSpellsUnitsBeatsRatiosAndMagnitudes)
{
    // Triplets are 2/3 and dotted notes 3/2 of a length: 1/6 is a 1/4 triplet, 0.375 a dotted 1/4
    // and 1/12 a 1/8 triplet. With ":1" the text is 1 / (1 - value), so 0.75 gives 4.0 and 1 gives
    // infinity. Large or small values change unit, as 1500 Hz becomes 1.5 kHz and 0.005 ms becomes
    // 5 µs. Decimals are cut, so 12.7 reads 12, though 2.9995 reads 3. Semitones read as a note in
    // the range 0 to 127 and as an interval in -24 to 24. Without a unit the trailing space
    // remains.
    const Shown cases[] = {
        { 0, 8, "meas", "", true, 0.25f, "1/4 " },
        { 0, 8, "meas", "", true, 1.0f / 6.0f, "1/4 trip" },
        { 0, 8, "meas", "", true, 0.375f, "1/4 dot" },
        { 0, 8, "meas", "", true, 0.75f, "1/2 dot" },
        { 0, 8, "meas", "", true, 1.0f, "1 meas" },
        { -1, 1, "", "1/", false, 1.0f / 12.0f, "1/8 trip" },
        { -1, 1, "", "1/", false, -0.25f, "-1/4 " },
        { -4, 4, "", "1/", false, -2.0f, "-2 " }, // a whole value keeps its sign
        { 0, 1, "", ":1", false, 0.75f, "4.0:1 " },
        { 0, 1, "", ":1", false, 1.0f, utf8("\xe2\x88\x9e:1 ") },
        { 0, 5000, "Hz", "", false, 1500.0f, "1.5 kHz" },
        { 0, 5000, "ms", "", false, 2500.0f, "2.5 s" },
        { 0, 5000, "ms", "", false, 0.005f, utf8("5 \xc2\xb5s") },
        { -20, 20, "", "", false, 2.9995f, "3 " },
        { -20, 20, "", "", false, 2.05f, "2 " },
        { -20, 20, "", "", false, 2.5f, "2.5 " },
        { -20, 20, "", "", false, 0.5f, "0.50 " },
        { -20, 20, "", "", false, -0.5f, "-0.50 " },
        { -20, 20, "", "", false, 12.7f, "12 " },
        { 0, 127, "semis", "", false, 60.0f, "C4" },
        { -24, 24, "semis", "", false, 12.0f, "12 semis" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueTextOf(c), c.expected) << c.value << " " << c.units << " " << c.format;
}

TEST(NameAndValueLabel, NamedValuesTruncateTheirPlace)
{
    MidiParam param("Mode", { 0.0f, 1.0f });
    param.setValueLabels({ "Off", "Low", "High" }, false);
    QV_Slider slider(&param);
    // With three labels the place is the proportion times two, cut to a whole number: 0.99 gives
    // 1.98 and so index 1, and the last label needs the full 1.0.
    for (auto [p, expected] : { std::pair { 0.0f, "Off" }, { 0.5f, "Low" }, { 0.99f, "Low" }, { 1.0f, "High" } })
    {
        param.updateValue(p, false, 0.0);
        EXPECT_EQ(slider.getLabel().getCurrentValueString(), expected) << p;
    }

    // A slider without a parameter shows no value.
    QV_Slider unbound(nullptr);
    EXPECT_EQ(unbound.getLabel().getCurrentValueString(), "");
}

TEST(NameAndValueLabel, ShowsTheValueForAMomentThenTheNameAgain)
{
    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam param("Drive", { 0.0f, 100.0f });
    param.setUnits("%");
    QV_Slider slider(&param);
    slider.setSize(60, 60);
    auto& label = slider.getLabel();
    ASSERT_EQ(label.getText(), "Drive");

    param.setParamValue(50.0f);
    slider.mouseEnter(ToolkitEvents::at(slider, { 30, 30 }));
    EXPECT_EQ(label.getText(), "50 %");
    // The value is still there after 350 ms and gone after 750 in total, so the hover's hold ends
    // somewhere between.
    ProcessorFixture::pumpMessages(350);
    EXPECT_EQ(label.getText(), "50 %");
    ProcessorFixture::pumpMessages(400);
    EXPECT_EQ(label.getText(), "Drive");

    param.setParamValue(25.0f); // a change message
    // A change holds the value longer than a hover: it is still shown after 700 ms and has gone by
    // 1300.
    ProcessorFixture::pumpMessages(700);
    EXPECT_EQ(label.getText(), "25 %");
    ProcessorFixture::pumpMessages(600);
    EXPECT_EQ(label.getText(), "Drive");

    // While its editor is open the label keeps the edited text.
    juce::Component window;
    window.setSize(100, 100);
    window.addAndMakeVisible(slider);
    slider.mouseEnter(ToolkitEvents::at(slider, { 30, 30 }));
    label.showEditor();
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    ProcessorFixture::pumpMessages(700);
    EXPECT_EQ(label.getText(), "25 %");
    // Passing true discards the editor's contents, so the text is not entered as a new value.
    // After that the name can return.
    label.hideEditor(true);
    ProcessorFixture::pumpMessages(600);
    EXPECT_EQ(label.getText(), "Drive");
}

TEST(NameAndValueLabel, APasswordCaptionMasksItsText)
{
    MidiParam param("Secret", { 0.0f, 1.0f });
    QV_Slider bar(&param);
    bar.setSize(200, 20);
    auto& label = bar.getLabel();
    label.setColour(juce::Label::textColourId, juce::Colours::white);

    // The same label is painted each time, so size, font and colour agree and any difference comes
    // from the name or the text.
    const auto inkOf = [&](const juce::String& name, const juce::String& text) {
        label.setName(name);
        label.setText(text, juce::dontSendNotification);
        juce::Image image(juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g(image);
        label.paint(g);
        return image;
    };
    // Compares pixel by pixel over the first image's size; both images come from the same label
    // and so match in size.
    const auto same = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };

    // A name containing "password" turns each of the six letters into an asterisk.
    const auto masked = inkOf("user password", "hunter");
    EXPECT_TRUE(same(masked, inkOf("plain", "******")));
    EXPECT_FALSE(same(masked, inkOf("plain", "hunter")));
    // The word "Password" itself, the prompt, stays readable even under such a name.
    EXPECT_TRUE(same(inkOf("user password", "Password"), inkOf("plain", "Password")));
}

// A control on an owner's panel takes the parameter's name at each refresh; the value a change shows
// must survive that refresh.
TEST(NameAndValueLabel, AChangeShowsTheValueOnAnOwnersPanelToo)
{
    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    ObjectWithParamArray owner;
    MidiParam param("Drive", { 0.0f, 100.0f });
    param.setUnits("%");
    QV_Slider slider(&param);
    slider.setParamObject(&owner);
    slider.setSize(60, 60);

    param.setParamValue(40.0f);
    // Long enough for the change message and the refresh to arrive, and well inside the time a
    // changed value stays up.
    ProcessorFixture::pumpMessages(100);
    EXPECT_EQ(slider.getLabel().getText(), "40 %");
    // The new name must reach the slider and the label's stored caption while the label's text
    // goes on showing the value.
    param.setName("Gain");
    param.setParamValue(30.0f);
    ProcessorFixture::pumpMessages(100);
    EXPECT_EQ(slider.getName(), "Gain");
    EXPECT_EQ(slider.getLabel().getShownName(), "Gain");
    EXPECT_EQ(slider.getLabel().getText(), "30 %");
}

// A caption too long for the width its layout fixes takes its short form, whole, and gives it back when the
// width grows; the parameter keeps its name, and a shown value comes back to the caption of the width.
TEST(NameAndValueLabel, ANarrowCaptionTakesItsShortFormAndTheParameterKeepsItsName)
{
    juce::SharedResourcePointer<MySharedData> shared;
    MidiParam param("Volume", { 0.0f, 1.0f });
    QV_Slider slider(&param);
    auto& label = slider.getLabel();

    struct Case
    {
        int width;
        const char* caption;
    };
    // Wide enough; too narrow for the name at the least legible height; too narrow for the short form too,
    // where the name stays (narrowed whole) rather than a form that gains nothing.
    const Case cases[] = { { 120, "Volume" }, { 36, "Vol" }, { 12, "Volume" }, { 120, "Volume" } };
    // The caption is chosen as soon as the bounds are set, without pumping messages. The final 120
    // shows that the full name returns after the label was narrow.
    for (const auto& c : cases)
    {
        label.setBounds(0, 0, c.width, 15);
        EXPECT_EQ(label.getText(), c.caption) << c.width;
    }

    label.setBounds(0, 0, 36, 15);
    label.showValue();
    EXPECT_NE(label.getText(), "Vol");
    // Called directly in place of waiting for the hold to end. The label goes back to "Vol", the
    // caption for this width, not to the full name.
    label.timerCallback();
    EXPECT_EQ(label.getText(), "Vol");
    // Shortening affects the displayed text alone; the stored caption, the parameter and the
    // slider still give the full name.
    EXPECT_EQ(label.getShownName(), "Volume");
    EXPECT_EQ(param.getDisplayName(), "Volume");
    EXPECT_EQ(slider.getDisplayName(), "Volume");
}
