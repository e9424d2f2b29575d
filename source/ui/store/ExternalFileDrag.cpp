/*
 * Sends file drags through one replaceable function, falling back to JUCE's external drag while
 * none is installed.
 */
#include "ui/store/ExternalFileDrag.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// A function-local static, so it exists from the first use on, whatever the order in which other
// statics are initialised.
ExternalFileDrag::Performer& installed()
{
    static ExternalFileDrag::Performer performer;
    return performer;
}
} // namespace

namespace ExternalFileDrag
{
void perform(const juce::StringArray& files)
{
    if (files.isEmpty())
        return;
    if (auto& performer = installed())
        performer(files);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false);
}

Performer setPerformer(Performer performer)
{
    auto previous = std::move(installed());
    installed() = std::move(performer);
    return previous;
}
} // namespace ExternalFileDrag
