#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "turntable/timecode/TimecodeReader.h"

#include <memory>

class HostParameterFollower;
class SamplePlayer;
class Turntable;
class TurntableManager;

// The plug-in the host loads: the master processor of the process. It owns the deck manager with its one
// deck; its seven host parameters re-expose the crossfader, the deck's scratch speed and (once the sample
// players exist) each player's launch button. Each block goes to the deck manager, then through the
// processor's own limiter.
class VantorelProcessor : public InternalPlugin
{
public:
    static inline const juce::String inputBusName { "Vinyl In" };
    static inline const juce::String outputBusName { "Out" };
    static constexpr int numPlayers = 5;
    static inline const juce::Identifier sceneNodeId { "vantorel" };
    static inline const juce::Identifier liveScratchId { "liveScratch" };

    VantorelProcessor();
    ~VantorelProcessor() override;

    const juce::String getName() const override { return "Vantorel"; }
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    const juce::String getInputChannelName(int channel) const override;
    const juce::String getOutputChannelName(int channel) const override;
    void setPlayHead(juce::AudioPlayHead* head) override;

    // The processor's own bypass, so that the plug-in wrappers keep no state of their own (JUCE's VST3
    // wrapper would otherwise append a value tree to the host's state and parse it on load). It is not
    // in the parameter array: hosts see exactly one bypass either way.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass.get(); }

    void prepareToPlay_internal(double sampleRate, int internalBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    // Both defined beside the views (ui/editor/).
    juce::AudioProcessorEditor* createEditor() override;
    juce::Component* createNativeUI() override;
    // A new timecode debug view on the first deck (on none without one), owned by the caller; made by the views.
    juce::Component* getDebugView() override;

    // Gives the file to the first player that holds nothing and focuses it; any thread.
    void loadAudio(juce::File file) override;
    void loadSettings() override;
    void saveSettings() override;
    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    // A bought preset is owned by every player; so is a change of the processor's "owned".
    void API_InfoFinished(API_Adaptor::Response answer) override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    //==== The deck and its inputs ====================================================================
    TurntableManager& getTurntableManager() noexcept { return *turntableManager; }
    SamplePlayer* getSampler(int index) const noexcept { return samplers[index]; }
    Turntable* getDeck() const noexcept;
    AudioNode* getVinylAudioNode() const;
    TimecodeReader::VinylType getVinylControlType(int deck) const;
    int getVinylChansIndex(int deck) const;
    void setVinylControl(int deck, TimecodeReader::VinylType type);
    void setToUseAutomation(bool on);
    bool isUsingAutomation() const noexcept { return useAutomation; }
    bool isLiveScratch() const noexcept { return liveScratch; }

    SimpleLimiter& getProcessorLimiter() noexcept { return limiter; }

private:
    static BusesProperties vantorelBuses();
    void createHostParameters();
    void waitForPlayerLoads();
    // Appends the deck's and players' chain slots that the settings name; false when asked to stop.
    bool growChainsForSettings();

    std::unique_ptr<TurntableManager> turntableManager;
    bool liveScratch = false;
    bool useAutomation = false;
    SimpleLimiter limiter;
    juce::MidiBuffer midiCopy;
    std::unique_ptr<juce::AudioParameterBool> bypass;
    // "Scratch" shares the deck's speed, which the deck writes every block: the host hears of it from here.
    std::unique_ptr<HostParameterFollower> scratchFollower;
    juce::OwnedArray<SamplePlayer> samplers;

    JUCE_DECLARE_NON_COPYABLE(VantorelProcessor)
};
