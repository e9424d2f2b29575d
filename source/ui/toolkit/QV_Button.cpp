/*
 * A button that switches a MidiParam between 0 and 1, as a toggle or for as long as it is held.
 * mouseDown opens a gesture and writes the new value, and mouseUp closes it. The parameter's
 * change notices come back through refreshUI, which sets glow, colours and name, while paint reads
 * the value straight from the parameter. The parameter is held weakly, so painting, refreshing and
 * mouse handling go through boundParam and do nothing once it has gone.
 */
#include "ui/toolkit/QV_Button.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

QV_Button::QV_Button(MidiParam* p) : param(p)
{
    if (p != nullptr)
        setTooltip(p->getName(10));
    if (p != nullptr && p->getParam() != nullptr)
        setName(p->getDisplayName());
    setRepaintsOnMouseActivity(true);
    if (p != nullptr)
        p->addChangeListener(this);
    refreshUI();
}

QV_Button::~QV_Button()
{
    if (auto* host = keyListenerHost.getComponent())
        host->removeKeyListener(this);
    if (auto* p = param.get())
        p->removeChangeListener(this);
    // The base class keeps a bare pointer to the effect, and glow is destroyed before the base is,
    // so it must be detached here.
    setComponentEffect(nullptr);
}

// Never returns null: without a live parameter the button creates one of its own, ranged 0 to 1,
// and reuses it on later calls.
MidiParam* QV_Button::getMidiParam()
{
    if (auto* p = param.get())
        return p;
    if (ownParam == nullptr)
    {
        ownParam = std::make_unique<MidiParam>("button", juce::NormalisableRange<float>(0.0f, 1.0f, 0.0f, 1.0f));
        ownParam->addChangeListener(this);
    }
    param = ownParam.get();
    return ownParam.get();
}

// Returns the parameter only if it also has a value object, so callers that pass this check may
// use getParam() without testing it again.
MidiParam* QV_Button::boundParam() const
{
    auto* p = param.get();
    return p != nullptr && p->getParam() != nullptr ? p : nullptr;
}

void QV_Button::setMidiParam(MidiParam* p)
{
    // Unhooked first, so that changes of the former parameter no longer refresh this button.
    if (auto* old = param.get())
        old->removeChangeListener(this);
    param = p;
    // With null the button is unbound: paint draws nothing and clicks have no effect.
    if (p == nullptr)
    {
        repaint();
        return;
    }
    setName(p->getDisplayName());
    p->addChangeListener(this);
    // A parameter already set to momentary keeps that mode; the others become toggles.
    if (p->getButtonMode() != MidiParam::momentary)
        p->setButtonMode(MidiParam::toggle);
    // Clicks write exactly 0 or 1, so the range has to span both.
    p->setMaxRange(0.0f, 1.0f);
    p->setRange(0.0f, 1.0f);
    if (auto* valueObject = p->getParam())
    {
        valueObject->buttonFlag = true;
        setColour(StyleSheet::raisedColorId, valueObject->getColor());
    }
    repaint();
}

void QV_Button::setAsButton(bool momentary)
{
    // Goes through getMidiParam, so a button with no parameter gets its own here rather than
    // failing.
    auto* p = getMidiParam();
    p->setButtonMode(momentary ? MidiParam::momentary : MidiParam::toggle);
    p->setMaxRange(0.0f, 1.0f);
    p->setRange(0.0f, 1.0f);
    if (auto* valueObject = p->getParam())
        valueObject->buttonFlag = true;
}

void QV_Button::setConnectedEdges(int edges)
{
    if (edges != connectedEdges)
    {
        connectedEdges = edges;
        repaint();
    }
    getProperties().set(ButtonProperties::square, edges != 0);
}

void QV_Button::addShortcut(const juce::KeyPress& key)
{
    // Key code 0 marks an invalid key press. Duplicates are dropped too.
    if (key.getKeyCode() == 0 || shortcuts.contains(key))
        return;
    shortcuts.add(key);
    // Listening on the top-level component lets a shortcut work while the focus is elsewhere in
    // the window. A button without a parent is its own top level and is not hooked here. If the
    // window has changed since the last call, the old one is released first.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this && top != keyListenerHost.getComponent())
    {
        if (auto* old = keyListenerHost.getComponent())
            old->removeKeyListener(this);
        top->addKeyListener(this);
        keyListenerHost = top;
    }
}

void QV_Button::waitForKeyPress()
{
    waitingForKey = true;
    displayMessageWindow("Please Press a Key");
}

void QV_Button::changeListenerCallback(juce::ChangeBroadcaster*) { refreshUI(); }

void QV_Button::refreshUI()
{
    auto* p = boundParam();
    if (p == nullptr || ! RefreshReadiness::isReady(*this))
        return;

    // Learning takes precedence over automation for the glow. Orange means a message is already
    // mapped, green that none is yet.
    if (p->isMidiLearnEnabled())
    {
        glow.setGlow(3.0f, p->isMappedToMidi() ? juce::Colours::orange : juce::Colours::green);
        setComponentEffect(&glow);
    }
    else if (p->isAutomating())
    {
        const auto outline = StyleSheet::paletteColour(*this, StyleSheet::outlineColorId, juce::Colours::grey);
        glow.setGlow(3.0f, outline.interpolatedWith(juce::Colours::blue, 0.5f));
        setComponentEffect(&glow);
    }
    else
    {
        glow.setGlow(0.0f, juce::Colour(0x00000000));
        // Detached rather than left at radius 0, because a component with an effect is rendered
        // through an intermediate image on each paint.
        setComponentEffect(nullptr);
    }

    const auto colour = p->getParam()->getColor();
    // The on colour is kept between 0.1 and 0.66 in brightness and the off colour has half of
    // that: a parameter colour of 0.9 gives 0.66 and 0.33.
    const auto b = juce::jlimit(0.1f, 0.66f, colour.getBrightness());
    setColour(juce::TextButton::buttonOnColourId, colour.withBrightness(b));
    setColour(juce::TextButton::buttonColourId, colour.withBrightness(b / 2.0f));

    if (getParamObject() != nullptr && getName() != p->getDisplayName())
        setName(p->getDisplayName());
    repaint();
}

void QV_Button::mouseDown(const juce::MouseEvent& e)
{
    auto* p = boundParam();
    if (! isEnabled() || p == nullptr || showLearnMenuIfAsked(*p, e))
        return;

    sharedData->setFocusedParam(p);
    // The gesture opens before the first write and stays open until mouseUp, so a momentary press
    // and its release form one gesture.
    p->startGesture();
    gestureOpen = true;
    // A toggle goes to 1 from exactly 0 and to 0 from elsewhere, so 0.4 becomes 0. A momentary
    // button that is already on when pressed goes to 0, and mouseUp then has nothing left to
    // reset.
    if (p->getButtonMode() == MidiParam::momentary && p->getParamValue() == 0.0f)
        p->updateValue(1.0f, true, 0.0);
    else if (p->getButtonMode() != MidiParam::momentary)
        p->updateValue(p->getValue() == 0.0f ? 1.0f : 0.0f, true, 0.0);
    else
        p->updateValue(0.0f, true, 0.0);

    // Called on the press, not the release, and after the write, so the handler finds the new
    // value in the parameter.
    if (onClick)
        onClick();
    repaint();
}

// True means the press was used up by the learn menu; mouseDown then opens no gesture and leaves
// the value alone.
bool QV_Button::showLearnMenuIfAsked(MidiParam& p, const juce::MouseEvent& e)
{
    // While learning, the learner repeats its message; a right-click or Ctrl-click (read from the event,
    // which is what the button was given) opens the learn menu.
    if (p.isMidiLearnEnabled())
        return p.displayMenuIfAppropriate(this);
    if (! (e.mods.isRightButtonDown() || e.mods.isCtrlDown()))
        return false;
    // The menu is answered later, when the parameter may already have gone.
    juce::WeakReference<MidiParam> weak(&p);
    p.getMidiLearnMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [weak](int id) {
        if (auto* learner = weak.get())
            learner->midiMenuCallback(id);
    });
    return true;
}

void QV_Button::mouseUp(const juce::MouseEvent&)
{
    auto* p = boundParam();
    // A release after a menu click ends nothing: that press opened no gesture.
    if (p == nullptr || ! gestureOpen)
        return;

    // Only a momentary button returns to 0 on release; a toggle keeps what the press wrote.
    if (p->getButtonMode() == MidiParam::momentary && p->getParamValue() != 0.0f)
        p->updateValue(0.0f, true, 0.0);
    p->endGesture();
    gestureOpen = false;
    repaint();
}

juce::Colour QV_Button::getContentColour(bool hasIcon) const
{
    auto* p = boundParam();
    if (p == nullptr)
        return juce::Colours::transparentBlack;
    auto c = p->getParam()->getColor();
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId);
    // Keeps the content in contrast with the default look-and-feel's base colour: a parameter
    // colour of brightness 0.5 becomes 0.75 on a dark base and 0.25 on a light one.
    c = background.getBrightness() < 0.5f ? c.withBrightness(juce::jlimit(0.75f, 1.0f, c.getBrightness()))
                                          : c.withBrightness(juce::jlimit(0.0f, 0.25f, c.getBrightness()));
    if (! hasIcon)
        c = c.withSaturation(juce::jmin(c.getSaturation(), 0.33f));
    // The off state greys the colour. A flagged parameter instead stands out by a turned hue and a
    // fixed brightness of 0.8, which replaces the contrast limit above.
    if (p->getParamValue() <= 0.0f)
    {
        c = c.withMultipliedSaturation(0.3f);
        if (p->hasOffColourFlag())
            c = c.withRotatedHue(0.1f).withBrightness(0.8f);
    }
    return c;
}

void QV_Button::paint(juce::Graphics& g)
{
    auto* p = boundParam();
    if (p == nullptr)
        return;
    auto* valueObject = p->getParam();
    const auto v = p->getParamValue();

    // The on icon needs both a value above 0 and a path of its own; otherwise the normal icon and
    // its fills 0 and 1 serve for the on state too.
    const bool onIcon = v > 0.0f && ! valueObject->getOnIconPath().isEmpty();
    const auto& iconPath = onIcon ? valueObject->getOnIconPath() : valueObject->getIconPath();
    const auto& fill = valueObject->getFill(onIcon ? 2 : 0);
    const auto& strokeFill = valueObject->getFill(onIcon ? 3 : 1);

    if (getWidth() < 10 || getHeight() < 10)
        return;
    paintAsButton(g, *this, isMouseOverOrDragging(), isMouseButtonDown(), v > 0.0f);

    const bool hasIcon = ! iconPath.isEmpty();
    const auto c = getContentColour(hasIcon);

    // The margin is a fifth of the shorter side: 60 x 40 gives 8, leaving the icon 44 x 24. Text
    // uses half the margin on each side, so 52 x 32.
    const auto e = juce::jmin(getWidth() / 5, getHeight() / 5);
    if (! hasIcon)
    {
        const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);
        g.setColour(c.withBrightness(text.getBrightness()));
        // The font grows with the height up to 20 pixels: a height of 10 gives size 4, and 20 or
        // more gives 14.
        g.setFont(StyleSheet::getFont({ (float) (juce::jmin(getHeight(), 20) - 6), juce::Font::plain },
                                      StyleSheet::standardKerning));
        g.drawText(getName(), e / 2, e / 2, getWidth() - e, getHeight() - e, juce::Justification::centred, true);
        return;
    }

    // The drawable strokes its path when the path or stroke changes: kept, a paint only draws it.
    if (! iconStrokeSet)
    {
        iconDrawable.setStrokeType({ 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
        iconStrokeSet = true;
    }
    if (iconDrawable.getPath() != iconPath)
        iconDrawable.setPath(iconPath);
    auto strokeColour = c.interpolatedWith(strokeFill.colour, 0.5f);
    // Perceived brightness weights the channels, so this catches outlines that look bright and
    // caps their plain brightness at 0.66.
    if (strokeColour.getPerceivedBrightness() > 0.66f)
        strokeColour = strokeColour.withBrightness(juce::jmin(strokeColour.getBrightness(), 0.66f));
    // A transparent fill has to stay so: mixing it half and half with c would give a visible tint
    // inside an icon meant as an outline.
    const auto iconFill = fill.colour.isTransparent() ? juce::FillType(juce::Colours::transparentBlack)
                                                      : juce::FillType(c.interpolatedWith(fill.colour, 0.5f));
    if (iconDrawable.getStrokeFill() != juce::FillType(strokeColour))
        iconDrawable.setStrokeFill(strokeColour);
    if (iconDrawable.getFill() != iconFill)
        iconDrawable.setFill(iconFill);
    iconDrawable.drawWithin(g, juce::Rectangle<int>(e, e, getWidth() - 2 * e, getHeight() - 2 * e).toFloat(),
                            juce::RectanglePlacement::centred, 1.0f);
}
