#include "support/HostWindow.h"

#include "support/MessagePump.h"

std::unique_ptr<juce::DocumentWindow> HostWindow::open(juce::AudioProcessorEditor& editor, const XScreenDriver& driver,
                                                       int maxMs)
{
    auto window = std::make_unique<juce::DocumentWindow>("Host", juce::Colours::black, 0, false);
    window->setUsingNativeTitleBar(false);
    window->setTitleBarHeight(0);
    window->setSize(editor.getWidth(), editor.getHeight());
    window->setTopLeftPosition(topLeft);
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);

    // A bundle's editor runs on its own copy of the toolkit, with an X connection of its own: it reads where
    // its parent stands on the screen when it attaches, and a child window hears of no later move of its
    // parent. This process sends the move to topLeft without waiting for the server, so the editor attaches
    // only once the server holds the window there; otherwise every screen position the bundle reports can
    // stay off by the window's place, and a click at one lands outside the window.
    if (! pumpMessagesUntil([&] { return driver.hasTopLevelWindowAt(topLeft); }, maxMs))
        return nullptr;
    window->setContentNonOwned(&editor, true);
    return window;
}
