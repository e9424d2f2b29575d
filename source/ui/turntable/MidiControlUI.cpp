#include "ui/turntable/MidiControlUI.h"

#include "turntable/deck/Turntable.h"
#include "turntable/platter/MidiDeviceDirectory.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

MidiControlUI::MidiControlUI(Turntable* d) : deck(d)
{
    advancedButton.setClickingTogglesState(true);
    advancedButton.addListener(this);
    advancedButton.setColour(StyleSheet::raisedColorId, juce::Colour(advancedColour));
    advancedButton.setAlwaysOnTop(true);

    fillDevicePicker();
    devicePicker.addListener(this);
    devicePicker.setTooltip("Listen Directly to a midi device, bypassing the DAW");
    addChildComponent(devicePicker);

    addTurntable(deck);

    activityDot = std::make_unique<MidiLevelIndicator>();
    activityDot->source = deck;
    activityDot->showOutput = false;
    addAndMakeVisible(*activityDot);
    monitor = std::make_unique<MidiMonitor>();
    addAndMakeVisible(*monitor);
    addAndMakeVisible(advancedButton);

    centreAtSize(screenWidth, screenHeight);
    // The size may already be the screen's (the first panel's layout set it): the parts built since
    // still need their places.
    resized();
}

MidiControlUI::~MidiControlUI()
{
    devicePicker.removeListener(this);
    advancedButton.removeListener(this);
}

void MidiControlUI::centreAtSize(int width, int height)
{
    // JUCE centres a parentless component on the main display, which a process without one lacks.
    if (getParentComponent() != nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize(width, height);
    else
        setSize(width, height);
}

bool MidiControlUI::isHostedAsPlugin() { return ! TurntableMidiAdaptor::isStandaloneProgram(); }

void MidiControlUI::fillDevicePicker()
{
    devicePicker.setTextWhenNothingSelected("listen to device ...");
    devicePicker.addItem(allInputsText, allInputsId);
    devicePicker.addItem(noInputsText, noInputsId);

    int selected = allInputsId;
    if (isHostedAsPlugin())
    {
        const auto preferred = deck != nullptr ? deck->getMidiAdaptor().getPreferredDevice() : juce::String();
        const auto inputs = MidiDeviceDirectory::get(sharedData->getDeviceManager())->getInputs();
        for (int i = 0; i < inputs.size(); ++i)
        {
            devicePicker.addItem(inputs[i].name, firstDeviceId + i);
            // Only device names are matched: a preferred "no inputs", or a device gone, shows "all inputs".
            if (inputs[i].name == preferred && selected == allInputsId)
                selected = firstDeviceId + i;
        }
    }
    devicePicker.setSelectedId(selected, juce::dontSendNotification);
}

void MidiControlUI::addTurntable(Turntable* d)
{
    if (d == nullptr)
        return;
    auto* panel = panels.add(new TT_MidiAdaptorUI(d));
    addAndMakeVisible(*panel);
    resized();
}

void MidiControlUI::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth();
    g.setColour(findColour(StyleSheet::textColorId, true));
    g.drawMultiLineText(instructionsText, w / 2 + 20, 20, w / 2 - 30, juce::Justification::left, 0.0f);
}

void MidiControlUI::resized()
{
    const int w = getWidth(), h = getHeight();
    const int half = w / 2;
    const int column = half - 16;
    const bool advanced = advancedButton.getToggleState();
    advancedButton.setBounds(20, advanced ? h - 74 : h - 24, 70, 20);

    // The deck column lays itself out for the height the screen has, above the "Advanced" button unless
    // that is on, so that its lowest rows (the speed graph, the control filter) are never below the edge.
    const int columnHeight = juce::jmin(panelHeight, (advanced ? h - 5 : advancedButton.getY() - 4) - 20);
    if (panels.size() == 1)
    {
        panels[0]->setBounds(8, 20, column, columnHeight);
        panels[0]->toBack();
    }
    else
        for (int i = 0; i < panels.size(); ++i)
            panels[i]->setBounds(8 + i * column, 20, column, columnHeight);

    devicePicker.setVisible(isHostedAsPlugin());
    devicePicker.setBounds(half + 10, h - 57, half - 14, 20);

    if (monitor != nullptr)
    {
        monitor->setBounds(half + 8, h - 33, half - 25, 20);
        if (activityDot != nullptr)
            activityDot->setBounds(monitor->getRight() + 4, h - 33, 5, 20);
    }

    // Growing by 50 pixels uncovers the bottom of the deck panel, where its control-filter row sits. A
    // change of size lays the screen out again from inside this call.
    centreAtSize(screenWidth, advanced ? advancedHeight : screenHeight);
    advancedButton.toFront(false);
    repaint();
}

void MidiControlUI::buttonClicked(juce::Button* button)
{
    if (button == &advancedButton)
        resized();
}

void MidiControlUI::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &devicePicker && deck != nullptr && isHostedAsPlugin())
        deck->getMidiAdaptor().listenToDevice(devicePicker.getText());
}
