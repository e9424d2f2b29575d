/*
 * Builds and lays out the recording panel and carries out its clear and view actions. The
 * constructor binds the two sliders to parameters of the plug-in object and gives the clear and
 * view buttons callbacks into the panel. Those actions look up the plug-in or the enclosing frame
 * at the click, so either may be absent by then. Clearing walks the plug-in's source list, which
 * the audio thread shares, with one locked read per entry.
 */
#include "ui/modulation/AutomationRecorder.h"

#include "ui/toolkit/KnobNames.h"

#include "framework/plugin/InternalPlugin.h"
#include "modulation/sources/SeqMod.h"
#include "ui/editor/AP_Layout.h"

namespace
{
// A null plug-in yields a null parameter, so the initialiser list can build both sliders without
// dereferencing it.
MidiParam* lengthParamOf(InternalPlugin* plugin)
{
    return plugin != nullptr ? &plugin->getRecordLengthParam() : nullptr;
}
MidiParam* syncParamOf(InternalPlugin* plugin) { return plugin != nullptr ? &plugin->getRecordSyncParam() : nullptr; }
} // namespace

AutomationRecorder::AutomationRecorder(InternalPlugin* pluginToUse)
    : plugin(pluginToUse), lengthSlider(lengthParamOf(pluginToUse)), syncSlider(syncParamOf(pluginToUse)),
      recButton(pluginToUse)
{
    setAlwaysOnTop(true);

    addAndMakeVisible(clearButton);
    clearButton.onClick = [this] { clearRecordedSequencers(); };

    // The internal parameters have no names of their own: the panel names its sliders.
    KnobNames::rename(lengthSlider, "Len");
    KnobNames::rename(syncSlider, "sync");
    addAndMakeVisible(lengthSlider);
    addAndMakeVisible(syncSlider);

    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        viewButton.setImages(&sheet->popOutIcon);
    viewButton.onClick = [this] { showModulationStrip(); };
    addAndMakeVisible(viewButton);

    addAndMakeVisible(recButton);
}

AutomationRecorder::~AutomationRecorder() = default;

void AutomationRecorder::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w >= h)
    {
        // For a height of 30, s is 28: Rec spans x 12 to 40, X 40 to 68, Len 69 to 97 and sync 98
        // to 126.
        const int s = h - 2;
        recButton.setBounds(12, 1, s, s);
        clearButton.setBounds(recButton.getRight(), 1, s, s);
        lengthSlider.setBounds(1 + clearButton.getRight(), 1, s, s);
        syncSlider.setBounds(1 + lengthSlider.getRight(), 1, s, s);
    }
    else
    {
        const int s = h / 2;
        recButton.setBounds(0, 0, s, s);
        clearButton.setBounds(s, 0, s, s);
        lengthSlider.setBounds(0, s, s, s);
        syncSlider.setBounds(s, s, s, s);
    }
    // "view" keeps no place of its own: whoever hosts the panel decides where the strip is opened from.
}

void AutomationRecorder::clearRecordedSequencers()
{
    if (plugin == nullptr)
        return;

    for (int i = plugin->getNumModSources(); --i >= 0;)
    {
        bool isSequencer = false, recorded = false;
        {
            // The audio thread takes the same lock: read the entry, and let go before removing it.
            const juce::ScopedLock sl(plugin->getModSourceLock());
            // The starting count was read without the lock, so the list may have shrunk since; an
            // index past the end is skipped and the next lower one tried.
            if (i >= plugin->getNumModSources())
                continue;
            if (auto* source = plugin->getModSource(i); source != nullptr)
            {
                isSequencer = source->getType() == AutoMod::STEP_SEQUENCER;
                if (auto* seq = dynamic_cast<SeqMod*>(source); seq != nullptr)
                    recorded = seq->hasBeenRecorded();
            }
        }
        if (! isSequencer)
            continue;
        if (recorded)
            plugin->removeMod(i);
        // Reached for sequencers that stay as well as for removed ones, with the lock already
        // released.
        plugin->sendChangeMessage();
    }
}

void AutomationRecorder::showModulationStrip()
{
    if (auto* frame = findParentComponentOfClass<AP_Layout>())
        frame->showAutomation(nullptr, 0);
}
