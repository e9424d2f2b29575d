#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Stands in for the main processor until it lands: the buses and host parameters a host will see, and a
// state of the seven values without a value tree.
class Placeholder final : public juce::AudioProcessor
{
public:
    Placeholder()
        : juce::AudioProcessor(BusesProperties()
                                   .withInput("Vinyl In", juce::AudioChannelSet::stereo(), true)
                                   .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {
        const auto add = [this](const juce::String& name, float min, float max, float initial) {
            addParameter(new juce::AudioParameterFloat({ name.removeCharacters(" "), 1 }, name,
                                                       juce::NormalisableRange<float>(min, max), initial));
        };
        add("Crossfade", 0.0f, 1.0f, 0.5f);
        add("Scratch", -8.0f, 8.0f, 0.0f);
        for (int i = 1; i <= 5; ++i)
            add("Play " + juce::String(i), 0.0f, 1.0f, 0.0f);
        // A bypass of its own keeps JUCE's VST3 wrapper from storing and parsing a value tree of its own.
        addParameter(bypass = new juce::AudioParameterBool({ "Bypass", 1 }, "Bypass", false));
    }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }
    const juce::String getName() const override { return "Vantorel"; }
    bool isBusesLayoutSupported(const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannels();
        const auto out = layout.getMainOutputChannels();
        return in >= 2 && in <= 4 && out >= 2 && out <= 4;
    }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& data) override
    {
        juce::MemoryOutputStream out(data, false);
        for (auto* p : getParameters())
            out.writeFloat(p->getValue());
    }
    void setStateInformation(const void* data, int size) override
    {
        const auto& params = getParameters();
        if (size != static_cast<int>(sizeof(float)) * params.size())
            return;
        juce::MemoryInputStream in(data, static_cast<size_t>(size), false);
        for (auto* p : params)
            if (const auto v = in.readFloat(); std::isfinite(v))
                p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, v));
    }

private:
    juce::AudioParameterBool* bypass = nullptr;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Placeholder(); }
