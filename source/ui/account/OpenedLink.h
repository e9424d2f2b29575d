#pragma once

#include "framework/shared/MySharedData.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A hyperlink that opens its address through the shared data's opener (so tests and hosts see every
// launch), and only when it is an "http://" or "https://" address. Message thread.
class OpenedLink : public juce::HyperlinkButton
{
public:
    OpenedLink(const juce::String& caption, const juce::URL& address);

    void clicked() override;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE(OpenedLink)
};
