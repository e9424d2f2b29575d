#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Small helpers every part of the plug-in shares. They hold no state beyond the folder constants
// and the service address (and, for tests, the message-window sink).

// Display form of a name: words split at white space, "_" and lower-to-upper case changes, each word
// capitalised ("my_preset name" and "myPresetName" give "My Preset Name"). Preset names are stored
// and compared in this form.
juce::String toProperName(const juce::String& name);

// A Windows-style path made local: backslashes become the platform separator and a leading "C:"
// drive before a separator is dropped. A path without a backslash is returned unchanged.
juce::String cleanFilePath(juce::String path);

// A preset, pack or plug-in name as one path component: slashes, backslashes and colons become "_", and
// "." or ".." becomes "_". Other characters (blanks included) are kept, so names stay readable.
juce::String toPathComponentName(const juce::String& name);

// A name from outside made into one legal path component (illegal and control characters removed);
// empty for a name whose legal form is empty, "." or "..", so the result can never climb out of its folder.
juce::String toLegalPathComponent(const juce::String& name);

// The local file in which the content behind a web address is stored or looked for: a preset
// download lands in presetDir / product / preset ".fx", anything else below downloadDirectory by
// its path. Names taken from the address are made legal path components, so the result always lies
// inside its folder. Creates nothing on disk; the flag is not used.
juce::File getLocalFileForDownload(juce::URL url, bool unused = false);

// Shows a transient message window. On the message thread (or while holding the message-manager
// lock) the window is made at once; any other thread posts it to the message thread and returns.
// The window itself is a view: the opener that ui/ installs at start-up makes it.
void displayMessageWindow(juce::String message);

namespace MessageWindow
{
// Receives each message on the thread that would open its window, instead of the window.
using Sink = std::function<void(const juce::String&)>;

// Test hook. Returns the sink it replaced; an empty sink restores real windows.
Sink setSink(Sink newSink);

// Opens the window for a message; installed by the view side. Returns the opener it replaced.
// Without an opener (and without a sink) a message opens nothing.
Sink setOpener(Sink newOpener);
} // namespace MessageWindow

// Appends the tree to the file as indented text, one "\r\n"-ended line per tag and property.
void dumpValueTree(const juce::ValueTree& tree, juce::File& file, int depth);

// Walks the tree for the debug log; in a release build the text is not written anywhere.
void debugTree(juce::ValueTree& tree);
