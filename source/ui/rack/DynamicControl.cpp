/*
 * Draws a named panel and folds or unfolds it when it is clicked inside a row. Both constructors
 * go through setUp(), and presses on the panel or its children pass focus to the chain through
 * focusChain(). mouseUp() picks a target width, the animator moves the panel there, and resized()
 * remembers the last full width so that unfolding can return to it. paint() chooses its text from
 * the current width.
 */
#include "ui/rack/DynamicControl.h"

#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr float hoverBrightness = 1.3f;
constexpr float windowBrightness = 1.5f;

// The title of a narrow panel, written bottom to top along its left edge.
void drawVertically(juce::Graphics& g, const juce::String& text, int height)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.setFont(juce::Font(12.0f, juce::Font::plain));
    // Turns the text about a quarter turn anticlockwise around a point 10 pixels in from the
    // bottom left corner. At height 200 the box spans x 2 to 182 and y 180 to 200; turned, it
    // fills x 0 to 20 and runs from about y 198 up to 18.
    g.addTransform(juce::AffineTransform::rotation(-1.57f, 10.0f, (float) (height - 10)));
    g.drawText(text, juce::Rectangle<int>(2, height - 20, height - 20, 20), juce::Justification::centred, true);
}
} // namespace

DynamicControl::DynamicControl(juce::String name) : reference(new EffectsReferencer())
{
    setUp(name, 200, 100, 500, 300, -0.05f, 1.05f);
    // The panel takes clicks itself but its children get none, unlike in the constructor below.
    setInterceptsMouseClicks(true, false);
    addKeyListener(this);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

DynamicControl::DynamicControl(juce::String name, EffectsHost* host) : reference(new EffectsReferencer(host))
{
    setUp(name, 200, 120, 600, 400, -0.05f, 1.01f);
    setInterceptsMouseClicks(true, true);
}

void DynamicControl::setUp(const juce::String& name, int minWidth, int minHeight, int maxWidth, int maxHeight,
                           float shiftLow, float shiftHigh)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setName(name);
    setComponentID(name);
    // A separate listener object hears nested children, so their presses reach focusChain()
    // without also running the panel's own mouse callbacks.
    addMouseListener(&childPresses, true);
    setRepaintsOnMouseActivity(true);
    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    // These limits bind dragging of the corner. setSize() and the animator bypass them, which is
    // how a panel can fold to 20 pixels although its minimum width is 200.
    constrainer.setSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
    corner.setWantsKeyboardFocus(false);
    addAndMakeVisible(corner);
    // Calls resized() at once. During construction that is this class's version, not a subclass's
    // override, and it records 400 as the expanded width.
    setSize(400, 100);
    setBaseColorShift(shiftLow, shiftHigh);
}

DynamicControl::~DynamicControl()
{
    // False stops the movement where it is instead of jumping to the final bounds.
    animator.cancelAllAnimations(false);
    removeMouseListener(&childPresses);
    removeKeyListener(this);
}

juce::String DynamicControl::getTooltip() { return "Dynamic Control\n select a control to view"; }

EffectsHost* DynamicControl::getEffectsHost() { return reference != nullptr ? reference->getEffectsHost() : nullptr; }

bool DynamicControl::isDeleteKey(const juce::KeyPress& key)
{
    return key.isKeyCode(juce::KeyPress::deleteKey) || key.isKeyCode(juce::KeyPress::backspaceKey);
}

bool DynamicControl::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    // Only a row may let go of a panel: elsewhere its holder owns it, and deleting it here would delete it
    // twice.
    if (origin == this && isDeleteKey(key))
        if (auto* row = dynamic_cast<CollapsingRowUI*>(getParentComponent()))
            row->removeItem(this);
    // The row may have deleted the panel by now, so no member may be touched here. False lets the
    // key travel on to other handlers.
    return false;
}

void DynamicControl::addEnableButton(MidiParam* param)
{
    enableButton = std::make_unique<QV_Button>(param);
    enableButton->setColour(juce::TextButton::buttonColourId, juce::Colours::goldenrod.withAlpha(0.0f));
    enableButton->setColour(juce::TextButton::buttonOnColourId, juce::Colours::goldenrod.withAlpha(0.75f));
    enableButton->setAlwaysOnTop(true);
    enableButton->setName("enable");
    addAndMakeVisible(*enableButton);
    // Adding a child does not place it; this call gives the button its bounds.
    resized();
}

void DynamicControl::setAlwaysEnabled()
{
    // Only hides the button: the object stays, and its parameter is not changed.
    if (enableButton != nullptr)
        enableButton->setVisible(false);
}

bool DynamicControl::isInRow() const { return dynamic_cast<CollapsingRowUI*>(getParentComponent()) != nullptr; }

juce::String DynamicControl::getCollapsedTitle() const
{
    if (getName().isNotEmpty() || reference == nullptr)
        return getName();
    return reference->getNameValue().toString();
}

void DynamicControl::paint(juce::Graphics& g)
{
    refreshColors();
    auto fill = PanelColours::find(*this, StyleSheet::panelColorId);
    auto outline = PanelColours::find(*this, StyleSheet::outlineColorId);
    if (isMouseOverOrDragging(true))
    {
        // Hover and desktop brightening multiply, so a hovered panel in its own window gets 1.3 *
        // 1.5 = 1.95.
        fill = fill.withMultipliedBrightness(hoverBrightness);
        outline = outline.withMultipliedBrightness(hoverBrightness);
    }
    if (isOnDesktop())
    {
        fill = fill.withMultipliedBrightness(windowBrightness);
        outline = outline.withMultipliedBrightness(windowBrightness);
    }

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);

    // Text is left out during a fold or unfold, when the width changes at each step.
    if (animator.isAnimating(this))
        return;

    g.setColour(PanelColours::find(*this, StyleSheet::textAccent25ColorId));
    // Catches the folded width of 20. A strip taller than 20 pixels has its title written upwards,
    // a shorter one across.
    if (getWidth() < 21)
    {
        if (getHeight() > 20)
            drawVertically(g, getCollapsedTitle(), getHeight());
        else
        {
            g.setFont(juce::Font(12.0f));
            g.drawText(getCollapsedTitle(), 0, 0, getWidth(), 20, juce::Justification::centred, true);
        }
        return;
    }

    g.setFont(juce::Font(12.0f, juce::Font::italic));
    // Starting at x 20 keeps the title clear of the enable button and of the chain name written
    // along the left edge.
    g.drawText(getName(), 20, 4, 100, 15, juce::Justification::centredLeft, false);
    if (reference != nullptr && reference->getEffectsHost() != nullptr)
        drawVertically(g, reference->getEffectHostName(), getHeight());
}

void DynamicControl::resized()
{
    // Widths passed through during an animation are not remembered. Otherwise a fold from 400
    // would leave some width on the way down as the one to unfold to. Panels under 50 pixels
    // either way are not remembered and lose their resize corner.
    const bool bigEnough = getWidth() >= minExpandedSize && getHeight() >= minExpandedSize;
    if (bigEnough && ! animator.isAnimating(this))
        expandedWidth = getWidth();
    corner.setVisible(bigEnough);
    corner.setBounds(getWidth() - 12, getHeight() - 12, 12, 12);
    if (enableButton != nullptr)
        enableButton->setBounds(2, 2, 16, 16);
    repaint();
}

void DynamicControl::focusChain()
{
    if (auto* host = getEffectsHost())
        host->focus();
}

void DynamicControl::ChildPresses::mouseDown(const juce::MouseEvent& e)
{
    // The panel's own presses reach DynamicControl::mouseDown directly.
    if (e.eventComponent != &owner)
        owner.focusChain();
}

void DynamicControl::mouseDown(const juce::MouseEvent&)
{
    repaint();
    focusChain();
}

void DynamicControl::animateToWidth(int width)
{
    // Moves the panel itself, not a proxy image, so resized() runs at each step. It starts at full
    // speed and slows towards the end.
    animator.animateComponent(this, getBounds().withWidth(width), 1.0f, animationMs, false, 1.0, 0.1);
}

void DynamicControl::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! isInRow() || e.getDistanceFromDragStart() >= clickTravel)
        return;

    // A press during a fold or unfold is taken as a press on the state the panel is heading for, so it
    // turns the movement round; what other panels do has no say in it.
    const bool heading = animator.isAnimating(this);
    // Example: a panel folding from 400 is clicked at width 180. Its destination is 20, so it
    // counts as collapsed and unfolds to 400. While unfolding it counts as 400 wide, and only a
    // click at x 0 to 19 folds it again.
    const int width = heading ? animator.getComponentDestination(this).getWidth() : getWidth();

    // A collapsed panel unfolds wherever it is clicked; an unfolded one folds from its title strip.
    if (width == collapsedWidth)
        animateToWidth(expandedWidth);
    else if (e.x <= collapsedWidth - 1)
        animateToWidth(collapsedWidth);
}
