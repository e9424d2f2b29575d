/*
 * Keeps the list of plug-in types and turns stored identifiers back into descriptions. The
 * constructor fills the list from its file and adds the built-ins; from then on a change to the
 * list writes the file again through the change listener. Lookups run against the process's shared
 * object, first by the exact identifier and then, for built-ins, by the number at its end.
 */
#include "framework/fx/KnownPlugins.h"

#include "framework/fx/CustomPluginScanner.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/util/Folders.h"

namespace
{
struct NativeEntry
{
    const char* name;
    // Becomes the description's uniqueId and so ends up in saved identifiers: changing an entry's
    // number would break the fallback in findType for states already stored.
    int type;
};

// The built-ins offered in plug-in menus, in menu order. "Limiter" (16) is listed but has no effect.
constexpr NativeEntry nativeEntries[] = {
    { "Swerlin", 2 },    { "Multi Band EQ", 5 }, { "Compressor", 40 }, { "Reverb", 10 },
    { "Flanger", 8 },    { "Tremolo", 37 },      { "Vibrato", 38 },    { "BitCrusher", 17 },
    { "Chorus", 15 },    { "Limiter", 16 },      { "Delay", 4 },       { "Glitch Machine", 11 },
    { "RingMod", 35 },   { "Grittel", 18 },      { "Gain", 43 },       { "Graphic Equalizer", 42 },
    { "Balvane EQ", 6 }, { "Zindora", 41 },      { "Stutter", 52 },    { "Stereoizer", 54 },
};
} // namespace

KnownPlugins::KnownPlugins()
{
#if JUCE_PLUGINHOST_VST3
    formats.addFormat(new juce::VST3PluginFormat());
#endif
    list.setCustomScanner(std::make_unique<CustomPluginScanner>());
    loadPluginList();
    // Subscribed last: a ChangeBroadcaster without listeners posts nothing, so filling the list
    // above does not write the file straight back.
    list.addChangeListener(this);
}

KnownPlugins::~KnownPlugins() { list.removeChangeListener(this); }

std::unique_ptr<juce::AudioPluginInstance> KnownPlugins::createInstance(const juce::PluginDescription& d, double rate,
                                                                        int block, juce::String& error)
{
    return formats.createPluginInstance(d, rate, block, error);
}

void KnownPlugins::addNativePlugs(juce::KnownPluginList& target)
{
    for (const auto& e : nativeEntries)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = d.fileOrIdentifier = e.name;
        d.pluginFormatName = InternalPlugin::pluginFormatName;
        d.category = InternalPlugin::pluginCategory;
        d.manufacturerName = InternalPlugin::manufacturerName;
        d.uniqueId = e.type;
        d.numInputChannels = d.numOutputChannels = 2;
        // The saved file holds the built-ins too, so they are often present already. addType
        // overwrites an entry with the same fileOrIdentifier and uniqueId instead of adding a
        // second one.
        target.addType(d);
    }
}

juce::Array<juce::PluginDescription> KnownPlugins::getEffectsList() const
{
    juce::Array<juce::PluginDescription> out;
    for (const auto& d : list.getTypes())
        if (! d.isInstrument)
            out.add(d);
    return out;
}

juce::Array<juce::PluginDescription> KnownPlugins::getInstrumentsList() const
{
    juce::Array<juce::PluginDescription> out;
    for (const auto& d : list.getTypes())
        if (d.isInstrument)
            out.add(d);
    return out;
}

void KnownPlugins::clearPluginList()
{
    list.clear();
    // Clearing drops the built-ins as well, so they have to be put back.
    addNativePlugs(list);
}

juce::File KnownPlugins::getListFile() { return appDir().getChildFile("plugins.xml"); }

void KnownPlugins::loadPluginList()
{
    const auto file = getListFile();
    if (! file.existsAsFile())
        file.create();
    // A newly created, empty file parses to null, which leaves the list as it was.
    if (auto xml = juce::parseXML(file))
        list.recreateFromXml(*xml);
    addNativePlugs(list);
}

bool KnownPlugins::savePluginList() const
{
    const auto file = getListFile();
    auto xml = list.createXml();
    if (xml == nullptr || ! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temp(file);
    return xml->writeTo(temp.getFile()) && temp.overwriteTargetFileWithTemporary();
}

std::unique_ptr<juce::PluginDescription> KnownPlugins::findType(const juce::String& identifier)
{
    juce::SharedResourcePointer<KnownPlugins> known;
    if (auto found = known->list.getTypeForIdentifierString(identifier))
        return found;
    if (! identifier.startsWith(InternalPlugin::pluginFormatName + "-"))
        return {};
    // The identifier ends in the uniqueId written in hexadecimal: "Compressor", type 40, ends in
    // "-28", which reads back as 40.
    const auto uid = identifier.fromLastOccurrenceOf("-", false, false).getHexValue32();
    for (const auto& d : known->list.getTypes())
        if (d.category == InternalPlugin::pluginCategory && d.uniqueId == uid)
            return std::make_unique<juce::PluginDescription>(d);
    // A built-in the menus do not offer (the analysers) still comes back as its type when a state names it,
    // under the name the identifier carries, so that it saves under the same identifier again.
    if (! InternalPlugin::isBuiltInType(uid))
        return {};
    auto d = std::make_unique<juce::PluginDescription>();
    // The fields are format, name, file hash and id. "custom-Foo-1a2b-9" becomes "Foo-1a2b-9",
    // then "Foo-1a2b", then "Foo"; cutting the last two fields from the end keeps a name that
    // itself contains hyphens whole.
    d->name = d->descriptiveName = d->fileOrIdentifier = identifier.fromFirstOccurrenceOf("-", false, false)
                                                             .upToLastOccurrenceOf("-", false, false)
                                                             .upToLastOccurrenceOf("-", false, false);
    d->pluginFormatName = InternalPlugin::pluginFormatName;
    d->category = InternalPlugin::pluginCategory;
    d->manufacturerName = InternalPlugin::manufacturerName;
    d->uniqueId = uid;
    d->numInputChannels = d->numOutputChannels = 2;
    return d;
}
