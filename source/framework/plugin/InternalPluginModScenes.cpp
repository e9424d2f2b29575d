// Modulation hosting: the records of the source lists inside a plug-in node. Runs on the thread that
// saves or loads the object's state; sources are fetched under their list's lock one at a time.
#include "framework/plugin/InternalPlugin.h"

#include "modulation/sources/ModFactory.h"

#include <cmath>

namespace
{
// Stores a plug-in object's three source lists, ordinary, meta and MIDI, as child records of a
// ValueTree node and rebuilds them from it. Each list has a count property and records named by
// prefix and index, such as mod0 or metaMod2. Loading first brings a list to its count, then fills
// its sources one by one, and a callback can stop it between records. Links are stored as
// parameter indices, so the parameters must exist before loading. Older depths, kept in the
// parameters' own nodes, become links once the sources are in place.
const juce::Identifier numOfModsId { "numOfMods" }, numOfMetaModsId { "numOfMetaMods" },
    numOfMidiModsId { "numOfMidiMods" };
const juce::Identifier modLinksId { "modLinks" }, linkId { "link" };
const juce::Identifier paramIndexId { "paramIndex" }, scalarId { "scalar" };
const juce::Identifier phaseId { "Phase" }, attackId { "Attack" }, stepsId { "Steps" }, midiTypeId { "midiType" };
const juce::Identifier modScalarsId { "mod_scalars" };
constexpr const char* modPrefix = "mod";
constexpr const char* metaModPrefix = "metaMod";
constexpr const char* midiModPrefix = "midiMod";
constexpr int legacyNumOfMods = 4;

juce::Identifier recordName(const char* prefix, int index) { return juce::String(prefix) + juce::String(index); }

// A whole number from a stored property; a non-finite or out-of-range number gives the fallback.
int storedInt(const juce::var& v, int fallback)
{
    if (v.isDouble())
    {
        const auto d = static_cast<double>(v);
        // The range test comes before the cast because converting a double that does not fit an
        // int is undefined behaviour. 7.9 becomes 7, while 3.0e9 or NaN gives the fallback.
        return std::isfinite(d) && std::abs(d) < 2.0e9 ? static_cast<int>(d) : fallback;
    }
    return v.isVoid() ? fallback : static_cast<int>(v);
}

// A stored count cannot ask for more sources than the node has records, so a damaged count costs nothing.
int storedCount(const juce::ValueTree& node, const juce::Identifier& id, int fallback)
{
    const int count = storedInt(node.getProperty(id), fallback);
    // The fallback also raises the ceiling: with fallback 4 and two child records a stored 1000
    // becomes 4, with ten children it becomes 10. A negative count becomes 0.
    return juce::jlimit(0, juce::jmax(fallback, node.getNumChildren()), count);
}

float finiteOrZero(const juce::var& v)
{
    const auto d = static_cast<double>(v);
    return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}

// The kind an older record without "modType" stands for, or -1 when it tells nothing.
int legacyKind(const juce::ValueTree& record)
{
    // A missing record is an invalid tree without children, so it too reads as NONE. That differs
    // from -1, which makes loadModScenes leave the slot as it is.
    if (record.getNumChildren() == 0)
        return AutoMod::NONE;
    if (record.getChildWithName(phaseId).isValid())
        return AutoMod::LFO;
    if (record.getChildWithName(attackId).isValid())
        return AutoMod::ADSR;
    if (record.getChildWithName(stepsId).isValid())
        return AutoMod::STEP_SEQUENCER;
    if (record.hasProperty(midiTypeId))
        return AutoMod::MIDI;
    return -1;
}

juce::Array<float> readScalars(const juce::var& stored)
{
    // A depth's position is the index of its source, so zeros and non-finite entries stay in the
    // list as 0: "0 0.5" gives source 1 a depth of 0.5.
    juce::Array<float> depths;
    if (const auto* list = stored.getArray())
        for (const auto& v : *list)
            depths.add(finiteOrZero(v));
    else
        for (const auto& token : juce::StringArray::fromTokens(stored.toString(), " ", {}))
            depths.add(finiteOrZero(token.getFloatValue()));
    return depths;
}
} // namespace

int InternalPlugin::indexOfValueObject(const ParameterValueObject* valueObject) const
{
    if (valueObject != nullptr)
        for (int i = 0; i < params.size(); ++i)
            if (params.getUnchecked(i)->getParam() == valueObject)
                return i;
    return -1;
}

//==== Writing ========================================================================================
void InternalPlugin::saveModRecord(AutoMod& source, juce::ValueTree record)
{
    record.setProperty(AutoMod::modTypeId, static_cast<int>(source.getType()), nullptr);
    source.saveScene(record);

    if (source.getNumLinks() == 0)
        return;

    auto linksNode = record.getOrCreateChildWithName(modLinksId, nullptr);
    // Saving into a tree that already holds links would otherwise append a second set.
    linksNode.removeAllChildren(nullptr);
    for (int i = 0; i < source.getNumLinks(); ++i)
    {
        const auto link = source.getLink(i);
        juce::ValueTree entry(linkId);
        // A link names its parameter by the first array index that shares its value object; one that
        // reaches none is written empty and dropped when read back.
        const int index = indexOfValueObject(link.getValueObject());
        if (index >= 0)
        {
            entry.setProperty(paramIndexId, index, nullptr);
            entry.setProperty(scalarId, static_cast<double>(link.depth), nullptr);
        }
        linksNode.appendChild(entry, nullptr);
    }
}

void InternalPlugin::saveModScenes(juce::ValueTree& node)
{
    auto saveList = [this, &node](const AutoMod::SourceList& sources, const juce::Identifier& countId,
                                  const char* prefix) {
        // The count is read once and written before the records. A slot that yields no source
        // writes no record, yet later records keep their index.
        const int count = sources.size();
        node.setProperty(countId, count, nullptr);
        for (int i = 0; i < count; ++i)
            if (auto source = sources[i])
                saveModRecord(*source, node.getOrCreateChildWithName(recordName(prefix, i), nullptr));
    };
    saveList(modSources, numOfModsId, modPrefix);
    saveList(metaSources, numOfMetaModsId, metaModPrefix);
    saveList(midiSources, numOfMidiModsId, midiModPrefix);
}

//==== Reading ========================================================================================
void InternalPlugin::loadModRecord(AutoMod& source, const juce::ValueTree& record)
{
    source.loadScene(record);

    for (const auto& entry : record.getChildWithName(modLinksId))
    {
        // An entry written empty has no paramIndex and comes back as -1, which the range check
        // rejects along with an index past the last parameter.
        const int index = storedInt(entry.getProperty(paramIndexId), -1);
        if (juce::isPositiveAndBelow(index, params.size()))
            source.addLink(params.getUnchecked(index), finiteOrZero(entry.getProperty(scalarId, 0.0)));
    }
}

void InternalPlugin::loadModScenes(const juce::ValueTree& node, const std::function<bool()>& shouldStop)
{
    auto stopping = [&shouldStop] { return shouldStop && shouldStop(); };

    const int count = storedCount(node, numOfModsId, legacyNumOfMods);
    setNumMods(count);

    for (int i = 0; i < count; ++i)
    {
        if (stopping())
            return;

        // A missing record reads as an empty one, without adding it to the tree being loaded.
        const auto record = node.getChildWithName(recordName(modPrefix, i));
        const auto current = getMod(i);
        if (current == nullptr)
            continue;

        const bool stated = record.hasProperty(AutoMod::modTypeId);
        const int kind = stated ? storedInt(record.getProperty(AutoMod::modTypeId), AutoMod::NONE) : legacyKind(record);
        // A locked source keeps its kind: a record of another kind is skipped entirely, settings
        // and links included, while one of the same kind still loads.
        if (kind < 0 || (current->isLocked && kind != current->getType()))
            continue;

        setMod(i, static_cast<AutoMod::MOD_TYPE>(kind));
        // A MIDI source moves to the end of the list.
        const auto target = kind == AutoMod::MIDI ? modSources.getLast() : getMod(i);
        if (target == nullptr)
            continue;
        // A record that states its kind restores settings and links. An older one goes through
        // loadScene only, and its depths come from loadLegacyModScalars.
        if (stated)
            loadModRecord(*target, record);
        else if (record.getNumChildren() > 0)
            target->loadScene(record);
    }

    loadSourceList(node, metaSources, metaStates, AutoMod::META, "numOfMetaMods", metaModPrefix, shouldStop);
    loadSourceList(node, midiSources, midiStates, AutoMod::MIDI, "numOfMidiMods", midiModPrefix, shouldStop);
}

void InternalPlugin::loadSourceList(const juce::ValueTree& node, AutoMod::SourceList& sources,
                                    AutoMod::StateList& states, AutoMod::MOD_TYPE kind, const char* countName,
                                    const char* recordPrefix, const std::function<bool()>& shouldStop)
{
    const juce::Identifier countId(countName);
    // A missing count differs from a stored 0, which goes on to resize the list to 0.
    if (! node.hasProperty(countId))
        return; // the list stays as it is

    const int count = storedCount(node, countId, 0);
    {
        // Both locks are held while the lists change size, because the audio thread copies sources
        // and states as a pair and must not find them out of step. tryRefresh takes the locks in
        // this same order.
        const juce::ScopedLock sl(sources.getLock());
        const juce::ScopedLock stl(states.getLock());
        resizeSourceList(sources, states, kind, count);
    }
    modListsChanged(kind == AutoMod::META ? metaModsBit : midiModsBit);

    for (int i = 0; i < count; ++i)
    {
        if (shouldStop && shouldStop())
            return;
        // The local pointer keeps the source alive while its record loads outside the lock. An
        // index past the end yields null, so a list that has shrunk meanwhile skips the record.
        if (auto source = sources[i])
            loadModRecord(*source, node.getChildWithName(recordName(recordPrefix, i)));
    }
}

void InternalPlugin::loadLegacyModScalars(const juce::ValueTree& node)
{
    for (auto* param : params)
    {
        const auto scene = node.getChildWithName(param->getNodeId());
        if (! scene.hasProperty(modScalarsId))
            continue;

        const auto depths = readScalars(scene.getProperty(modScalarsId));
        // Depths beyond the last source are ignored, so the sources must be loaded first: with an
        // empty list no link is added.
        const int n = juce::jmin(depths.size(), modSources.size());
        for (int k = 0; k < n; ++k)
        {
            const float depth = depths.getUnchecked(k);
            auto source = getMod(k);
            // An existing link wins over the older depth, so a second run does not link the same
            // value object again.
            if (depth == 0.0f || source == nullptr || source->findLinkTo(param->getParam()) >= 0)
                continue;
            source->addLink(param, depth);
        }
    }
}
