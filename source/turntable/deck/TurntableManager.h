#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"

#include <array>
#include <memory>

class SamplePlayer;

// Owns the decks and the crossfader: "Crossfade" (0 deck 0's side, 1 deck 1's side) with its cut curve
// "CrossfadeCurve" and cut-in point "CrossfadeOffset", and three momentary cut buttons that throw the
// crossfader to 0, 0.5 or 1 for exactly as long as they are held, to the sample. Each block it turns the
// crossfader's time-stamped changes into a per-sample curve that every deck turns into its gain.
class TurntableManager
{
public:
    static constexpr int numCutButtons = 3;
    static constexpr float cutTargets[numCutButtons] = { 0.0f, 0.5f, 1.0f };
    // Cut-button changes one block takes; later ones wait for the next block.
    static constexpr int maxCutPoints = 64;

    static inline const juce::Identifier settingsNodeId { "ttManager" };
    static inline const juce::Identifier sceneNodeId { "turntableManager" };

    TurntableManager();
    ~TurntableManager();

    //==== Message thread =============================================================================
    void createTurntables(int count);
    // Appends every player; the manager does not own them.
    template <typename PlayerArray>
    void linkSamplers(const PlayerArray& players)
    {
        for (auto* player : players)
            samplers.add(player);
    }
    const juce::Array<SamplePlayer*>& getSamplers() const noexcept { return samplers; }
    void focusTurntable(Turntable* deck);

    int getNumTurntables() const noexcept { return turntables.size(); }
    Turntable* getTurntable(int index) const noexcept { return turntables[index]; }
    int indexOf(const Turntable* deck) const noexcept { return turntables.indexOf(deck); }

    MidiParam& getCrossfade() noexcept { return *crossfade; }
    MidiParam& getCrossfadeCurve() noexcept { return *crossfadeCurve; }
    MidiParam& getCrossfadeOffset() noexcept { return *crossfadeOffset; }
    MidiParam& getCutButton(int index) noexcept { return *cutButtons[static_cast<size_t>(index)]; }
    EffectsReferencer& getFocusedTurntable() noexcept { return *focusedTurntable; }
    EffectsReferencer& getFocusedItem() noexcept { return *focusedItem; }

    //==== Settings and scenes (message or load/save thread) ==========================================
    void loadSettings(juce::ValueTree settings);
    void saveSettings(juce::ValueTree settings);
    // The decks' chain slots that settings name, appended before loadSettings; false when the calling thread
    // was asked to stop.
    bool growChainsForSettings(const juce::ValueTree& settings);
    void loadScene(juce::ValueTree tree);
    void saveScene(juce::ValueTree tree);

    //==== Preparing and audio threads ================================================================
    void prepareToPlay(double sampleRate, int blockSize);
    void setPlayHead(juce::AudioPlayHead* head);
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processVinylControl(int deck, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void buildCrossfade(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // The crossfader position of every sample of the last block (audio thread; valid until the next block).
    const float* getLastCrossfadeCurve() const noexcept { return lastCurve; }
    int getLastCrossfadeCurveLength() const noexcept { return lastCurveLength; }
    // The value saved before the first held cut button; -1 while none is held.
    double getSavedCrossfade() const noexcept { return savedCrossfade; }

private:
    void createParameters();
    void runCutButton(int button, const RealTimeCurve* points, int count, int blockSize);
    void releaseCutButton(double offset);
    void setCrossfadeAt(float value, double offset);

    juce::OwnedArray<Turntable> turntables;
    juce::SharedResourcePointer<MySharedData> sharedData;
    double savedCrossfade = -1.0;
    juce::Array<SamplePlayer*> samplers;
    EffectsReferencer::Ptr focusedTurntable, focusedItem;
    std::unique_ptr<MidiParam> crossfade, crossfadeCurve, crossfadeOffset;
    std::array<std::unique_ptr<MidiParam>, numCutButtons> cutButtons;

    // Audio thread: the block's MIDI for the learn pass and for each deck, and the cut buttons' points.
    juce::MidiBuffer learnMidi, learnSink, deckMidi;
    std::array<RealTimeCurve, maxCutPoints> cutPoints {};
    const float* lastCurve = nullptr;
    int lastCurveLength = 0;

    JUCE_DECLARE_NON_COPYABLE(TurntableManager)
};
