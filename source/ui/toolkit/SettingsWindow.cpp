/*
 * Runs the life of a panel: embedded in a parent, possibly moved to the desktop, then deleted. The
 * content drives the layout, since its size and scale set the panel's own size, and the laying
 * flag stops the layout calls from re-entering each other. The close button, hiding the content
 * and deleting the content all lead to closeSoon(), which deletes the panel later from the message
 * loop. A process-wide registry lists the desktop panels, so that closeAllSettingsWindows() can
 * delete them at once.
 */
#include "ui/toolkit/SettingsWindow.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/UiReport.h"
#include "ui/toolkit/UncoveredRepaint.h"

namespace
{
struct Registry
{
    juce::Array<SettingsWindow*> floating;
    SettingsWindow::ForegroundTest foregroundTest;
    SettingsWindow::Closer overlayCloser;
    bool hookInstalled = false;
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool isForeground()
{
    const auto& test = registry().foregroundTest;
    return test ? test() : juce::Process::isForegroundProcess();
}

void installTearDownHook()
{
    auto& r = registry();
    if (r.hookInstalled)
        return;
    r.hookInstalled = true;
    // The engine includes no view: the first panel tells the master how to close them all.
    InternalPlugin::setMasterTearDownHook([] { SettingsWindow::closeAllSettingsWindows(); });
}
} // namespace

SettingsWindow::SettingsWindow(juce::String windowTitle, juce::Component* contentToOwn, float contentScale)
{
    jassert(contentToOwn != nullptr);
    installTearDownHook();

    setName("Settings Window");
    scale = juce::Desktop::getInstance().getGlobalScaleFactor() * contentScale;

    content = contentToOwn;
    addAndMakeVisible(content);
    content->addComponentListener(this);
    title = std::move(windowTitle);

    addAndMakeVisible(closeButton);
    closeButton.setButtonText("X");
    closeButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.onClick = [this] { closeSoon(); };

    // Under any other default look and feel the pop-out button gets no image, but it still works.
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        desktopButton.setImages(&sheet->popOutIcon);
    addAndMakeVisible(desktopButton);
    desktopButton.onClick = [this] { placeOnDesktop(); };

    setOpaque(false);
    setVisible(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    startTimer(popOutCheckMs);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    resized();
    UiReport::watch(*this, title);
}

SettingsWindow::~SettingsWindow()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    registry().floating.removeAllInstancesOf(this);
    UncoveredRepaint::repaintUnder(*this);

    // The pointer is cleared and the listener removed before the delete, so the content's own
    // destruction cannot call back into closeSoon(). It is already null when the content was
    // deleted elsewhere, which prevents a second delete.
    if (auto* c = content)
    {
        content = nullptr;
        c->removeComponentListener(this);
        delete c;
    }
}

juce::Array<SettingsWindow*> SettingsWindow::getFloatingWindows() { return registry().floating; }

SettingsWindow::ForegroundTest SettingsWindow::setForegroundTest(ForegroundTest test)
{
    // After the swap the parameter holds the old test, which is what the caller gets back.
    std::swap(registry().foregroundTest, test);
    return test;
}

void SettingsWindow::setOverlayCloser(Closer closer) { registry().overlayCloser = std::move(closer); }

// Embedded panels are not on the list, so they go only through the overlay closer. The loop reads
// the registry afresh on each pass because the destructor shrinks it, and the newest panel goes
// first.
void SettingsWindow::closeAllSettingsWindows()
{
    if (const auto& closeOverlays = registry().overlayCloser)
        closeOverlays();

    // Each deletion takes its panel off the list.
    while (! registry().floating.isEmpty())
        delete registry().floating.getLast();
}

void SettingsWindow::closeSoon()
{
    if (closing)
        return;
    // Never reset, so repeated close requests queue one deletion. If the panel is deleted before
    // the message arrives, the safe pointer yields null and the delete does nothing.
    closing = true;
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<SettingsWindow>(this)] { delete safe.getComponent(); });
}

void SettingsWindow::placeOnDesktop()
{
    if (isOnDesktop())
        return;

    // The panel pops out where it stands on screen.
    const auto screenTopLeft = getScreenPosition();
    // The screen position has to be read before this: once detached, the panel has no parent chain
    // to measure it through.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    setTopLeftPosition(screenTopLeft);
    addToDesktop(juce::ComponentPeer::windowIsTemporary, nullptr);
    registry().floating.addIfNotAlreadyThere(this);
    // The size may be unchanged, but the pop-out button has to be hidden now that isOnDesktop() is
    // true.
    resized();
    toFront(true);
}

void SettingsWindow::mouseDown(const juce::MouseEvent& e)
{
    if (e.originalComponent != this || e.y >= dragZoneHeight)
        return;
    placeOnDesktop();
    // Recorded after placeOnDesktop(), so that the window position is in screen coordinates like
    // the mouse position. With the window at (200, 100), a press at (250, 110) and the pointer now
    // at (270, 105), mouseDrag() moves the window to (220, 95).
    dragStartMouse = e.getScreenPosition();
    dragStartWindow = getPosition();
}

void SettingsWindow::mouseDrag(const juce::MouseEvent& e)
{
    // Moved by the pointer's travel on screen: the new window's own peer may not know its place yet while
    // the press that created it is still held.
    if (isOnDesktop() && e.originalComponent == this)
        setTopLeftPosition(dragStartWindow + e.getScreenPosition() - dragStartMouse);
}

juce::Point<int> SettingsWindow::scaledSize(int extraHeight) const
{
    if (content == nullptr)
        return { getWidth(), getHeight() };
    // Content of 300 x 200 at scale 1.5 with 32 extra gives 458 x 332. The 8 px of width are a 4
    // px margin on each side.
    return { (int) ((float) content->getWidth() * scale + 8.0f),
             (int) ((float) content->getHeight() * scale + (float) extraHeight) };
}

void SettingsWindow::resized()
{
    if (laying)
        return;
    // Moving the content calls childBoundsChanged() and setSize() calls resized() again; both
    // return at once while this is set.
    const juce::ScopedValueSetter<bool> guard(laying, true);

    if (content != nullptr)
    {
        content->setTransform(juce::AffineTransform::scale(scale));
        // The content's transform also scales its position, so the offset is divided by the scale
        // first: at scale 2, (2, 14) appears at (4, 28) in the panel.
        content->setTopLeftPosition((int) (4.0f / scale), (int) (28.0f / scale));
        const auto size = scaledSize(titleHeight + 8);
        if (size.x != getWidth() || size.y != getHeight())
            setSize(size.x, size.y);
    }

    // Placed after setSize(), so they follow the new right edge: in a 458 px wide panel the
    // buttons start at x = 436 and 414.
    closeButton.setBounds(getWidth() - buttonSize - 2, 2, buttonSize, buttonSize);
    desktopButton.setBounds(closeButton.getX() - buttonSize - 2, 2, buttonSize, buttonSize);
    desktopButton.setVisible(! isOnDesktop());
}

void SettingsWindow::childBoundsChanged(juce::Component* child)
{
    if (child != content || content == nullptr || laying)
        return;

    const auto size = scaledSize(titleHeight + 4);
    {
        // centreWithSize() would trigger resized() halfway; the guard holds that back, and the
        // call after the block does the full layout. On the desktop there is no parent, so the
        // panel keeps its top-left corner instead of being centred.
        const juce::ScopedValueSetter<bool> guard(laying, true);
        if (getParentComponent() != nullptr)
            centreWithSize(size.x, size.y);
    }
    resized();
}

void SettingsWindow::componentVisibilityChanged(juce::Component& component)
{
    // A content panel closes its window by hiding itself.
    if (&component == content && ! component.isVisible())
        closeSoon();
}

void SettingsWindow::componentBeingDeleted(juce::Component& component)
{
    if (&component != content)
        return;
    // Someone else is deleting the content, so ownership is dropped here; otherwise the destructor
    // would delete it again.
    content = nullptr;
    closeSoon();
}

void SettingsWindow::timerCallback()
{
    // While the process is in front and some component has focus, the timer keeps checking every
    // 100 ms. The first failed check pops the panel out and ends the checks.
    if (isForeground() && juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;
    // A host that gives the plug-in no keyboard focus would leave the panel's text fields dead.
    placeOnDesktop();
    stopTimer();
}

void SettingsWindow::paint(juce::Graphics& g)
{
    refreshColors();
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto c = findColour(StyleSheet::backgroundColorId, true);
    const auto raised = findColour(StyleSheet::raisedColorId, true);

    g.setColour(c);
    g.fillRoundedRectangle(x + 1.0f, y + 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f), 4.0f);

    // The hue turn grows with the x position, so a 450 px wide panel shifts c2 by 0.03 of the
    // colour circle, while c1 stays unshifted because local bounds start at 0.
    const auto c1 = c.withMultipliedBrightness(1.35f).withRotatedHue(x / 15000.0f);
    const auto c2 = c.withMultipliedBrightness(0.75f).withRotatedHue((x + w) / 15000.0f);
    g.setGradientFill(juce::ColourGradient(c1, 0.2f * w, 0.2f * h, c2, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle(x + 1.5f, y + 1.5f, juce::jmax(0.0f, w - 3.0f), juce::jmax(0.0f, h - 3.0f), 4.0f, 1.5f);
    // The same two colours in reverse order, so the outer ring shades against the inner one and
    // the frame looks bevelled.
    g.setGradientFill(juce::ColourGradient(c2, 0.2f * w, 0.2f * h, c1, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle(x + 0.75f, y + 0.75f, juce::jmax(0.0f, w - 1.5f), juce::jmax(0.0f, h - 1.5f), 4.0f, 1.5f);

    g.setGradientFill(juce::ColourGradient(raised.withAlpha(0.6f), 0.0f, 0.0f, raised.withAlpha(0.33f), 0.0f,
                                           (float) titleHeight, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, (float) titleHeight, 4.0f);

    g.setColour(findColour(StyleSheet::textColorId, true));
    g.setFont(juce::Font(15.0f));
    g.drawText(title, juce::Rectangle<int>(0, 0, getWidth(), titleHeight), juce::Justification::centred, true);

    g.setColour(raised);
    g.drawRect(getLocalBounds(), 1);
}
