/*
 * Puts together the audio settings panel from a device selector and, in the stand-alone program, a
 * mute switch. Both parts are optional, so resized() checks for each before placing it. The
 * constructor sets the size last, so that the first layout finds them made.
 */
#include "ui/editor/AudioSettingsLayout.h"

#include "framework/shared/MySharedData.h"
#include "ui/standalone/StandaloneHolder.h"

namespace
{
constexpr int margin = 10, muteRowHeight = 24;
} // namespace

AudioSettingsLayout::AudioSettingsLayout(juce::AudioDeviceManager* manager) : deviceManager(manager)
{
    // Without a manager there is nothing to select; the panel stays empty rather than failing.
    if (deviceManager != nullptr)
    {
        selector = std::make_unique<QV_AudioDevSelector>(*deviceManager, 0, maxChannels, 0, maxChannels,
                                                         true,   // MIDI inputs
                                                         true,   // MIDI output
                                                         true,   // stereo pairs
                                                         false); // advanced options shown
        addAndMakeVisible(*selector);
    }
    if (auto* program = StandaloneHolder::getInstance())
    {
        muteButton = std::make_unique<juce::ToggleButton>("Mute audio input");
        muteButton->setClickingTogglesState(true);
        // Both sides now share one value: a click changes the program's mute state, and a change
        // made there moves the switch.
        muteButton->getToggleStateValue().referTo(program->getMuteInputValue());
        addAndMakeVisible(*muteButton);
        muteLabel = std::make_unique<juce::Label>("Feedback Loop:", "Feedback Loop:");
        addAndMakeVisible(*muteLabel);
        muteLabel->attachToComponent(muteButton.get(), true);
    }
    setRepaintsOnMouseActivity(true);
    setOpaque(false);
    setSize(defaultWidth, defaultHeight);
}

AudioSettingsLayout::~AudioSettingsLayout() = default;

void AudioSettingsLayout::resized()
{
    if (selector == nullptr)
        return;
    // The look-and-feel change is sent through the selector and its children, so that they take up
    // the new label colour.
    selector->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    selector->sendLookAndFeelChange();
    auto area = getLocalBounds().reduced(margin);
    if (muteButton != nullptr)
    {
        const auto row = area.removeFromTop(muteRowHeight);
        // The left 35% is kept for the label attached to the button. At the default size the row
        // is 380 wide, so 133 pixels go to the label and the selector below gets 380 by 446.
        muteButton->setBounds(row.withTrimmedLeft(row.proportionOfWidth(0.35f)));
        area.removeFromTop(margin);
    }
    selector->setBounds(area);
}
