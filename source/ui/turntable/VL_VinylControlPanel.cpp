#include "ui/turntable/VL_VinylControlPanel.h"

#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/Screen.h"
#include "ui/standalone/StandaloneHolder.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const char* const formatNames[VL_VinylControlPanel::numFormats] = { "none", "ms pinky", "traktor",  "traktor MKII",
                                                                    "torq", "serato",   "mixvibes", "mixvibes CDJ" };
} // namespace

VL_VinylControlPanel::VL_VinylControlPanel(VantorelProcessor* p) : processor(p)
{
    auto& devices = sharedData->getDeviceManager();
    devices.addChangeListener(this);

    for (int i = 0; i < numFormats; ++i)
        vinylTypeBox.addItem(formatNames[i], i + 1);
    // The list names the deck's format from the start ("none" at first), not only after a refresh that
    // waits for the panel to show.
    const int type = p != nullptr ? (int) p->getVinylControlType(0) : 0;
    vinylTypeBox.setSelectedItemIndex(juce::jlimit(0, numFormats - 1, type), juce::dontSendNotification);
    addAndMakeVisible(vinylTypeBox);
    vinylTypeBox.addListener(this);

    addChildComponent(inputPairBox);
    fillPairs(currentPairs(), juce::dontSendNotification);
    inputPairBox.addListener(this);

    addChildComponent(audioSettingsButton);
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        audioSettingsButton.setImages(&sheet->soundIcon, nullptr, nullptr, nullptr, &sheet->soundIcon);
    audioSettingsButton.addListener(this);
    // The panel stays open beneath the device window, so that the pair list follows a new device at once.
    audioSettingsButton.setTooltip("Audio/Midi Preferences\nOpens the Audio & Midi window over this one");
    audioSettingsButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    if (auto* adaptor = deckAdaptor())
    {
        adaptorPanel.reset(adaptor->createControlPanel());
        addAndMakeVisible(*adaptorPanel);
    }

    addAndMakeVisible(advancedButton);
    advancedButton.setClickingTogglesState(true);
    advancedButton.addListener(this);
    advancedButton.setColour(StyleSheet::raisedColorId, juce::Colours::green);

    centreAtSize(panelWidth, initialHeight);
    setVisible(true);
    setAlwaysOnTop(true);
    refreshUI();
}

VL_VinylControlPanel::~VL_VinylControlPanel()
{
    sharedData->getDeviceManager().removeChangeListener(this);
    vinylTypeBox.removeListener(this);
    inputPairBox.removeListener(this);
    audioSettingsButton.removeListener(this);
    advancedButton.removeListener(this);
}

bool VL_VinylControlPanel::isStandalone() const noexcept
{
    return processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

VinylAdaptor* VL_VinylControlPanel::deckAdaptor() const
{
    auto* deck = processor != nullptr ? processor->getDeck() : nullptr;
    return deck != nullptr ? &deck->getVinylAdaptor() : nullptr;
}

juce::StringArray VL_VinylControlPanel::pairNames(const juce::StringArray& names)
{
    juce::StringArray pairs;
    for (int k = 0; 2 * k < names.size(); ++k)
        pairs.add(names[2 * k] + " & " + names[2 * k + 1]);
    return pairs;
}

juce::StringArray VL_VinylControlPanel::currentPairs() const
{
    if (! isStandalone())
        return {};
    auto* device = sharedData->getDeviceManager().getCurrentAudioDevice();
    return device != nullptr ? pairNames(device->getInputChannelNames()) : juce::StringArray();
}

void VL_VinylControlPanel::fillPairs(const juce::StringArray& pairs, juce::NotificationType clearNotification)
{
    inputPairBox.clear(clearNotification);
    auto* device = sharedData->getDeviceManager().getCurrentAudioDevice();
    const auto active = device != nullptr ? device->getActiveInputChannels() : juce::BigInteger();
    for (int k = 0; k < pairs.size(); ++k)
    {
        inputPairBox.addItem(pairs[k], k + 1);
        inputPairBox.setItemEnabled(k + 1, active[2 * k] && active[2 * k + 1]);
    }
}

void VL_VinylControlPanel::showPairControls(bool show)
{
    inputPairBox.setVisible(show);
    audioSettingsButton.setVisible(show);
}

void VL_VinylControlPanel::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true) || processor == nullptr)
        return;
    vinylTypeBox.setSelectedItemIndex((int) processor->getVinylControlType(0), juce::dontSendNotification);

    if (! isStandalone())
    {
        if (inputPairBox.isVisible())
            inputPairBox.setSelectedItemIndex(processor->getVinylChansIndex(0), juce::dontSendNotification);
        return;
    }

    showPairControls(vinylTypeBox.getSelectedItemIndex() > 0);
    fillPairs(currentPairs(), juce::sendNotificationAsync);
    if (inputPairBox.isVisible())
        inputPairBox.setSelectedItemIndex(processor->getVinylChansIndex(0), juce::dontSendNotification);
}

void VL_VinylControlPanel::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &vinylTypeBox)
    {
        const int t = vinylTypeBox.getSelectedItemIndex();
        if (t < 0 || t >= numFormats || processor == nullptr)
            return;
        const auto type = (TimecodeReader::VinylType) t;
        if (auto* adaptor = deckAdaptor())
            adaptor->setType(type);
        processor->setVinylControl(0, type);
        if (t > 0)
            vinylInputChosen();
        refreshUI();
    }
    else if (box == &inputPairBox)
    {
        const int k = inputPairBox.getSelectedItemIndex();
        if (k < 0)
            return;
        if (auto* adaptor = deckAdaptor())
            adaptor->setChannel(2 * k);
        // A refresh refills the list and so announces its choice again; only with a format does it count.
        if (vinylTypeBox.getSelectedItemIndex() > 0)
            vinylInputChosen();
    }
}

void VL_VinylControlPanel::vinylInputChosen() const
{
    // The stand-alone program mutes its input until the timecode has somewhere to go.
    if (isStandalone())
        if (auto* program = StandaloneHolder::getInstance())
            program->vinylInputChosen();
}

void VL_VinylControlPanel::buttonClicked(juce::Button* button)
{
    if (button == &advancedButton)
        resized();
    else if (button == &audioSettingsButton && isStandalone())
        Screen::show(new AudioSettingsLayout(&sharedData->getDeviceManager()), "Audio & Midi");
}

//==== Settings ===========================================================================================
void VL_VinylControlPanel::saveSettings(juce::ValueTree settings)
{
    if (! settings.isValid())
        return;
    auto node = settings.getOrCreateChildWithName(controllersId, nullptr).getOrCreateChildWithName(settingsId, nullptr);
    node.setProperty(typeKey, vinylTypeBox.getSelectedItemIndex(), nullptr);
    node.setProperty(inputsKey, inputPairBox.getSelectedItemIndex(), nullptr);
}

void VL_VinylControlPanel::loadSettings(juce::ValueTree settings)
{
    const auto node = settings.getChildWithName(controllersId).getChildWithName(settingsId);
    // The file is outside data: a value that is no whole number, names no item or names one that cannot be
    // chosen selects nothing.
    const auto select = [](juce::ComboBox& box, const juce::var& stored) {
        const auto text = stored.toString().trim();
        if (stored.isVoid() || text.isEmpty() || juce::String(text.getIntValue()) != text)
            return;
        const int index = text.getIntValue();
        // Applied at once, as a user's choice is: a refresh arriving before a posted one would undo it.
        if (index >= 0 && index < box.getNumItems() && box.isItemEnabled(box.getItemId(index)))
            box.setSelectedItemIndex(index, juce::sendNotificationSync);
    };
    // The pair goes first: the format's change refreshes the pair list from the deck's channel.
    select(inputPairBox, node.getProperty(inputsKey, 0));
    select(vinylTypeBox, node.getProperty(typeKey, 0));
}

//==== Painting and layout ================================================================================
const juce::String& VL_VinylControlPanel::getHelpText() const noexcept
{
    return processor != nullptr && processor->getTotalNumInputChannels() >= 3 ? manyInputsHelp : fewInputsHelp;
}

void VL_VinylControlPanel::paint(juce::Graphics& g)
{
    refreshColors();
    g.setColour(findColour(StyleSheet::textColorId));
    const auto list = vinylTypeBox.getBounds();
    g.drawText("Vinyl Type", list.getX(), list.getY() - 25, list.getWidth(), 25, juce::Justification::centred);
    g.drawMultiLineText(getHelpText(), 20, 30, getWidth() / 2 - 50, juce::Justification::left);
}

void VL_VinylControlPanel::centreAtSize(int width, int height)
{
    // JUCE centres a parentless component on the main display, which a process without one lacks.
    if (getParentComponent() != nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize(width, height);
    else
        setSize(width, height);
}

void VL_VinylControlPanel::resized()
{
    const int h = getHeight();
    vinylTypeBox.setBounds(20, 120, 120, 20);
    inputPairBox.setBounds(vinylTypeBox.getX(), vinylTypeBox.getBottom() + 2, 120, 20);
    audioSettingsButton.setBounds(inputPairBox.getRight(), inputPairBox.getY(), 20, 20);
    if (! isStandalone())
        showPairControls(false);

    const bool advanced = advancedButton.getToggleState();
    advancedButton.setBounds(20, advanced ? h - 74 : h - 24, 70, 20);
    // The vinyl-input panel lays itself out for the height it gets, above the "Advanced" button unless that
    // is on, so that none of its rows is cut off at the panel's foot.
    if (adaptorPanel != nullptr)
        adaptorPanel->setBounds(4, 30, getWidth() - 8, (advanced ? h - 5 : advancedButton.getY() - 4) - 30);
    // A change of size lays the panel out again from inside this call, the button moving with it.
    centreAtSize(panelWidth, advanced ? advancedHeight : basicHeight);
}
