/*
 * Composes one picture of the toolkit's controls by taking a snapshot of each and drawing it, with
 * a caption, into a shared image. A control must have its size, value and colours before it is
 * placed, because the snapshot is taken at that moment and later changes do not reach the picture.
 * The colours and icons come from the default look and feel, which has to be a StyleSheet already.
 * The check at the end is only that the file exists.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_IconComboBox.h"
#include "ui/toolkit/QV_TabButton.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TriggerButton.h"
#include "ui/toolkit/WaveformComboBox.h"

// For a person to look at, not compared: parameter buttons in their states, a trigger and two tab buttons,
// an icon selector and the waveform selector with its six icons.
TEST(ToolkitControlsReviewImages, WritesButtonsAndSelectors)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    // The cast gives null when another look and feel is the default, and the test stops here,
    // before sheet is first used.
    ASSERT_NE(sheet, nullptr);

    juce::Component panel;
    panel.setSize(760, 260);
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(sheet->findColour(StyleSheet::backgroundColorId));

    // The pixels are copied at once, so the same component can be changed and placed again. The
    // caption starts 2 pixels below the control and has 110 by 14 pixels, whatever the control's
    // width.
    const auto place = [&](juce::Component& c, int x, int y, const juce::String& caption) {
        panel.addAndMakeVisible(c);
        c.setTopLeftPosition(x, y);
        g.drawImageAt(c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f), x, y);
        g.setColour(juce::Colours::white);
        g.setFont(11.0f);
        g.drawText(caption, x, y + c.getHeight() + 2, 110, 14, juce::Justification::left);
    };

    struct Face
    {
        const char* caption;
        float value;
        bool icon, enabled;
    };
    const Face faces[] = { { "off", 0.0f, false, true },
                           { "on", 1.0f, false, true },
                           { "icon off", 0.0f, true, true },
                           { "icon on", 1.0f, true, true },
                           { "disabled", 1.0f, true, false } };
    // Declared before the buttons, so that the buttons are destroyed first and do not outlive the
    // parameters they were given.
    juce::OwnedArray<MidiParam> params;
    juce::OwnedArray<QV_Button> buttons;
    int x = 10;
    for (const auto& f : faces)
    {
        auto* p = params.add(new MidiParam("Power", { 0.0f, 1.0f }));
        p->getParam()->setColor(juce::Colours::orange, true);
        if (f.icon)
        {
            p->getParam()->setIconPath(sheet->playIcon.getPath());
            p->getParam()->setOnIconPath(sheet->stopIcon.getPath());
        }
        auto* b = buttons.add(new QV_Button(nullptr));
        b->setMidiParam(p);
        b->setSize(90, 36);
        b->setColour(juce::TextButton::buttonOnColourId, juce::Colours::orange.withBrightness(0.6f));
        b->setColour(juce::TextButton::buttonColourId, juce::Colours::orange.withBrightness(0.3f));
        b->setEnabled(f.enabled);
        // The value has to be set before place takes its snapshot. It comes after setMidiParam, so
        // the button is already tied to the parameter when the value changes.
        p->updateValue(f.value, false, 0.0);
        place(*b, x, 10, f.caption);
        // A button is 90 wide, which leaves 20 between neighbours, and the step equals the
        // caption's width, so captions do not run into each other.
        x += 110;
    }

    MidiParam triggerParam("Launch", { 0.0f, 1.0f });
    triggerParam.getParam()->setColor(juce::Colours::limegreen, true);
    TriggerButton trigger(&triggerParam);
    trigger.setSize(140, 40);
    trigger.isArmed = [] { return true; };
    trigger.isActive = [] { return true; };
    // Called once both answers are in place and before the snapshot.
    trigger.refreshColorsByState(true);
    place(trigger, 10, 80, "trigger, armed");

    QV_TabButton open("Mixer"), closed("Effects");
    // Only the state is wanted here, so no listener is told.
    open.setToggleState(true, juce::dontSendNotification);
    for (auto* t : { &open, &closed })
        t->setSize(90, 26);
    place(open, 170, 80, "tab open");
    place(closed, 270, 80, "tab closed");

    QV_IconComboBox shapes("shapes");
    shapes.addIconItem(sheet->lowPassIcon, -1, "Low Pass");
    shapes.addIconItem(sheet->highPassIcon, -1, "High Pass");
    shapes.setSize(130, 28);
    place(shapes, 380, 80, "icon selector");

    auto generator = std::make_shared<WaveGenerator>();
    generator->setVolume(1.0f);
    WaveformComboBox waves("wave");
    waves.setSize(120, 60);
    waves.setWaveGenerator(generator);
    for (int i = 0; i < WaveformComboBox::numWaves + 1; ++i)
    {
        waves.selectedIndex = i;
        // One selector is placed again for each index. With six pictures the last starts at 10 + 5
        // * 125 = 635 and ends at 755, inside the panel's 760; a seventh would be cut off.
        place(waves, 10 + i * 125, 160, "wave " + juce::String(i + 1));
    }

    EXPECT_TRUE(ReviewImages::write(image, "toolkit-controls").existsAsFile());
}
