// The profile manager's side on disk: listing the profile folders and reading a profile file.
#include "turntable/midi/MidiControllerProfileManager.h"

#include "framework/util/BoundedXml.h"
#include "framework/util/Folders.h"

#include <cmath>

namespace
{
// A profile's init sequence is sent as one block; longer ones are cut at the queue's size.
constexpr int maxInitMessages = MidiOutQueue::defaultCapacity / 4;

// Tag names match in any letter case, and the first match wins; later elements of the same name
// are not looked at.
const juce::XmlElement* findChild(const juce::XmlElement& parent, const char* tag)
{
    for (auto* c : parent.getChildIterator())
        if (c->getTagName().equalsIgnoreCase(tag))
            return c;
    return nullptr;
}

// Accepts a null parent, so callers can pass findChild's result straight in: a missing section
// simply means no calls.
template <typename Fn>
void forEachChild(const juce::XmlElement* parent, const char* tag, Fn&& fn)
{
    if (parent != nullptr)
        for (auto* c : parent->getChildIterator())
            if (c->getTagName().equalsIgnoreCase(tag))
                fn(*c);
}

// A missing element and an empty one look the same here. A caller that must tell them apart asks
// findChild, as readInfo does for deviceName.
juce::String textOf(const juce::XmlElement& parent, const char* tag)
{
    const auto* c = findChild(parent, tag);
    return c != nullptr ? c->getAllSubText() : juce::String();
}

// Only the word true counts, in any letter case and with blanks around it; 1 or yes reads as
// false.
bool isTrue(const juce::XmlElement& parent, const char* tag)
{
    return textOf(parent, tag).trim().toLowerCase() == "true";
}

// The element's text as hexadecimal, skipping characters that are not hex digits and keeping the low
// eight bits; fallback when the element is missing or blank.
juce::uint8 hexOf(const juce::XmlElement& parent, const char* tag, juce::uint8 fallback)
{
    const auto text = textOf(parent, tag);
    if (text.trim().isEmpty())
        return fallback;

    unsigned value = 0;
    // "0x90" works because the x is skipped: 0, then 9, then 0x90. Masking at each digit keeps the
    // last two, so "1B0" gives 0xB0. Text with no hex digit at all gives 0, not the fallback.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(p.getAndAdvance());
        if (digit >= 0)
            value = ((value << 4) | static_cast<unsigned>(digit)) & 0xffu;
    }
    return static_cast<juce::uint8>(value);
}

double decimalOf(const juce::XmlElement& parent, const char* tag, double fallback)
{
    const auto text = textOf(parent, tag);
    if (text.trim().isEmpty())
        return fallback;
    const auto v = text.getDoubleValue();
    // Infinity or NaN would make a threshold comparison come out the same for every value, so the
    // fallback replaces it. Text that is no number reads as 0 and is kept.
    return std::isfinite(v) ? v : fallback;
}

void readInfo(const juce::XmlElement& root, MidiControllerProfile& profile)
{
    const auto* info = findChild(root, "info");
    if (info == nullptr)
        return;
    profile.name = textOf(*info, "name");
    profile.author = textOf(*info, "author");
    profile.description = textOf(*info, "description");
    // Only a missing deviceName element falls back to the profile's name; an empty one gives an
    // empty device name.
    profile.deviceName = findChild(*info, "deviceName") != nullptr ? textOf(*info, "deviceName") : profile.name;
}

void readControls(const juce::XmlElement& root, MidiControllerProfile& profile)
{
    // Status and number carry over from the control before, so a file may state them once. After
    // B0 and 10, a control with just midino 11 is read as B0 and 11.
    MidiProfileEntry previous;
    forEachChild(findChild(root, "controls"), "control", [&](const juce::XmlElement& c) {
        MidiProfileEntry e;
        e.status = previous.status = hexOf(c, "status", previous.status);
        e.midino = previous.midino = hexOf(c, "midino", previous.midino);
        e.target = textOf(c, "target");
        e.shiftLayer = isTrue(c, "shiftLayer");
        // Each child's tag name is one option. The bits are combined, so the order of the options
        // does not matter.
        if (const auto* options = findChild(c, "options"))
            for (auto* o : options->getChildIterator())
                e.options = static_cast<juce::uint16>(e.options
                                                      | MidiProfileEntry::optionBitFor(o->getTagName().toLowerCase()));
        // A control without a target is dropped only now, after its status and number have been
        // handed on to the next one.
        if (e.target.isNotEmpty())
            profile.controls.add(e);
    });
}

void readInitSequence(const juce::XmlElement& root, MidiControllerProfile& profile)
{
    ShortMidiMessage previous;
    forEachChild(findChild(root, "initSequence"), "message", [&](const juce::XmlElement& m) {
        // All three bytes carry over, so a message that gives only byte2 repeats the status and
        // byte1 of the one before.
        previous = { hexOf(m, "status", previous.status), hexOf(m, "byte1", previous.byte1),
                     hexOf(m, "byte2", previous.byte2) };
        if (profile.initSequence.size() < maxInitMessages)
            profile.initSequence.add(previous);
    });
}

void readOutputs(const juce::XmlElement& root, MidiControllerProfile& profile)
{
    using Output = MidiControllerProfile::OutputMapping;
    // Only status and number carry over between outputs. The on and off bytes and the thresholds
    // start from their defaults each time, so an output without them sends 127 and 0.
    Output previous;
    forEachChild(findChild(root, "outputs"), "output", [&](const juce::XmlElement& o) {
        Output out;
        out.target = textOf(o, "target");
        out.status = previous.status = hexOf(o, "status", previous.status);
        out.midino = previous.midino = hexOf(o, "midino", previous.midino);
        out.on = hexOf(o, "on", Output::defaultOn);
        out.off = hexOf(o, "off", Output::defaultOff);
        out.continuous = isTrue(o, "continuous");
        out.onThreshold = decimalOf(o, "onThreshold", Output::defaultOnThreshold);
        out.offThreshold = decimalOf(o, "offThreshold", Output::defaultOffThreshold);
        if (out.target.isNotEmpty())
            profile.outputs.add(out);
    });
}

// juce::File expects an absolute path, so a relative one is resolved against the working directory
// first.
juce::File resolveFolder(const juce::String& directory)
{
    return juce::File::isAbsolutePath(directory) ? juce::File(directory)
                                                 : juce::File::getCurrentWorkingDirectory().getChildFile(directory);
}
} // namespace

// Returns null for a relative path, a file that yields no XML, or another root tag. A file with
// the right root but no sections still gives a profile, just an empty one. The result is not
// prepared yet: loadProfile does that before it goes live.
std::unique_ptr<MidiControllerProfile> MidiControllerProfileManager::parseProfileXml(const juce::String& path)
{
    if (! juce::File::isAbsolutePath(path))
        return nullptr;

    const auto xml = parseBoundedXmlFile(juce::File(path), maxProfileBytes, maxProfileNesting);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(rootTag))
        return nullptr;

    auto profile = std::make_unique<MidiControllerProfile>();
    readInfo(*xml, *profile);
    if (const auto* shift = findChild(*xml, "shiftButton"))
    {
        // The element's presence is enough to turn the shift button on; bytes it leaves out become
        // 0.
        profile->hasShiftButton = true;
        profile->shiftStatus = hexOf(*shift, "status", 0);
        profile->shiftMidino = hexOf(*shift, "midino", 0);
    }
    readControls(*xml, *profile);
    readInitSequence(*xml, *profile);
    readOutputs(*xml, *profile);
    return profile;
}

// Rebuilds the two lists in step: the same index in profileNames and profilePaths means the same
// file, which getProfilePath relies on.
juce::StringArray MidiControllerProfileManager::getAvailableProfiles()
{
    profileNames.clear();
    profilePaths.clear();

    juce::Array<juce::File> folders;
    if (const auto user = midiProfilesDir(); user.isDirectory())
        folders.add(user);
    // The user's folder is added first and so has priority. The contains test keeps it from being
    // scanned twice when both settings name the same place.
    if (profileDirectory.isNotEmpty())
        if (const auto own = resolveFolder(profileDirectory); own.isDirectory() && ! folders.contains(own))
            folders.add(own);

    for (const auto& folder : folders)
    {
        // Sorted, so that the same folder lists (and matches devices) the same way on every system.
        auto files = folder.findChildFiles(juce::File::findFiles, false, "*" + profileExtension);
        files.sort();
        for (const auto& f : files)
        {
            const auto name = f.getFileNameWithoutExtension();
            // The first file of a name hides later ones, so a profile in the user's folder
            // replaces one of the same name in the other folder.
            if (name.isEmpty() || profileNames.contains(name))
                continue;
            profileNames.add(name);
            profilePaths.add(f.getFullPathName());
        }
    }
    return profileNames;
}

// Knows only what the last getAvailableProfiles call listed, and the name must match exactly.
// loadProfile takes the empty result as a sign to try the text as a path.
juce::String MidiControllerProfileManager::getProfilePath(const juce::String& name) const
{
    const int index = profileNames.indexOf(name);
    return index >= 0 ? profilePaths[index] : juce::String();
}

juce::String MidiControllerProfileManager::findProfileForDevice(const juce::String& deviceName)
{
    // Scans the disk only while the list is empty; files added later are found after the next
    // getAvailableProfiles call.
    if (profileNames.isEmpty())
        getAvailableProfiles();

    // A name may be part of the device's name or the other way round. The first match in list
    // order wins, even if a later name is equal.
    for (const auto& name : profileNames)
        if (name == deviceName || deviceName.contains(name) || name.contains(deviceName))
            return name;
    return {};
}
