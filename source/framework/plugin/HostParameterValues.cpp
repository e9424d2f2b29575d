#include "framework/plugin/HostParameterValues.h"

#include "framework/params/MidiParam.h"

#include <cmath>

namespace
{
const juce::Identifier hostValuesId { "hostParameters" }, parameterId { "parameter" }, nameId { "name" },
    valueId { "value" };
constexpr int nameLength = 64, clearTries = 1000;
// Values are kept to a millionth. A value that a scene sets again comes back through the parameter's own
// mapping, a rounding step away from where a new instance starts; without this resolution a restored
// instance would save other bytes than the state it came from.
constexpr double resolution = 1.0e-6;

double keptValue(float value) { return std::round(static_cast<double>(value) / resolution) * resolution; }

// The host's bypass travels on its own, and only what a host can automate is a host value.
bool isHostValue(juce::AudioProcessor& processor, const juce::AudioProcessorParameter& p)
{
    return &p != processor.getBypassParameter() && p.isAutomatable();
}
} // namespace

namespace HostParameterValues
{
void save(juce::AudioProcessor& processor, juce::ValueTree node)
{
    node.removeChild(node.getChildWithName(hostValuesId), nullptr);
    juce::ValueTree values(hostValuesId);
    for (auto* p : processor.getParameters())
        if (isHostValue(processor, *p))
            values.appendChild(juce::ValueTree(parameterId, { { nameId, p->getName(nameLength) },
                                                              { valueId, keptValue(p->getValue()) } }),
                               nullptr);
    node.appendChild(values, nullptr);
}

void restore(juce::AudioProcessor& processor, const juce::ValueTree& node) { restore(processor, node, {}); }

void restore(juce::AudioProcessor& processor, const juce::ValueTree& node, const juce::StringArray& names)
{
    const auto values = node.getChildWithName(hostValuesId);
    if (! values.isValid())
        return;
    for (auto* p : processor.getParameters())
    {
        if (! isHostValue(processor, *p) || (! names.isEmpty() && ! names.contains(p->getName(nameLength))))
            continue;
        const auto stored = values.getChildWithProperty(nameId, p->getName(nameLength));
        if (! stored.isValid() || ! stored.hasProperty(valueId))
            continue;
        const auto value = static_cast<double>(stored[valueId]);
        if (! std::isfinite(value))
            continue;
        const auto normalised = static_cast<float>(juce::jlimit(0.0, 1.0, value));
        if (std::abs(static_cast<double>(p->getValue()) - value) < resolution)
            continue;
        // A host write is dropped while the value is in a gesture (the deck moves "Scratch" itself); a
        // restored state is not automation and always applies.
        if (auto* param = dynamic_cast<MidiParam*>(p))
        {
            // A value the audio thread takes from time-stamped points (the crossfader) keeps the first point
            // of an instant: one still pending from the settings (the middle) would win over this one.
            if (auto* object = param->getParam(); object != nullptr && object->realTimeRecording)
                for (int tries = 0; tries < clearTries && ! object->clearRealTimeData(0.0, 0.0); ++tries)
                    juce::Thread::yield(); // the audio thread holds the points for a bounded moment
            param->updateValue(normalised, true, 0.0);
        }
        else
            p->setValue(normalised);
        p->sendValueChangedMessageToListeners(normalised);
    }
}

bool keeps(const juce::ValueTree& node, const juce::String& name)
{
    const auto stored = node.getChildWithName(hostValuesId).getChildWithProperty(nameId, name);
    return stored.isValid() && stored.hasProperty(valueId) && std::isfinite(static_cast<double>(stored[valueId]));
}

void restoreAfterSettings(juce::AudioProcessor& processor, const juce::ValueTree& node, juce::CriticalSection& lock)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock sl(lock);
        copy = node.createCopy();
    }
    restore(processor, copy);
}
} // namespace HostParameterValues
