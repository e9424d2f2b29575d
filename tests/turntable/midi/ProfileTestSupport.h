#pragma once

#include "framework/params/MidiParam.h"
#include "support/RecordingMidiOutSink.h"
#include "support/UniqueTemporaryFolder.h"
#include "turntable/midi/MidiControllerProfileManager.h"

#include <memory>

namespace profiletest
{
// A fictional two-deck controller, written the way its maker's profile would be: an encoder ("rot64"),
// a jog ("hercjog"), two relative knobs on one target ("diff"), a select knob, an inverted fader, a
// switch, pad notes with their releases, a pad that does something else while shift is held, a
// soft-takeover fader and a plain gain knob. Controls after the first leave out the status they share.
inline const char* orbitaProfile = R"(<?xml version="1.0"?>
<QuorvelMidiProfile>
  <info><name>Orbita DJ-2</name><author>Tests</author><deviceName>Orbita DJ-2 MIDI 1</deviceName></info>
  <shiftButton><status>0x90</status><midino>0x3F</midino></shiftButton>
  <controls>
    <control><status>0xB0</status><midino>0x10</midino><target>Browse</target><options><rot64/></options></control>
    <control><midino>0x11</midino><target>Jog</target><options><HercJog/></options></control>
    <control><midino>0x12</midino><target>Nudge</target><options><diff/></options></control>
    <control><midino>0x13</midino><target>Nudge</target><options><diff/></options></control>
    <control><midino>0x14</midino><target>Select</target><options><selectknob/></options></control>
    <control><midino>0x15</midino><target>Volume</target><options><invert/></options></control>
    <control><midino>0x16</midino><target>Loop</target><options><switch/></options></control>
    <control><midino>0x07</midino><target>Speed</target><options><soft-takeover/></options></control>
    <control><midino>0x08</midino><target>Gain</target></control>
    <control><midino>0x09</midino><target>Nowhere</target></control>
    <control><midino>0x0A</midino><target></target></control>
    <control><status>0x90</status><midino>0x21</midino><target>Cue</target><options><button/></options></control>
    <control><status>0x80</status><target>Cue</target><options><button/></options></control>
    <control><status>0x90</status><target>Sync</target><shiftLayer> TRUE </shiftLayer><options><button/></options></control>
  </controls>
  <initSequence>
    <message><status>0xB0</status><byte1>0x7F</byte1><byte2>0x01</byte2></message>
    <message><byte1>0x7E</byte1></message>
    <message><status>0x90</status><byte1>0x21</byte1><byte2>0x00</byte2></message>
  </initSequence>
  <outputs>
    <output><target>Gain</target><status>0xB0</status><midino>0x08</midino><continuous>true</continuous></output>
    <output><target>Speed</target><midino>0x07</midino><on>40</on><off>01</off>
      <onThreshold>0.6</onThreshold><offThreshold>0.2</offThreshold></output>
    <output><target>Loop</target><status>0x90</status><midino>0x16</midino></output>
    <output><target>Cue</target><midino>0x21</midino></output>
  </outputs>
</QuorvelMidiProfile>
)";

inline juce::MidiMessage cc(int number, int value) { return juce::MidiMessage::controllerEvent(1, number, value); }
inline juce::MidiMessage press(int note, int velocity = 127)
{
    return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity));
}
inline juce::MidiMessage release(int note) { return juce::MidiMessage::noteOff(1, note); }

inline juce::MidiBuffer block(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    int position = 0;
    for (const auto& m : messages)
        b.addEvent(m, position++);
    return b;
}

// The deck-side parameters the profile names, each over its own range.
struct ProfileParams
{
    ProfileParams()
    {
        for (const auto* name : { "Browse", "Jog", "Nudge", "Select" })
            add(name, 0.0f, 127.0f);
        for (const auto* name : { "Volume", "Loop", "Speed", "Cue", "Sync" })
            add(name, 0.0f, 1.0f);
        add("Gain", -24.0f, 24.0f);
    }

    MidiParam* add(const juce::String& name, float min, float max)
    {
        return list.add(new MidiParam(name, juce::NormalisableRange<float>(min, max)));
    }

    float value(const juce::String& name) const
    {
        return MidiControllerProfileManager::findParamByName(list, name)->getParamValue();
    }
    MidiParam& operator[](const juce::String& name) const
    {
        return *MidiControllerProfileManager::findParamByName(list, name);
    }

    juce::OwnedArray<MidiParam> list;
};

// A temporary folder to write profile files into.
struct ProfileFolder
{
    ProfileFolder() : root(UniqueTemporaryFolder::create("VantorelProfiles")) {}
    ~ProfileFolder() { root.deleteRecursively(); }

    juce::File write(const juce::String& name, const juce::String& text) const
    {
        auto f = root.getChildFile(name + MidiControllerProfileManager::profileExtension);
        f.replaceWithText(text);
        return f;
    }

    juce::File root;
};

// A manager with the fictional controller loaded, its parameters and a recording output.
struct LoadedController
{
    LoadedController(const juce::String& text = orbitaProfile)
    {
        manager.setParameters(&params.list);
        manager.setOutput(&sink);
        loaded = manager.loadProfile(folder.write("Orbita DJ-2", text).getFullPathName());
        manager.deliverPendingOutput();
        sink.blocks.clear();
    }

    void feed(std::initializer_list<juce::MidiMessage> messages) { manager.processMidi(block(messages)); }

    // What the controller was sent since the last call.
    std::vector<std::vector<juce::uint8>> sent()
    {
        manager.deliverPendingOutput();
        auto all = sink.allMessages();
        sink.blocks.clear();
        return all;
    }

    ProfileFolder folder;
    ProfileParams params;
    RecordingMidiOutSink sink;
    MidiControllerProfileManager manager;
    bool loaded = false;
};

using Bytes = std::vector<juce::uint8>;
} // namespace profiletest
