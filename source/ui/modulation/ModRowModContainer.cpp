/*
 * Shows one modulation source in the strip, with its editor when expanded, a trace of its recent
 * values when closed and active, and header buttons that appear under the pointer and fade when it
 * leaves. setMod swaps the source, its listener registration and its editor together. The button
 * handlers change the source, the plug-in or the shared data and then have the strip or the
 * buttons follow. Each container hears the mouse of the whole desktop, and the focused source in
 * the shared data decides whose linkStep acts on a click.
 */
#include "ui/modulation/ModRowModContainer.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/ModLinking.h"
#include "ui/toolkit/QV_Slider.h"

#include <cmath>

namespace
{
// These index both allButtons and fadeStarts, so their order has to match the order of allButtons.
enum ButtonIndex
{
    ioIndex,
    clearIndex,
    linkIndex,
    showLinksIndex,
    pinIndex
};

// The icons come from the process's default sheet, or from the container's own where the default is
// not one of ours.
const StyleSheet& iconSheet(const StyleSheet& own)
{
    if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()))
        return *sheet;
    return own;
}

void setStrokedImages(juce::DrawableButton& button, const juce::DrawablePath& icon, float thickness,
                      juce::Colour normal, juce::Colour on)
{
    juce::DrawablePath off, onImage;
    off.setPath(icon.getPath());
    off.setFill(juce::Colours::transparentBlack);
    off.setStrokeFill(normal);
    off.setStrokeType(juce::PathStrokeType(thickness));
    onImage.setPath(icon.getPath());
    onImage.setFill(juce::Colours::transparentBlack);
    onImage.setStrokeFill(on);
    onImage.setStrokeType(juce::PathStrokeType(thickness + 0.2f));
    // The button keeps its own copies of the drawables, so the two locals may go out of scope. The
    // last image is the one for the toggled-on state, drawn 0.2 thicker: 1.2 becomes 1.4.
    button.setImages(&off, nullptr, nullptr, nullptr, &onImage);
}
} // namespace

ModRow::ModContainer::ModContainer(AutoMod::Ptr s) : source(s)
{
    const auto colour = s != nullptr ? s->getColour() : juce::Colours::grey;
    styleSheet = std::make_unique<StyleSheet>();
    styleSheet->buildColors(colour);
    setLookAndFeel(styleSheet.get());
    styleSheet->setColour(StyleSheet::deepBackgroundColorId,
                          styleSheet->findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.33f));
    setColour(StyleSheet::baseColorId, colour);

    for (auto* button : allButtons)
    {
        button->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        button->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        addAndMakeVisible(button);
    }
    // A toggling button has already flipped when onClick runs, so the handlers read
    // getToggleState() as the state the user has just chosen.
    ioButton.setClickingTogglesState(true);
    linkButton.setClickingTogglesState(true);
    pinButton.setClickingTogglesState(true);
    pinButton.setToggleState(true, juce::dontSendNotification);

    ioButton.setTooltip("Enable/Disable Modulator");
    clearButton.setTooltip("Clear/Remove Modulator");
    linkButton.setTooltip("Link\nLink this mod to a slider or knob");
    showLinksButton.setTooltip("Show Links\nView all parameters linked to this modulator");
    pinButton.setTooltip("Pin Modulator open");
    buildButtonImages(colour);

    ioButton.onClick = [this] { ioClicked(); };
    clearButton.onClick = [this] { clearClicked(); };
    pinButton.onClick = [this] { pinClicked(); };
    linkButton.onClick = [this] { linkClicked(); };
    showLinksButton.onClick = [this] {
        if (auto* row = findParentComponentOfClass<ModRow>(); row != nullptr && source != nullptr)
            ModLinkViewer::openFor(row->getPlugin(), source,
                                   juce::Desktop::getMousePosition() - juce::Point<int>(10, 10));
    };

    // Needed for linkStep: the control to be linked lies outside this container, so its clicks
    // would not arrive otherwise. The destructor has to undo this registration.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::focusContainer);

    ioButton.setVisible(false);
    clearButton.setVisible(false);
    linkButton.setVisible(false);
    for (auto* button : { &ioButton, &clearButton, &linkButton, &pinButton })
        button->setAlpha(0.0f);

    // Runs after the buttons and the style sheet are ready, since it sets toggle states and adds
    // the editor as a child. It also registers the change listener, which the initialiser list
    // does not.
    setMod(s);
}

ModRow::ModContainer::~ModContainer()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    // Every control ignores presses while link mode is armed, so it must not outlive the button that armed it.
    if (linkButton.getToggleState() && source != nullptr && sharedData->getFocusedMod() == source.get())
        sharedData->linkMode = false;
    stopTimer();
    if (source != nullptr)
        source->removeChangeListener(this);
    if (editor != nullptr)
        removeChildComponent(editor.get());
    editor.reset();
    // The look-and-feel is held as a bare pointer, so it is let go before the sheet is deleted.
    // The editor, a child that inherits it, has gone already.
    setLookAndFeel(nullptr);
    styleSheet.reset();
}

//==== The source =====================================================================================
void ModRow::ModContainer::setMod(AutoMod::Ptr newSource)
{
    // Unsubscribed while source still points at the old object; after the move below there would
    // be no way left to reach it.
    if (source != nullptr)
        source->removeChangeListener(this);
    source = std::move(newSource);
    if (source != nullptr)
        source->addChangeListener(this);

    if (editor != nullptr)
        removeChildComponent(editor.get());
    // The container owns the editor it gets here. The previous editor is deleted by the assignment
    // on the next line, once it is no longer a child and the new one exists.
    std::unique_ptr<juce::Component> fresh(source != nullptr ? source->getEditor() : nullptr);
    editor = std::move(fresh);
    if (editor != nullptr)
        addAndMakeVisible(*editor);

    // Set without notification, because a notified change would run ioClicked as if the user had
    // pressed the button.
    ioButton.setToggleState(isActive(), juce::dontSendNotification);
    clearButton.setToggleState(source != nullptr && source->getType() != AutoMod::NONE, juce::dontSendNotification);
    resized();
    repaint();
}

void ModRow::ModContainer::changeListenerCallback(juce::ChangeBroadcaster* broadcaster)
{
    if (broadcaster != source.get())
        return;
    ioButton.setToggleState(isActive(), juce::dontSendNotification);
    updateButtonVisibility();
    resized();
    repaint();
}

// A container that is not inside a strip never counts as focused, even when the shared data names
// its source.
bool ModRow::ModContainer::isFocused() const
{
    return source != nullptr && findParentComponentOfClass<ModRow>() != nullptr
           && sharedData->getFocusedMod() == source.get();
}

bool ModRow::ModContainer::isActive() const
{
    return source != nullptr && source->enabled && source->getType() != AutoMod::NONE;
}

bool ModRow::ModContainer::hasValidEditor() const
{
    if (editor == nullptr)
        return false;
    // A closed container hides its editor in resized(), so having one is enough here and the size
    // and visibility checks below do not apply.
    if (! isExpanded())
        return true;
    // While a slide is running a narrow width is expected, so it is not held against the editor;
    // otherwise the strip's timer could ask for rebuilds throughout the slide.
    if (getWidth() < minEditorWidth
        && ! juce::Desktop::getInstance().getAnimator().isAnimating(const_cast<ModContainer*>(this)))
        return false;
    return editor->isVisible() && editor->getWidth() > 0 && editor->getHeight() > 0 && editor->getAlpha() >= 0.1f;
}

//==== Colours ========================================================================================
void ModRow::ModContainer::rebuildColours(juce::Colour colour)
{
    // The icons carry their colours inside the images, so a look-and-feel change alone would not
    // recolour them and they are built again.
    styleSheet->buildColors(colour);
    sendLookAndFeelChange();
    buildButtonImages(colour);
}

void ModRow::ModContainer::buildButtonImages(juce::Colour s)
{
    const auto c2 = s.withBrightness(0.66f).withSaturation(0.25f);
    // The on colour lies 65 percent of the way from the muted off colour back to the source's own
    // colour.
    const auto c3 = c2.interpolatedWith(s, 0.65f);
    const auto& icons = iconSheet(*styleSheet);
    setStrokedImages(ioButton, icons.onOffIcon, 1.2f, c2, c3);
    clearButton.setImages(&icons.removeIcon);
    setStrokedImages(linkButton, icons.linkIcon, 2.3f, c2, c3);
    setStrokedImages(showLinksButton, icons.fadersIcon, 1.5f, c2, c3);
    setStrokedImages(pinButton, icons.pinIcon, 1.5f, c2, c3);
}

//==== Header buttons =================================================================================
void ModRow::ModContainer::ioClicked()
{
    // The change message goes out only when the value really differs. It is delivered later, and
    // changeListenerCallback then updates this container like any other listener.
    if (source != nullptr && source->enabled != ioButton.getToggleState())
    {
        source->enabled = ioButton.getToggleState();
        source->sendChangeMessage();
    }
    updateButtonVisibility();
    repaint();
}

void ModRow::ModContainer::clearClicked()
{
    auto* row = findParentComponentOfClass<ModRow>();
    if (row == nullptr || source == nullptr || source->isLocked || row->getPlugin() == nullptr)
        return;

    auto* plugin = row->getPlugin();
    // Looked up afresh on each click, because the list may have changed since this container was
    // given its source; -1 means the source is gone from it.
    const int index = row->indexOfSource(source.get());
    if (index < 0)
        return;

    // Clearing takes two steps: the first click turns a source with a type into NONE and keeps its
    // place, and a click on a source that is already NONE removes the entry.
    if (source->getType() == AutoMod::NONE)
    {
        // The strip follows through the plug-in's change message, after this handler has returned.
        plugin->removeMod(index);
        return;
    }

    // Taken before setMod, while the focus can still be compared with the source being cleared.
    const bool wasFocused = sharedData->getFocusedMod() == source.get();
    plugin->setMod(index, AutoMod::NONE);
    if (wasFocused)
        sharedData->setFocusedMod(nullptr);
    // Rebuilds at once and may give this container another source through setMod, so nothing after
    // this call should count on the old one.
    row->rebuildEditors();
}

void ModRow::ModContainer::pinClicked()
{
    auto* row = findParentComponentOfClass<ModRow>();
    if (row == nullptr)
        return;
    // Focus also keeps the editor open, so unpinning the focused container gives up the focus as
    // well; otherwise the click would leave it open.
    if (! pinButton.getToggleState() && source != nullptr && sharedData->getFocusedMod() == source.get())
        sharedData->setFocusedMod(nullptr, false);
    row->resized();
}

void ModRow::ModContainer::linkClicked()
{
    if (source == nullptr)
        return;
    // Mode and colour are written before the focus, so whatever reacts to the focus change finds
    // both already set.
    sharedData->linkMode = linkButton.getToggleState();
    sharedData->linkColour = source->getColour();
    sharedData->setFocusedMod(source.get());
    updateButtonVisibility();
}

void ModRow::ModContainer::linkStep(const juce::MouseEvent& e)
{
    // Every container hears the same click, and this test leaves just the focused one to act on
    // it.
    if (! sharedData->linkMode || source == nullptr || sharedData->getFocusedMod() != source.get())
        return;
    auto* control = ModLinking::findClickedControl(e);
    // The claim comes last in the chain, so a click that lands on no linkable control is never
    // claimed.
    if (control == nullptr || control->getMidiParam() == nullptr || ! ModLinking::claimClick(e))
        return;

    linkModTo(control->getMidiParam(), source);
    // With a modifier held, link mode stays on and the next click can link or unlink another
    // control.
    if (ModLinking::isModifierHeld())
        return;

    // Link mode ends with the source still focused, so its editor stays open.
    sharedData->linkMode = false;
    linkButton.setToggleState(false, juce::dontSendNotification);
    sharedData->setFocusedMod(source.get());
    linkButton.repaint();
    updateButtonVisibility();
}

void ModRow::ModContainer::notePointer(const juce::MouseEvent& e)
{
    // Read from the event rather than from the pointer itself: no query of the window system on every
    // move, and the same answer for every container of the same move.
    auto* c = e.eventComponent;
    // The ancestry test matters as well as the position: a component lying over the container can
    // have its pointer within these bounds without belonging to it. Events from elsewhere clear
    // the flag, which is what starts the fade.
    pointerOver = c != nullptr && (c == this || isParentOf(c))
                  && getLocalBounds().contains(getLocalPoint(c, e.getPosition()));
}

void ModRow::ModContainer::updateButtonVisibility()
{
    if (pointerOver && isShowing())
    {
        // Running fades are dropped before the alphas go to 1, or the next timer tick would dim
        // the buttons again.
        cancelFades();
        const bool shown = isExpanded();
        const bool active = isActive();
        ioButton.setVisible(shown);
        linkButton.setVisible(shown && active);
        showLinksButton.setVisible(shown && active);
        pinButton.setVisible(shown && active);
        // Clear and link share the same spot in the header. One needs an inactive source and the
        // other an active one, so they are not shown together; an active source has to be switched
        // off before it can be cleared.
        clearButton.setVisible(shown && ! active && source != nullptr && ! source->isLocked);
        clearButton.setToggleState(source != nullptr && source->getType() != AutoMod::NONE, juce::dontSendNotification);
        for (auto* button : allButtons)
            button->setAlpha(1.0f);
        return;
    }

    fadeOut(ioIndex);
    fadeOut(clearIndex);
    // When the focus moves to another source, this button is no longer the one that armed link
    // mode, so it is switched off.
    if (linkButton.getToggleState() && ! isFocused())
        linkButton.setToggleState(false, juce::dontSendNotification);
    // An armed link button stays in view.
    if (! (linkButton.getToggleState() && isActive()))
        fadeOut(linkIndex);
    fadeOut(showLinksIndex);
    fadeOut(pinIndex);
}

void ModRow::ModContainer::fadeOut(int index)
{
    auto& start = fadeStarts[static_cast<size_t>(index)];
    // A start above 0 marks a fade in progress. Leaving it alone keeps repeated mouse moves
    // outside from restarting the fade, and a button at alpha 0 has nothing left to fade.
    if (start > 0.0 || allButtons[static_cast<size_t>(index)]->getAlpha() <= 0.0f)
        return;
    start = juce::Time::getMillisecondCounterHiRes();
    if (! isTimerRunning())
        startTimerHz(60);
}

void ModRow::ModContainer::cancelFades()
{
    fadeStarts.fill(0.0);
    stopTimer();
}

void ModRow::ModContainer::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    bool anyLeft = false;
    for (size_t i = 0; i < allButtons.size(); ++i)
    {
        auto& start = fadeStarts[i];
        if (start <= 0.0)
            continue;
        // Alpha follows elapsed time rather than the number of ticks, so late ticks do not stretch
        // the fade: halfway through fadeMs it is 0.5.
        const double progress = (now - start) / fadeMs;
        if (progress >= 1.0)
        {
            allButtons[i]->setAlpha(0.0f);
            start = 0.0;
        }
        else
        {
            allButtons[i]->setAlpha(static_cast<float>(1.0 - progress));
            anyLeft = true;
        }
    }
    // One timer serves all the fades and stops with the last of them; fadeOut starts it again when
    // needed.
    if (! anyLeft)
        stopTimer();
}

//==== Mouse ==========================================================================================
void ModRow::ModContainer::mouseMove(const juce::MouseEvent& e)
{
    notePointer(e);
    updateButtonVisibility();
}

void ModRow::ModContainer::mouseEnter(const juce::MouseEvent& e)
{
    notePointer(e);
    updateButtonVisibility();
}

void ModRow::ModContainer::mouseExit(const juce::MouseEvent& e)
{
    // The exit of a component inside the container comes with the enter of the next one, so only the
    // pointer's place says whether it left the container.
    notePointer(e);
    updateButtonVisibility();
}

void ModRow::ModContainer::mouseDown(const juce::MouseEvent& e)
{
    // Every click of the desktop arrives here; only one on the container itself focuses it.
    notePointer(e);
    if (e.originalComponent == this && source != nullptr && findParentComponentOfClass<ModRow>() != nullptr
        && ! isFocused())
        sharedData->setFocusedMod(source.get());
    linkStep(e);
    updateButtonVisibility();
}

// Several containers may release the same claim in turn; repeating it changes nothing.
void ModRow::ModContainer::mouseUp(const juce::MouseEvent&) { ModLinking::releaseClick(); }

void ModRow::ModContainer::focusLost(FocusChangeType) { resized(); }

//==== Layout and drawing =============================================================================
void ModRow::ModContainer::resized()
{
    const int w = getWidth(), h = getHeight();
    ioButton.setBounds(3, 3, 17, 17);
    pinButton.setBounds(20, 3, 17, 17);
    linkButton.setBounds(w - 20, 3, 17, 17);
    clearButton.setBounds(w - 20, 3, 17, 17);
    showLinksButton.setBounds(w - 37, 3, 17, 17);

    if (editor == nullptr)
        return;
    // Visibility is decided here, so a change of pin or focus shows in the editor only after a
    // layout.
    if (isExpanded())
    {
        editor->setVisible(true);
        editor->setAlpha(1.0f);
        editor->repaint();
    }
    else
        editor->setVisible(false);
    // At 250 by 210 the editor gets 242 by 186, starting at 22 below the header buttons and ending
    // 2 above the bottom edge.
    editor->setBounds(4, 22, w - 8, h - 24);
}

juce::Path ModRow::ModContainer::buildTrace(const juce::Array<float>& history, int width, int height)
{
    // The two lone points keep -1..1 inside the path's bounds, so a flat history still has a height.
    juce::Path path;
    path.startNewSubPath(0.0f, 1.0f);
    path.startNewSubPath(0.0f, -1.0f);
    for (int i = 0; i < history.size(); ++i)
    {
        const float v = history.getUnchecked(i);
        // The sign is flipped because y grows downwards on screen. A NaN or infinite sample is
        // drawn as 0, so it cannot spoil the bounds used for scaling below.
        const float y = std::isfinite(v) ? -v : 0.0f;
        if (i == 0)
            path.startNewSubPath(0.0f, y);
        else
            path.lineTo(static_cast<float>(i), y);
    }

    const auto bounds = path.getBounds();
    // With no sample or just one, all points lie at x = 0 and the width is zero, so the scaling,
    // which would divide by it, is skipped.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        const int half = height / 2;
        const juce::Rectangle<float> area(4.0f, static_cast<float>(half - 6), static_cast<float>(width - 8),
                                          static_cast<float>(half - 8));
        // Width and height are stretched separately to fill the area. At 100 by 200, half is 100,
        // so the trace spans x 4 to 96 and y 94 to 186.
        path.applyTransform(path.getTransformToScaleToFit(area, false));
    }
    return path;
}

void ModRow::ModContainer::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (h < 15 || w < 40)
        return;

    const bool focused = isFocused();
    const bool active = isActive();
    const auto b = styleSheet->findColour(StyleSheet::raisedColorId);
    // An inactive source keeps 0.6 of these values: a focused brightness of 0.4 drops to 0.24 and
    // an unfocused 0.2 to 0.12.
    auto c = focused ? b.withBrightness(0.4f).withSaturation(0.6f) : b.withBrightness(0.2f).withSaturation(0.3f);
    if (! active)
        c = c.withMultipliedSaturation(0.6f).withMultipliedBrightness(0.6f);

    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    g.setGradientFill(juce::ColourGradient(c, 0.0f, 0.0f, c.withBrightness(0.1f), 0.0f, fh, false));
    g.fillRoundedRectangle(1.0f, 1.0f, fw - 2.0f, fh - 2.0f, 4.0f);

    if (source == nullptr)
        return;

    auto nameColour = c.withLightness(0.6f).withAlpha(0.7f);
    if (! active)
        nameColour = nameColour.withAlpha(0.33f);
    g.setColour(nameColour);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::italic }, StyleSheet::standardKerning));
    g.drawText(source->getName().toUpperCase(), 0, 4, w, 12, juce::Justification::centred, true);

    // A focused or pinned container shows its editor in this space, so the trace is left to closed
    // ones.
    if (! focused && active && ! isPinned())
    {
        source->getLatestData(latest);
        g.setColour(source->getColour());
        g.strokePath(buildTrace(latest, w, h), juce::PathStrokeType(1.33f));
    }
}

// Collects state that paint() draws from, such as focus, colours, name and trace values. A new
// input to the drawing belongs here too, or a change in it would not alter the signature.
void ModRow::ModContainer::describeFrame(FrameSignature& frame)
{
    frame.add(isFocused()).add(isActive()).add(isPinned()).add(source.get());
    frame.add(styleSheet->findColour(StyleSheet::raisedColorId));
    if (source == nullptr)
        return;
    frame.add(source->getColour()).add(source->getName());
    // The samples are added only while a trace is on view, so moving data does not alter the
    // signature of a container that does not draw it.
    if (showsTrace())
    {
        source->getLatestData(latest);
        frame.addValues(latest.getRawDataPointer(), latest.size());
    }
}
