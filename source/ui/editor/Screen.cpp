/*
 * Manages the lifetime of an overlay window and the panel it owns. A click on the dimmed area, or
 * the panel hiding, leaving or being deleted, ends in closeSoon(), which deletes the overlay from
 * a later message; closeAll() deletes at once. Content is cleared before any step that must not
 * delete the panel or hear from it again.
 */
#include "ui/editor/Screen.h"

#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/UncoveredRepaint.h"

namespace
{
juce::Array<Screen*>& openScreens()
{
    static juce::Array<Screen*> screens;
    return screens;
}
} // namespace

Screen::Screen(juce::Component* newContent, CloseCallback closeCallback) : onClose(std::move(closeCallback))
{
    setName("Screen");
    openScreens().add(this);
    SettingsWindow::setOverlayCloser([] { Screen::closeAll(); });

    // An overlay without content still counts in getNumOpen() and is deleted by closeAll().
    if (newContent == nullptr)
        return;

    setContent(newContent);
    if (content->getWidth() == 0)
        content->setSize(emptyWidth, emptyHeight);
    content->centreWithSize(content->getWidth(), content->getHeight());

    content->setRepaintsOnMouseActivity(true);
    content->setVisible(true);
    setVisible(true);
    setOpaque(false);
    setAlwaysOnTop(true);
    toFront(false);
    setInterceptsMouseClicks(true, true);

    // Without a display (a headless run) there is no user area to cover: the overlay keeps to its panel.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds(display->userArea);
    else
        setBounds(content->getBounds());
    addToDesktop(juce::ComponentPeer::windowIsTemporary, nullptr);

    if (content != nullptr)
    {
        content->toFront(true);
        content->setAlwaysOnTop(true);
    }
    resized();
}

Screen::~Screen()
{
    openScreens().removeAllInstancesOf(this);
    UncoveredRepaint::repaintUnder(*this);
    // Runs while the panel is still alive; the argument is null if the panel has already left or
    // been deleted.
    if (onClose)
        onClose(content);

    if (auto* c = content)
    {
        // Detaching first keeps the delete below from calling back into componentBeingDeleted()
        // and childrenChanged() with content still set.
        forgetContent();
        delete c;
    }
}

void Screen::setContent(juce::Component* newContent)
{
    if (auto* old = content)
    {
        forgetContent();
        delete old;
    }
    content = newContent;
    addAndMakeVisible(content);
    // Added after the panel is made visible, because any visibility change the listener hears
    // closes the overlay.
    content->addComponentListener(this);
}

void Screen::forgetContent()
{
    if (content != nullptr)
        content->removeComponentListener(this);
    content = nullptr;
}

// Callers are running inside callbacks of this overlay or its panel, so deleting on the spot would
// pull the object from under them. The flag allows one message per overlay, and the safe pointer
// turns null if closeAll() gets there first.
void Screen::closeSoon()
{
    if (closing)
        return;
    closing = true;
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<Screen>(this)] { delete safe.getComponent(); });
}

void Screen::show(juce::Component* panel, juce::String title)
{
    new Screen(new SettingsWindow(std::move(title), panel, 1.25f), {});
}

void Screen::closeAll()
{
    // Each destructor takes its overlay off the list, which is what ends this loop.
    while (! openScreens().isEmpty())
        delete openScreens().getLast();
}

int Screen::getNumOpen() { return openScreens().size(); }

void Screen::mouseDown(const juce::MouseEvent& e)
{
    if (e.originalComponent == this)
        closeSoon();
}

void Screen::componentVisibilityChanged(juce::Component& component)
{
    if (&component == content)
        closeSoon();
}

void Screen::componentBeingDeleted(juce::Component& component)
{
    if (&component != content)
        return;
    // The panel is already being destroyed; with content cleared, the overlay's destructor does
    // not delete it a second time.
    forgetContent();
    closeSoon();
}

void Screen::childrenChanged()
{
    // A panel that popped out onto the desktop lives on by itself.
    if (content != nullptr && ! isParentOf(content))
    {
        forgetContent();
        closeSoon();
    }
}

void Screen::resized()
{
    if (content != nullptr)
        content->centreWithSize(content->getWidth(), content->getHeight());
    repaint();
}

void Screen::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black.withAlpha(dimAlpha)); }
