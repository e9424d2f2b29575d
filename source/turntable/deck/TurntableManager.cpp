/*
 * Sets up the crossfader, the cut buttons and the decks, and passes preparation, blocks, settings
 * and scenes on to each deck in list order. createTurntables comes before prepareToPlay and the
 * load calls, which reach only the decks that exist by then. In a block, MIDI goes first to the
 * crossfader and cut buttons, then the crossfade curve is built, then the decks run in turn on the
 * same channels. Settings and scenes use separate child nodes.
 */
#include "turntable/deck/TurntableManager.h"

namespace
{
// Reserved once in the constructor, so that copying a block's MIDI on the audio thread needs no
// allocation while it fits.
constexpr int midiReserveBytes = 8192;

std::unique_ptr<MidiParam> makeUnitParam(const juce::String& name)
{
    return std::make_unique<MidiParam>(name, juce::NormalisableRange<float> { 0.0f, 1.0f, 0.0f, 1.0f });
}

// The cut buttons' icon: a small downward chevron.
juce::Path cutButtonIcon()
{
    juce::Path p;
    p.startNewSubPath(0.0f, 0.0f);
    p.lineTo(5.0f, 7.0f);
    p.lineTo(10.0f, 0.0f);
    return p;
}
} // namespace

TurntableManager::TurntableManager() : focusedTurntable(new EffectsReferencer()), focusedItem(new EffectsReferencer())
{
    focusedTurntable->getNameValue() = "focused turntable";
    focusedItem->getNameValue() = "focused item";
    createParameters();
    for (auto* m : { &learnMidi, &learnSink, &deckMidi })
        m->ensureSize(midiReserveBytes);
}

TurntableManager::~TurntableManager()
{
    // The decks hold a pointer to this manager, so they go first, while the parameters still
    // exist. Left to member order they would go last, since turntables is declared before the
    // parameters.
    while (! turntables.isEmpty())
        turntables.removeLast();
    focusedItem = nullptr;
    focusedTurntable = nullptr;
    for (int k = numCutButtons - 1; k >= 0; --k)
        cutButtons[static_cast<size_t>(k)].reset();
    crossfadeOffset.reset();
    crossfadeCurve.reset();
    crossfade.reset();
}

void TurntableManager::createParameters()
{
    crossfade = makeUnitParam("Crossfade");
    crossfade->setParamValue(0.5f);
    crossfade->setDefaultValue(0.5f, true);
    crossfade->setSettingsMode(MidiParam::wholeSceneInSettings);
    crossfade->getParam()->setRealTimeRecording(true);

    crossfadeCurve = makeUnitParam("CrossfadeCurve");
    // The range is widened first: the default of 4.5 lies outside the 0..1 that makeUnitParam
    // gives.
    crossfadeCurve->setMaxRange(1.0f, 6.0f);
    crossfadeCurve->setRange(1.0f, 6.0f);
    crossfadeCurve->setParamValue(4.5f);
    crossfadeCurve->setDefaultValue(4.5f, false);
    crossfadeCurve->setSettingsMode(MidiParam::valueInSettings);

    crossfadeOffset = makeUnitParam("CrossfadeOffset");
    crossfadeOffset->setMaxRange(0.0f, 4.0f);
    crossfadeOffset->setRange(0.0f, 4.0f);
    crossfadeOffset->setParamValue(0.6f);
    crossfadeOffset->setDefaultValue(0.6f, false);
    crossfadeOffset->setSettingsMode(MidiParam::valueInSettings);

    for (int k = 0; k < numCutButtons; ++k)
    {
        auto& button = cutButtons[static_cast<size_t>(k)];
        button = makeUnitParam("crossPoint" + juce::String(k));
        button->setMaxRange(0.0f, 1.0f);
        button->setRange(0.0f, 1.0f);
        button->setButtonMode(MidiParam::momentary);
        button->getParam()->setWholeStep();
        button->getParam()->setRealTimeRecording(true);
        button->getParam()->setIconPath(cutButtonIcon());
        button->getParam()->setColor(juce::Colours::lightgoldenrodyellow, true);
    }
}

void TurntableManager::createTurntables(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The deck is built before it joins the list, so getIndex() gives -1 inside its
        // constructor. The name counts after the add: the first deck is "Turntable 1", and a
        // further call after two decks goes on with 3.
        auto* deck = turntables.add(new Turntable(this));
        if (auto* chain = deck->getEffectsHost())
            chain->setDisplayName("Turntable " + juce::String(turntables.size()));
    }
    if (auto* first = turntables.getFirst())
        focusedItem->setEffectsHost(first->getEffectsHost());
}

void TurntableManager::focusTurntable(Turntable* deck)
{
    // A null deck clears both references.
    auto* chain = deck != nullptr ? deck->getEffectsHost() : nullptr;
    focusedTurntable->setEffectsHost(chain);
    focusedItem->setEffectsHost(chain);
}

void TurntableManager::processVinylControl(int deck, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // An index outside the list gives null, and the call then does nothing.
    if (auto* t = turntables[deck])
        t->processVinylControl(buffer, midi);
}

void TurntableManager::prepareToPlay(double sampleRate, int blockSize)
{
    for (auto* deck : turntables)
        deck->prepareToPlay(sampleRate, blockSize);
    crossfade->getParam()->prepareAutomationCurve(blockSize);
}

void TurntableManager::setPlayHead(juce::AudioPlayHead* head)
{
    for (auto* deck : turntables)
        deck->setPlayHead(head);
}

void TurntableManager::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    learnMidi.clear();
    // A length of -1 takes every event from sample 0 on. The parameters read a copy, so the decks
    // still get the block's MIDI as it came.
    learnMidi.addEvents(midi, 0, -1, 0);
    learnSink.clear();
    for (auto* p : { crossfade.get(), cutButtons[0].get(), cutButtons[1].get(), cutButtons[2].get() })
        p->processMidi(learnMidi, learnSink, {}, -1.0f);

    // Runs after the parameters have taken their MIDI, so that a cut press in this block shapes
    // this block's curve, and before the decks, whose gain curves it fills.
    buildCrossfade(buffer, midi);

    // The decks write channels 0 and 1 and leave any further channels as they are; a view of the pair also
    // keeps a wider host layout from growing the decks' own buffers on the audio thread.
    juce::AudioBuffer<float> pair(buffer.getArrayOfWritePointers(), juce::jmin(2, buffer.getNumChannels()),
                                  buffer.getNumSamples());
    for (auto* deck : turntables)
    {
        // Refilled for each deck, so that what one deck does to its MIDI does not reach the next.
        deckMidi.clear();
        deckMidi.addEvents(midi, 0, -1, 0);
        deck->setVinylSource(&buffer);
        deck->processBlock(pair, deckMidi);
        deck->setVinylSource(nullptr);
    }
    // The decks wrote through the view: the block's own clear flag no longer tells.
    buffer.setNotClear();
}

//==== Settings and scenes ============================================================================
void TurntableManager::loadSettings(juce::ValueTree settings)
{
    if (! settings.isValid())
        return;
    auto node = settings.getOrCreateChildWithName(settingsNodeId, nullptr);
    crossfade->loadSettings(node);
    for (auto& button : cutButtons)
        button->loadMap(node);
    for (auto* deck : turntables)
        deck->loadSettings(node);
    crossfadeCurve->loadSettings(node);
    crossfadeOffset->loadSettings(node);
    // The crossfader starts in the middle, whatever position the settings held.
    crossfade->setParamValue(0.5f);
}

bool TurntableManager::growChainsForSettings(const juce::ValueTree& settings)
{
    // Looks the node up without creating it, unlike loadSettings. The first deck that reports a
    // stop ends the loop; slots already appended stay.
    const auto node = settings.getChildWithName(settingsNodeId);
    for (auto* deck : turntables)
        if (! deck->growChainForSettings(node))
            return false;
    return true;
}

void TurntableManager::saveSettings(juce::ValueTree settings)
{
    if (! settings.isValid())
        return;
    auto node = settings.getOrCreateChildWithName(settingsNodeId, nullptr);
    crossfadeCurve->saveSettings(node);
    crossfadeOffset->saveSettings(node);
    crossfade->saveSettings(node);
    for (auto* deck : turntables)
        deck->saveSettings(node);
}

void TurntableManager::saveScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    auto node = tree.getOrCreateChildWithName(sceneNodeId, nullptr);
    for (auto* deck : turntables)
        deck->saveScene(node);
}

void TurntableManager::loadScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    // A tree without this node gets an empty one, so every deck still loads from a valid tree.
    auto node = tree.getOrCreateChildWithName(sceneNodeId, nullptr);
    for (auto* deck : turntables)
        deck->loadScene(node);
}
