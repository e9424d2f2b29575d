/*
 * Ties the control to its weakly held parameter, turns mouse presses into writes on it, and keeps
 * the name label and the cached knob layers in step. The value setters first ask boundParam and do
 * nothing when the parameter or its value object is gone. A change in the parameter comes back
 * through the change listener and an asynchronous update, which ends in refreshUI. Layout and look
 * changes only mark knob layers dirty, leaving the rendering to a later paint.
 */
#include "ui/toolkit/QV_Slider.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/MidiParamMenu.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

QV_Slider::KnobLayer::KnobLayer() : image(juce::Image::ARGB, 50, 50, true, juce::SoftwareImageType()) {}

QV_Slider::QV_Slider(MidiParam* p) : label(this, "name")
{
    // The name is set directly because refreshUI does nothing until the control is ready, and
    // setMidiParam is called below without renaming.
    if (p != nullptr)
    {
        const auto name = p->getDisplayName();
        setName(name);
        displayName = name;
        label.setName(name);
    }
    setRepaintsOnMouseActivity(true);
    setOpaque(false);
    setWantsKeyboardFocus(true);
    style = shapeFollowingStyle;
    dragStartValue = 0.0f;

    addAndMakeVisible(label);
    label.setJustificationType(juce::Justification::centred);
    label.setWantsKeyboardFocus(false);
    label.addListener(this);

    setMidiParam(p, false);
    refreshUI();
    startTimer(timerIntervalMs);
}

QV_Slider::~QV_Slider()
{
    stopTimer();
    cancelPendingUpdate();
    // The parameter may have been destroyed first, in which case the weak reference gives null. If
    // it is still alive it must forget this listener, since it would otherwise call a deleted
    // control.
    if (auto* p = param.get())
        p->removeChangeListener(this);
    label.removeListener(this);
}

//==== Binding ========================================================================================
MidiParam* QV_Slider::boundParam() const
{
    auto* p = param.get();
    return p != nullptr && p->getParam() != nullptr ? p : nullptr;
}

void QV_Slider::setMidiParam(MidiParam* p, bool rename)
{
    // Binding the same parameter again skips the listener work and only brings the name and label
    // up to date.
    if (p != param.get())
    {
        if (auto* old = param.get())
            old->removeChangeListener(this);
        // Must be stored before referTo, which works on this member and not on p.
        param = p;
        if (p != nullptr)
        {
            p->addChangeListener(this);
            referTo(p->getParam());
        }
        refreshUI();
    }

    if (p != nullptr)
    {
        if (rename && getName() != p->getDisplayName())
            setName(p->getDisplayName());
    }
    else if (getName() != "-")
    {
        // A dash marks a control without a parameter, whatever rename says.
        setName("-");
    }
    refreshLabel();
}

void QV_Slider::referTo(ParameterValueObject* valueObject)
{
    auto* p = param.get();
    if (valueObject != nullptr && p != nullptr)
    {
        // When called from setMidiParam the value object is already the parameter's own, so only
        // the refresh and the enabled state remain to be done.
        if (p->getParam() != valueObject)
            p->setParam(valueObject, true);
        refreshUI();
        setEnabled((bool) valueObject->enabled.getValue());
        return;
    }
    // Without a value object the control's own name is emptied, and refreshLabel then falls back
    // to the name of the parameter if there is one.
    if (getName().isNotEmpty())
        setName({});
    refreshLabel();
}

void QV_Slider::refreshUI()
{
    auto* p = boundParam();
    if (p == nullptr || ! RefreshReadiness::isReady(*this))
        return;

    if (getParamObject() != nullptr || alwaysRefreshName)
    {
        if (getName() != p->getDisplayName())
            setName(p->getDisplayName());
        refreshLabel();
    }
    repaint();
}

void QV_Slider::refreshLabel()
{
    auto* p = param.get();
    displayName = getName().isNotEmpty() ? getName() : (p != nullptr ? p->getDisplayName() : juce::String());
    // Only a new name is handed on: the label's setName also shows the name, which would cut short a value
    // it is showing after a change.
    if (label.getShownName() != displayName)
        label.setName(displayName);
    label.refreshSliderLink(this);
    if (labelVisible)
        label.setVisible(true);
    copyColoursToLabel();
}

void QV_Slider::hideLabels()
{
    // Remembered as a flag, because refreshLabel and setVisible would otherwise show the label
    // again.
    labelVisible = false;
    label.setVisible(false);
}

void QV_Slider::copyColoursToLabel()
{
    // Only colours set on the slider itself are copied; for the others the label keeps its own
    // lookup.
    for (int id : { (int) juce::Label::textColourId, (int) juce::Label::backgroundColourId,
                    (int) juce::Label::outlineColourId, (int) juce::TextEditor::textColourId,
                    (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::highlightColourId })
        if (isColourSpecified(id))
            label.setColour(id, findColour(id));
}

//==== Values =========================================================================================
void QV_Slider::setValue(juce::var value, juce::NotificationType notification)
{
    auto* p = boundParam();
    if (p == nullptr)
        return;
    const auto& r = p->getMaxRange();
    const auto span = r.end - r.start;
    // An empty range would divide by zero below.
    if (span == 0.0f)
        return;
    // The mapping ignores any skew: in a maximum range of 20 to 220, the value 70 becomes 50 / 200
    // = 0.25.
    const auto normalised = ((float) (double) value - r.start) / span;
    p->updateValue(normalised, notification != juce::dontSendNotification, 0.0);
}

void QV_Slider::setSkewFactor(double skew)
{
    if (auto* p = boundParam())
        p->setSkewFactor(skew);
}

juce::String QV_Slider::getCustomPrefix() const
{
    auto* p = boundParam();
    return p != nullptr ? p->getDisplayFormat() : juce::String();
}

juce::String QV_Slider::getUnits() const
{
    auto* p = boundParam();
    return p != nullptr ? p->getUnits() : juce::String();
}

double QV_Slider::valueToProportionOfLength(double value) const
{
    auto* p = param.get();
    if (p == nullptr)
        return 0.0;
    const auto& r = p->getNormalisableRange();
    if (r.end == r.start)
        return 0.0;
    // Unlike setValue this follows the skew: in a range of 0 to 100 with skew 0.5, the value 25
    // lies at 0.5 of the travel. Values outside the range count as its nearest end.
    return (double) r.convertTo0to1(juce::jlimit(r.start, r.end, (float) value));
}

double QV_Slider::proportionOfLengthToValue(double proportion) const
{
    auto* p = param.get();
    if (p == nullptr)
        return 0.0;
    // The inverse of valueToProportionOfLength: with that same range, 0.5 gives 25 again.
    return (double) p->getNormalisableRange().convertFrom0to1(juce::jlimit(0.0f, 1.0f, (float) proportion));
}

double QV_Slider::snapValue(double normalisedValue, juce::Slider::DragMode)
{
    auto* p = boundParam();
    if (p == nullptr)
        return 0.0;
    p->updateValue((float) normalisedValue, true, 0.0);
    // Read back from the parameter, so the caller gets the value actually held after the write.
    return (double) p->getParamValue();
}

void QV_Slider::toggleInverted()
{
    if (auto* p = boundParam())
        p->setInverted(! p->isInverted());
    repaint();
}

bool QV_Slider::isButtonMode() const
{
    auto* p = boundParam();
    if (p == nullptr)
        return false;
    const auto& r = p->getCurrentRange();
    // The range must be exactly 0 to 1 and the flag set. The value object can be used unchecked
    // because boundParam has already ruled out null.
    return r.start == 0.0f && r.end == 1.0f && p->getParam()->buttonFlag;
}

//==== Mouse-down =====================================================================================
void QV_Slider::mouseEnter(const juce::MouseEvent&) { label.showValue(); }

// The checks run in order of priority and each one that applies ends the press: link mode, Ctrl or
// Cmd, Alt, right button, MIDI learn, button mode. Only a press that passes them all starts a
// drag, so moving a check changes which action wins when several apply.
void QV_Slider::mouseDown(const juce::MouseEvent& e)
{
    auto* p = boundParam();
    if (p == nullptr || ! p->isEnabled() || ! isEnabled())
        return;

    // Done before the link mode check, so a press in link mode still moves the focus to this
    // parameter.
    sharedData->setFocusedParam(p);
    if (sharedData->linkMode)
        return;

    const auto mods = e.mods;
    if (mods.isCtrlDown() || mods.isCommandDown())
    {
        if (openLinkViewer)
        {
            const auto screen = getScreenBounds();
            openLinkViewer(*this, *p, { screen.getCentreX(), screen.getBottom() + 2 }, juce::Justification::centredTop);
        }
        // Returns even when no opener is installed, so the press does not fall through to a value
        // change.
        return;
    }

    if (mods.isAltDown())
    {
        // A default given as a proportion is a linear place in the range, which the skew turns into a
        // position; one given as a plain value is reported as its position already.
        const auto* valueObject = p->getParam();
        const auto d = p->getDefaultValue();
        const auto v = valueObject != nullptr && valueObject->isDefaultPlain() ? d : p->getUnskewedValue(d);
        // A reset is complete at once, so its gesture opens and closes around the single write.
        p->startGesture();
        p->updateValue(v, true, 0.0);
        p->endGesture();
        return;
    }

    if (mods.isRightButtonDown())
    {
        auto menu = getMidiParamMenu(p, sharedData->isUserAdmin());
        const auto owners = getParamMenu(p);
        if (owners.getNumItems() > 0)
        {
            std::unique_ptr<juce::Drawable> icon;
            if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
                icon = sheet->linkIcon.createCopy();
            menu.addSubMenu("Parameter", owners, true, std::move(icon));
        }
        // The menu returns immediately and the slider may be deleted before a choice is made; the
        // safe pointer is then null and the result is dropped.
        juce::Component::SafePointer<QV_Slider> safe(this);
        menu.showMenuAsync(juce::PopupMenu::Options(), [safe](int result) {
            if (auto* s = safe.getComponent())
                myMenuCallback(result, s);
        });
        return;
    }

    if (p->isMidiLearnEnabled())
    {
        p->mapNextMidi();
        return;
    }

    if (isButtonMode())
    {
        // Any value above 0 counts as on: 0.3 goes to 0, and 0 goes to 1.
        p->updateValue(p->getValue() <= 0.0f ? 1.0f : 0.0f, true, 0.0);
        return;
    }

    // The gesture opens before the first write and is still open on return. The start value is
    // taken before updateValue can change it.
    p->startGesture();
    dragStartValue = p->getValue();
    updateValue(e);
}

//==== Component ======================================================================================
void QV_Slider::setVisible(bool shouldBeVisible)
{
    juce::Component::setVisible(shouldBeVisible);
    // A label switched off by hideLabels stays hidden when the slider is shown again.
    label.setVisible(shouldBeVisible && labelVisible);
}

void QV_Slider::enablementChanged() { setAlpha(isEnabled() ? 1.0f : 0.5f); }

void QV_Slider::lookAndFeelChanged()
{
    copyColoursToLabel();
    markLayersDirty(true);
    repaint();
}

void QV_Slider::moved()
{
    // A move alone affects only the fixed highlight, so the other layers keep their cached images.
    knobLayers[2].dirty = true;
    repaint();
}

void QV_Slider::markLayersDirty(bool all)
{
    if (all)
    {
        for (auto& layer : knobLayers)
            layer.dirty = true;
        return;
    }
    // Without the all flag the knob body, layer 1, is not marked dirty. It only loses its
    // remembered frame: -1 is the starting value, meaning that no frame has been drawn yet.
    knobLayers[0].dirty = knobLayers[2].dirty = knobLayers[3].dirty = true;
    knobLayers[1].lastFrame = -1;
    knobLayers[3].lastFrame = -1;
    lastLayer3Frame = -1;
}

void QV_Slider::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Leaves the layout alone at zero size, where the ratio below would divide by zero.
    if (w == 0 || h == 0)
        return;

    if (style != shapeFollowingStyle)
    {
        label.setBounds(0, 0, w, 15);
        return;
    }

    markLayersDirty(false);
    const auto ratio = (float) w / (float) h;
    // A knob has a label 12 high beneath its square, or flush with the bottom if there is no room:
    // 60 by 80 puts it at y 60, 100 by 100 at y 88. A bar such as 200 by 20 has the label over its
    // whole area.
    if (forceKnob || (ratio > 0.5f && ratio < 2.0f && h >= 35))
        label.setBounds(0, juce::jmin(w, h - 12), w, 12);
    else
        label.setBounds(getLocalBounds());
    label.setJustificationType(juce::Justification::centredBottom);
}

// Several changes arriving before the message loop runs lead to a single refresh.
void QV_Slider::changeListenerCallback(juce::ChangeBroadcaster*) { triggerAsyncUpdate(); }
void QV_Slider::handleAsyncUpdate() { refreshUI(); }
