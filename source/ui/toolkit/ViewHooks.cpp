#include "ui/toolkit/ViewHooks.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "ui/sampler/SamplerViewHooks.h"
#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace ViewHooks
{
void install()
{
    MySharedData::setStyleSheetInstaller([] { StyleSheet::installAsDefault(); });
    // The window deletes itself when it has faded out.
    MessageWindow::setOpener([](const juce::String& message) { new DisplayWindow(message, true); });
    SamplerViewHooks::install();
}
} // namespace ViewHooks
