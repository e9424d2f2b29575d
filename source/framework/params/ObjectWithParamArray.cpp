#include "framework/params/ObjectWithParamArray.h"

namespace
{
MidiParam* makePlaceholder(int number)
{
    auto* p = new MidiParam("Parameter" + juce::String(number), juce::NormalisableRange<float>(0.0f, 1.0f));
    p->setName({}); // placeholders keep their host name but show nothing
    return p;
}
} // namespace

ObjectWithParamArray::ObjectWithParamArray() { params.ensureStorageAllocated(reservedParams); }

ObjectWithParamArray::~ObjectWithParamArray() { clearParams(); }

void ObjectWithParamArray::clearParams(const std::function<bool(MidiParam*)>& ownedElsewhere)
{
    for (int i = params.size(); --i >= 0;)
    {
        auto* p = params.getUnchecked(i);
        params.remove(i, ! (ownedElsewhere && ownedElsewhere(p)));
    }
    groups.clear();
}

MidiParam* ObjectWithParamArray::getMidiParam(int i) const noexcept
{
    return juce::isPositiveAndBelow(i, params.size()) ? params.getUnchecked(i) : nullptr;
}

ParameterValueObject* ObjectWithParamArray::getParamAsValue(int i)
{
    auto* p = getMidiParam(i);
    return p != nullptr ? p->getParam() : nullptr;
}

MidiParam* ObjectWithParamArray::addParam(MidiParam* p)
{
    jassert(p != nullptr);
    return params.add(p);
}

void ObjectWithParamArray::addParamGroup(int first, int last, const juce::String& name)
{
    groups.add({ first, last, name });
}

juce::String ObjectWithParamArray::getParameterGroup(int i) const
{
    for (int g = groups.size(); --g >= 0;)
        if (groups.getReference(g).first <= i && i <= groups.getReference(g).last)
            return groups.getReference(g).name;
    return {};
}

void ObjectWithParamArray::linkToOtherParamArray(ObjectWithParamArray* other)
{
    if (other == nullptr)
    {
        for (auto* p : params)
            p->linkToParam(nullptr, true, true);
        return;
    }

    while (params.size() < other->getNumParams())
        params.add(makePlaceholder(params.size() + 1));

    for (int i = 0, j = 0; i < params.size(); ++i)
    {
        if (i >= other->getNumParams())
        {
            params.getUnchecked(i)->linkToParam(nullptr, true, true);
            continue;
        }

        auto* theirs = other->getMidiParam(i);
        if (theirs->getDisplayName() == "Enabled")
            continue; // an effect's own on/off switch is never re-exposed

        params.getUnchecked(j++)->linkToParam(theirs, true, true);
    }
}

// A value kept in the settings belongs to the user, not to a scene: a restored state or preset (perhaps saved
// before the settings had loaded) must not put it back to what it held then. Scenes still record it, as
// stored states always have.
void ObjectWithParamArray::loadScene(juce::ValueTree tree)
{
    for (auto* p : params)
        if (p->getSettingsMode() != MidiParam::valueInSettings)
            p->loadScene(tree);
        else
            p->loadCurrentRange(tree);
}

void ObjectWithParamArray::saveScene(juce::ValueTree tree)
{
    for (auto* p : params)
        p->saveScene(tree);
}

void ObjectWithParamArray::loadSettings(juce::ValueTree tree)
{
    for (auto* p : params)
        p->loadSettings(tree);
}

void ObjectWithParamArray::saveSettings(juce::ValueTree tree)
{
    for (auto* p : params)
        p->saveSettings(tree);
}
