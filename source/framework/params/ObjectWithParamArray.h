#pragma once

#include "framework/params/MidiParam.h"

// The ordered parameters an object owns, with optional named groups over index ranges. An index is a
// parameter's identity in saved links and maps, so parameters are only ever appended.
class ObjectWithParamArray
{
public:
    struct ParamGroup
    {
        int first = 0, last = 0; // inclusive
        juce::String name;
    };

    // Capacity reserved up front so that appending while linking never moves the array the audio
    // thread reads from.
    static constexpr int reservedParams = 256;

    ObjectWithParamArray();
    virtual ~ObjectWithParamArray();

    virtual int getNumParams() const { return params.size(); }
    // Null for any index outside the array; never grows it.
    MidiParam* getMidiParam(int i) const noexcept;
    virtual ParameterValueObject* getParamAsValue(int i);
    const juce::OwnedArray<MidiParam>& getParamArray() const noexcept { return params; }

    // Message thread, while the owner is built: appends p and returns it.
    MidiParam* addParam(MidiParam* p);

    void addParamGroup(int first, int last, const juce::String& name);
    juce::String getParameterGroup(int i) const;
    const juce::Array<ParamGroup>& getParamGroups() const noexcept { return groups; }

    // Links this array index by index to other's parameters, skipping other's "Enabled"; with null
    // every parameter gets a value object of its own again.
    void linkToOtherParamArray(ObjectWithParamArray* other);

    void loadScene(juce::ValueTree tree);
    void saveScene(juce::ValueTree tree);
    void loadSettings(juce::ValueTree tree);
    void saveSettings(juce::ValueTree tree);

protected:
    // Deletes the parameters from the last to the first; those for which ownedElsewhere is true are
    // only removed (the host-facing processor owns its registered parameters).
    void clearParams(const std::function<bool(MidiParam*)>& ownedElsewhere = {});

    juce::Array<ParamGroup> groups;
    juce::OwnedArray<MidiParam> params;

    JUCE_DECLARE_NON_COPYABLE(ObjectWithParamArray)
};
