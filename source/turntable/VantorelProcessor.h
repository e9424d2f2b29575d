#pragma once

#include "framework/plugin/InternalPlugin.h"

// The plug-in the host loads: the master processor of the process. Its seven host parameters are its
// own until the deck and the sample players exist; then they re-expose the crossfader, the deck's
// scratch speed and each sampler's launch button.
class VantorelProcessor : public InternalPlugin
{
public:
    static inline const juce::String inputBusName { "Vinyl In" };
    static inline const juce::String outputBusName { "Out" };
    static constexpr int numPlayers = 5;

    VantorelProcessor();
    ~VantorelProcessor() override;

    const juce::String getName() const override { return "Vantorel"; }
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    const juce::String getInputChannelName(int channel) const override;
    const juce::String getOutputChannelName(int channel) const override;

    // The processor's own bypass, so that the plug-in wrappers keep no state of their own (JUCE's VST3
    // wrapper would otherwise append a value tree to the host's state and parse it on load). It is not
    // in the parameter array: hosts see exactly one bypass either way.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass.get(); }

    void prepareToPlay_internal(double sampleRate, int internalBlockSize) override;
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override; // audio thread
    juce::Component* createNativeUI() override { return nullptr; } // the main screen arrives with the screens

    SimpleLimiter& getProcessorLimiter() noexcept { return limiter; }

private:
    static BusesProperties vantorelBuses();
    void createHostParameters();

    bool liveScratch = false;
    bool useAutomation = false;
    SimpleLimiter limiter;
    juce::MidiBuffer midiCopy;
    std::unique_ptr<juce::AudioParameterBool> bypass;

    JUCE_DECLARE_NON_COPYABLE(VantorelProcessor)
};
