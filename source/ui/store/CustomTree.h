#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The library view's tree. Its root belongs to the view, which detaches it before deleting it.
class CustomTree : public juce::TreeView
{
public:
    CustomTree() = default;
    ~CustomTree() override { setRootItem(nullptr); }

private:
    JUCE_DECLARE_NON_COPYABLE(CustomTree)
};
