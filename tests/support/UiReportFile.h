#pragma once

#include "support/PeerMouse.h"

#include <functional>

// The files a watched window writes where VANTOREL_UI_REPORT points: "<name>.txt", its component tree, read
// back here, and "<name>.png" beside it.
struct UiReportFile
{
    // One component's line, split into its fields. Bounds are in the parent's coordinates, the screen
    // position in the desktop's.
    struct Line
    {
        int depth = -1;
        juce::String className, name, id;
        juce::Rectangle<int> bounds;
        juce::Point<int> screen;
        bool visible = false, showing = false;
        // The one line a label or text button shows, and "fits" or "cut" as drawn; empty for others.
        juce::String text, fit;
        // What the component covers of its parent, its transform (a scaled frame) applied.
        juce::Rectangle<int> covers;
        // Whether a press on it stops there; an older report, without the column, reads as not.
        bool takesClicks = false;

        juce::Rectangle<int> screenBounds() const { return bounds.withPosition(screen); }
    };

    juce::StringPairArray header;
    juce::Array<Line> lines;
    juce::StringArray malformed;

    int number() const { return header["report"].getIntValue(); }

    // Where the program saw the desktop window that holds the watched one, when it wrote the screen column.
    juce::Point<int> windowPosition() const
    {
        juce::StringArray xy;
        xy.addTokens(header["window"], " ", "");
        return { xy[0].getIntValue(), xy[1].getIntValue() };
    }

    static UiReportFile read(const juce::File& file) { return parse(file.loadFileAsString()); }

    // A report's text, from a file or from UiReport::describeTree.
    static UiReportFile parse(const juce::String& whole)
    {
        UiReportFile r;
        juce::StringArray text;
        text.addLines(whole);
        const auto ints = [](const juce::String& s) {
            juce::StringArray parts;
            parts.addTokens(s, " ", "");
            juce::Array<int> values;
            for (auto& p : parts)
                values.add(p.getIntValue());
            return values;
        };
        for (auto& l : text)
        {
            if (l.isEmpty())
                continue;
            juce::StringArray fields;
            fields.addTokens(l, "\t", "");
            // A line of the older form, without the text columns, reads as showing no text.
            while (! l.startsWith("# ") && fields.size() < 11)
                fields.add({});
            if (l.startsWith("# "))
            {
                r.header.set(fields[0].substring(2), fields[1]);
                continue;
            }
            const auto b = ints(fields[4]), s = ints(fields[5]);
            auto covered = ints(fields[10]);
            if (covered.isEmpty())
                covered = b;
            if (fields.size() < 11 || fields.size() > 12 || b.size() != 4 || s.size() != 2 || covered.size() != 4)
            {
                r.malformed.add(l);
                continue;
            }
            r.lines.add({ fields[0].getIntValue(),
                          fields[1],
                          fields[2],
                          fields[3],
                          { b[0], b[1], b[2], b[3] },
                          { s[0], s[1] },
                          fields[6] == "1",
                          fields[7] == "1",
                          fields[8],
                          fields[9],
                          { covered[0], covered[1], covered[2], covered[3] },
                          fields[11] == "1" });
        }
        return r;
    }

    // The first line of a class (the demangled name), and of a component name when one is given.
    const Line* find(const juce::String& className, const juce::String& name = {}) const
    {
        for (auto& l : lines)
            if ((className.isEmpty() || l.className == className) && (name.isEmpty() || l.name == name))
                return &l;
        return nullptr;
    }

    // Pumps the message loop until the file holds a report numbered at least minimum; false after maxMs.
    static bool waitFor(const juce::File& file, int minimum, int maxMs)
    {
        for (int waited = 0;; waited += 20)
        {
            if (file.existsAsFile() && read(file).number() >= minimum)
                return true;
            if (waited >= maxMs)
                return false;
            PeerMouse::pump(20);
        }
    }
};
