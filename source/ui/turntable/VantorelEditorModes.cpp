// The main screen's mode buttons: which input drives the deck, and the panels that set each input up.
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/MidiControlUI.h"
#include "ui/turntable/VL_VinylControlPanel.h"
#include "ui/turntable/VantorelEditor.h"

void VantorelEditor::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    vinylButton.setToggleState(deck != nullptr && deck->getVinylAdaptor().isEnabled(), juce::dontSendNotification);
    // In automation mode the deck follows the host, so the other inputs have nothing to drive.
    const bool daw = dawButton.getToggleState();
    vinylButton.setEnabled(! daw);
    midiButton.setEnabled(! daw);
}

void VantorelEditor::buttonClicked(juce::Button* button)
{
    if (button == &vinylButton)
    {
        if (processor != nullptr)
            Screen::show(new VL_VinylControlPanel(processor), "Vinyl Control");
    }
    else if (button == &midiButton)
    {
        Screen::show(new MidiControlUI(deck), "Midi Control");
    }
}
