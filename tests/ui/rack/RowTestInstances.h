/*
 * Stands in for real plug-ins in the slot row tests. ParamsInstance fills itself with
 * TestHostedParameter objects and describes itself through fixed values, and CustomBuiltIn adds
 * its own parameters and makes a CountedNativePanel on request. Neither needs a plug-in file, and
 * CustomBuiltIn leaves its audio untouched.
 */
#pragma once

#include "framework/plugin/InternalPlugin.h"
#include "support/BareProcessor.h"

// A hosted plug-in's parameter: a plain value of 0 to 1.
struct TestHostedParameter : juce::AudioPluginInstance::HostedParameter
{
    explicit TestHostedParameter(juce::String parameterName) : name(std::move(parameterName)) {}
    // The name doubles as the ID, so two parameters of one instance need different names.
    juce::String getParameterID() const override { return name; }
    float getValue() const override { return value; }
    void setValue(float v) override { value = v; }
    float getDefaultValue() const override { return 0.5f; }
    // Cuts the name to the length asked for: "Parameter 0" with a limit of 5 becomes "Param".
    juce::String getName(int maximumLength) const override { return name.substring(0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }
    juce::String name;
    float value = 0.5f;
};

// Test instances for the slot rows: another maker's plug-in with a chosen number of parameters, and a
// built-in whose own panel has a chosen size (none for a zero width).
class ParamsInstance : public BareProcessor<juce::AudioPluginInstance>
{
public:
    explicit ParamsInstance(int numParams, bool instrument = false)
        : BareProcessor(BusesProperties()
                            .withInput("In", juce::AudioChannelSet::stereo(), true)
                            .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
          isSynth(instrument)
    {
        // The index in the name keeps the IDs apart: "Parameter 0", "Parameter 1" and so on. The
        // instance takes ownership of each one.
        for (int i = 0; i < numParams; ++i)
            addHostedParameter(std::make_unique<TestHostedParameter>("Parameter " + juce::String(i)));
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = "Params";
        d.pluginFormatName = "Test";
        d.category = "Effect";
        // Only this flag follows the constructor's argument; the category stays "Effect" for an
        // instrument too.
        d.isInstrument = isSynth;
        d.fileOrIdentifier = "params";
        d.uniqueId = 91;
    }
    const juce::String getName() const override { return "Params"; }

private:
    bool isSynth;
};

// The built-in's panel, counted so that a test sees it destroyed.
struct CountedNativePanel : juce::Component
{
    CountedNativePanel() { ++alive(); }
    ~CountedNativePanel() override { --alive(); }
    // One count is shared by all panels in the program, since a static in an inline member
    // function exists once. Tests should compare it with an earlier reading if other panels may
    // still be alive.
    static int& alive()
    {
        static int count = 0;
        return count;
    }
};

class CustomBuiltIn : public InternalPlugin
{
public:
    CustomBuiltIn(int width, int height, int numParams = 3)
        : InternalPlugin(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
          panelWidth(width), panelHeight(height)
    {
        for (int i = 0; i < numParams; ++i)
            addParam(new MidiParam("knob" + juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f)));
    }
    // Stops the threads while the object is still a complete CustomBuiltIn, before its members and
    // base class are torn down.
    ~CustomBuiltIn() override { stopLoadThreads(); }

    const juce::String getName() const override { return "custom"; }
    void prepareToPlay_internal(double, int) override {}
    void processBlock_internal(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createNativeUI() override
    {
        // Only the width decides: a width of 0 means no panel whatever the height. Otherwise the
        // caller owns the new panel.
        if (panelWidth == 0)
            return nullptr;
        auto* panel = new CountedNativePanel();
        panel->setSize(panelWidth, panelHeight);
        return panel;
    }

    int panelWidth, panelHeight;
};
