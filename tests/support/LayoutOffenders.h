#pragma once

#include "support/UiReportFile.h"

// What a person would see wrong in a window, from its report: a label or text button whose one line does
// not fit its place at a legible size ("cut"), a shown child that lies partly outside its parent (where the
// parent clips it), a close button too small to hit or outside its window's title bar, and a control
// that a later sibling taking presses lies over (drawn over it and catching its clicks). What lies in a
// component of no size is not seen at all and is not read. One line per
// offender, naming the window, the path of classes and names, and the bounds.
namespace LayoutOffenders
{
inline juce::String describe(const UiReportFile::Line& l)
{
    return l.className + (l.name.isNotEmpty() ? " \"" + l.name + "\"" : juce::String()) + " " + l.bounds.toString();
}

// Children of these lie outside them by design: a scrolled view's content, a list's rows.
inline bool scrolls(const juce::String& className)
{
    return className == "juce::Viewport" || className == "juce::ListBox" || className.contains("TreeView")
           || className.contains("PopupMenu");
}

// What a user presses: a sibling over one of these hides it from the mouse.
inline bool isControl(const juce::String& className)
{
    return className.contains("Button") || className.contains("Slider") || className.contains("ComboBox")
           || className.contains("TextEditor");
}

inline juce::StringArray find(const UiReportFile& report, const juce::String& window)
{
    juce::StringArray offenders;
    int index = -1;
    // The chain of ancestors of the line being read: ancestors[d] is the last line seen at depth d.
    juce::Array<const UiReportFile::Line*> ancestors;
    for (const auto& line : report.lines)
    {
        ++index;
        while (ancestors.size() <= line.depth)
            ancestors.add(nullptr);
        ancestors.set(line.depth, &line);
        // Inside an ancestor of no size nothing is drawn or clicked (a control a panel keeps out of sight).
        bool inEmpty = false;
        for (int d = 0; d < line.depth; ++d)
            inEmpty = inEmpty || ancestors[d]->bounds.isEmpty();
        if (! line.showing || line.bounds.isEmpty() || inEmpty)
            continue;

        if (line.fit == "cut")
            offenders.add(window + ": text \"" + line.text + "\" does not fit " + describe(line));

        if (line.depth == 0)
            continue;
        bool inScroller = false;
        for (int d = 0; d < line.depth; ++d)
            inScroller = inScroller || scrolls(ancestors[d]->className);
        const auto* parent = ancestors[line.depth - 1];
        if (! inScroller && ! parent->bounds.isEmpty()
            && ! parent->bounds.withZeroOrigin().expanded(1).contains(line.covers))
            offenders.add(window + ": " + describe(line) + " lies outside " + describe(*parent));

        // The lines after this one, up to the end of its parent's, are its later siblings (at its depth) and
        // their children.
        if (isControl(line.className))
            for (int later = index + 1; later < report.lines.size() && report.lines[later].depth >= line.depth; ++later)
            {
                const auto& other = report.lines.getReference(later);
                if (other.depth == line.depth && other.showing && other.takesClicks && ! other.bounds.isEmpty()
                    && other.covers.intersects(line.covers))
                    offenders.add(window + ": " + describe(line) + " lies under " + describe(other));
            }

        if (line.name.equalsIgnoreCase("close") && line.className.contains("Button")
            && (line.bounds.getWidth() < 12 || line.bounds.getHeight() < 12))
            offenders.add(window + ": close button too small to hit: " + describe(line));
    }
    return offenders;
}
} // namespace LayoutOffenders
