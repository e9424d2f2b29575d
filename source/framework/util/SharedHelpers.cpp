/*
 * Turns names and web addresses into display text and local paths, and routes short messages to
 * whoever shows them. A download address is unescaped and split, and its components pass through
 * toLegalPathComponent in fileInside before they are joined to a folder. A message goes from
 * displayMessageWindow to the message thread, where the test sink or, failing that, the installed
 * opener receives it. Both callbacks share one locked store. The tree dumps at the end are plain
 * text for diagnosis.
 */
#include "framework/util/SharedHelpers.h"

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"

namespace
{
bool isNameSeparator(juce::juce_wchar c) { return c == '_' || juce::CharacterFunctions::isWhitespace(c); }

// Both names refer to an existing folder rather than to a new entry, so the helpers below refuse
// or replace them.
bool isDotName(const juce::String& name) { return name == "." || name == ".."; }

// Covers the two control blocks and DEL: 0x0a and 0x9f count, while 0xa0, the no-break space, does
// not.
bool isControlCharacter(juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// The folder followed by the path's legal components; empty, "." and ".." components are dropped.
// Joined as text rather than through File::getChildFile, which would treat a component that
// starts with "~" or "/" as an absolute path.
juce::File fileInside(const juce::File& folder, const juce::String& relativePath)
{
    auto path = folder.getFullPathName();

    // The split comes before the clean-up, so a slash can only separate components: "a//../b"
    // becomes folder/a/b, since the empty and ".." tokens come back empty and add nothing.
    for (const auto& component : juce::StringArray::fromTokens(relativePath, "/", {}))
    {
        const auto legal = toLegalPathComponent(component);

        if (legal.isNotEmpty())
            path << juce::File::getSeparatorChar() << legal;
    }

    const juce::File file(path);
    // A path without one legal component yields the folder itself, which is why equality is
    // accepted too.
    jassert(file == folder || file.isAChildOf(folder));
    return file;
}

// Works depth first: the opening tag, the properties, the children through recursion, then the
// closing tag. Each level indents by two blanks, so at depth 1 the tag has two and its properties
// four.
void appendTreeText(juce::String& text, const juce::ValueTree& tree, int depth)
{
    const auto indent = juce::String::repeatedString("  ", depth);
    const auto type = tree.getType().toString();

    text << indent << "<" << type << ">\n";

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree.getProperty(name);
        text << indent << "  " << name.toString() << " [isObject: " << (value.isObject() ? 1 : 0)
             << "] = " << value.toString() << "\n";
    }

    for (const auto& child : tree)
        appendTreeText(text, child, depth + 1);

    text << indent << "</" << type << ">\n";
}

struct SinkStore
{
    // Guards both callbacks, which may be replaced on one thread while another reads them.
    juce::CriticalSection lock;
    MessageWindow::Sink sink, opener;
};

SinkStore& sinkStore()
{
    static SinkStore store;
    return store;
}

void showMessageWindowNow(const juce::String& message)
{
    // The callback is copied under the lock and called after its release. The copy stays alive if
    // the callback is replaced while it runs, and a slow window does not hold up setSink or
    // setOpener.
    MessageWindow::Sink sink;
    {
        auto& store = sinkStore();
        const juce::ScopedLock sl(store.lock);
        // A sink takes precedence over the opener; with neither set, the copy is empty and the
        // message is dropped.
        sink = store.sink ? store.sink : store.opener;
    }

    if (sink)
        sink(message);
}
} // namespace

// Makes one pass, comparing each character with the one before it in the input and with the last
// one written. Runs of separators collapse to one blank ("a__b" gives "A B"), and a run of
// capitals stays together ("EQ" stays "EQ"), because only a lower-case letter before a capital
// splits a word.
juce::String toProperName(const juce::String& name)
{
    if (name.isEmpty())
        return {};

    juce::String result;
    auto appendUpper = [&result](juce::juce_wchar c) { result += juce::CharacterFunctions::toUpperCase(c); };

    auto text = name.getCharPointer();
    auto previous = text.getAndAdvance();

    if (! isNameSeparator(previous))
        appendUpper(previous);

    while (! text.isEmpty())
    {
        const auto c = text.getAndAdvance();

        // A capital after a lower-case letter starts a new word inside camel case.
        if (juce::CharacterFunctions::isUpperCase(c)
            && juce::CharacterFunctions::isLowerCase(result.getLastCharacter()))
            result += " ";

        if (! isNameSeparator(c))
        {
            if (isNameSeparator(previous))
            {
                // In "my_Preset" the camel-case test above has already written the blank, since
                // the last written character is "y"; without this check the result would hold two.
                if (! juce::CharacterFunctions::isWhitespace(result.getLastCharacter()))
                    result += " ";

                appendUpper(c);
            }
            else
            {
                result += c;
            }
        }

        previous = c;
    }

    return result;
}

juce::String cleanFilePath(juce::String path)
{
    if (! path.containsChar('\\'))
        return path;

    const auto separator = juce::File::getSeparatorString();
    path = path.replaceCharacter('\\', juce::File::getSeparatorChar());

    // On macOS "C:\Presets\a.fx" becomes "/Presets/a.fx". The separators must be converted first,
    // as the search text contains the local one. The drive letter is matched in upper case only.
    if (path.startsWith("C:"))
        path = path.replace("C:" + juce::String(separator), separator);

    return path;
}

juce::String toPathComponentName(const juce::String& name)
{
    // The replacement goes character by character, so both strings need the same length. "a/b" and
    // "a:b" both become "a_b" and thus share one file name.
    const auto legal = name.replaceCharacters("/\\:", "___");
    return isDotName(legal) ? juce::String("_") : legal;
}

juce::String toLegalPathComponent(const juce::String& name)
{
    // JUCE keeps control characters, which a decoded "%0A" or "%1B" would bring into a file name.
    juce::String printable;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isControlCharacter(*p))
            printable += *p;
    const auto legal = juce::File::createLegalFileName(printable);
    // The dot test has to come last: two dots with a control character between them become ".."
    // only once that character is removed.
    return isDotName(legal) ? juce::String() : legal;
}

juce::File getLocalFileForDownload(juce::URL url, bool)
{
    // Unescaping can bring new slashes or dots into the path, which is why fileInside splits and
    // filters only afterwards. "packs/My_Pack%2B1.zip" becomes "packs/My Pack 1.zip".
    auto path = juce::URL::removeEscapeChars(cleanFilePath(url.getSubPath(false)))
                    .replace("_", " ")
                    .replace("+", " ")
                    .replace("/5462/", "/1/");

    // The address is compared without its query, and with the base address set at this moment, so
    // changing that setting also changes which addresses count as preset downloads.
    if (url.toString(false) == ServiceAddress::endpoint("presets/download_preset/"))
    {
        const auto& names = url.getParameterNames();
        const auto& values = url.getParameterValues();
        // Names and values are parallel arrays, so one index serves both; an absent parameter
        // reads as empty.
        auto valueOf = [&](const char* key) {
            const auto i = names.indexOf(key);
            return i >= 0 ? values[i] : juce::String();
        };

        // Each name is made a single component before the join, so a slash in it cannot add a
        // folder level: "Lead/Pad" and "Soft: One" give "Lead_Pad/Soft_ One.fx". An empty product
        // is dropped by fileInside, and the preset then lies directly in presetDir.
        const auto product = toPathComponentName(valueOf("product_name"));
        const auto preset = toPathComponentName(valueOf("preset_name"));
        return fileInside(presetDir(), product + "/" + preset + ".fx");
    }

    return fileInside(downloadDirectory(), path);
}

void displayMessageWindow(juce::String message)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager no thread could open a window, so the message is dropped rather
    // than a manager created here.
    if (messageManager == nullptr)
        return;

    // Never wait for the message thread: a thread that does not already own it posts the window.
    if (messageManager->currentThreadHasLockedMessageManager())
        showMessageWindowNow(message);
    else
        juce::MessageManager::callAsync([message] { showMessageWindowNow(message); });
}

namespace MessageWindow
{
Sink setSink(Sink newSink)
{
    auto& store = sinkStore();
    const juce::ScopedLock sl(store.lock);
    // After the swap the parameter holds the previous sink, so a test can put it back with a
    // second call.
    std::swap(store.sink, newSink);
    return newSink;
}

Sink setOpener(Sink newOpener)
{
    auto& store = sinkStore();
    const juce::ScopedLock sl(store.lock);
    // An opener installed while a sink is set is kept, but gets no messages until the sink is
    // emptied.
    std::swap(store.opener, newOpener);
    return newOpener;
}
} // namespace MessageWindow

void dumpValueTree(const juce::ValueTree& tree, juce::File& file, int depth)
{
    juce::String text;
    // The whole text is built first and appended in one write; the line ends become "\r\n" only
    // there.
    appendTreeText(text, tree, depth);
    file.appendText(text, false, false, "\r\n");
}

void debugTree(juce::ValueTree& tree)
{
#if JUCE_DEBUG
    juce::String text;

    // Goes two levels deep only: grandchildren appear by type, without their properties or
    // children.
    for (const auto& child : tree)
    {
        text << child.getType().toString() << "\n";

        for (const auto& grandChild : child)
            text << "  child " << grandChild.getType().toString() << "\n";

        for (int i = 0; i < child.getNumProperties(); ++i)
            text << "  " << child.getPropertyName(i).toString() << " = "
                 << child.getProperty(child.getPropertyName(i)).toString() << "\n";
    }

    for (int i = 0; i < tree.getNumProperties(); ++i)
        text << tree.getPropertyName(i).toString() << " = " << tree.getProperty(tree.getPropertyName(i)).toString()
             << "\n";

    DBG(text);
#else
    // Keeps a release build, where the parameter has no other use, free of a warning.
    juce::ignoreUnused(tree);
#endif
}
