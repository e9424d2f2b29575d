// The slider's drag, release, text entry and timer.
#include "ui/toolkit/QV_Slider.h"

#include "framework/shared/MySharedData.h"

#include <cmath>
#include <cstdlib>

namespace
{
// A typed value: digits, "." and "-" only, with at least one digit and nothing left unparsed.
bool parseTypedNumber(const juce::String& text, double& result)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly("0123456789.-") || ! t.containsAnyOf("0123456789"))
        return false;
    // The string stays in a local because end points into its buffer.
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const auto v = std::strtod(utf8.c_str(), &end);
    // "1-2" passes the character test but stops the parse at "-", so *end is not 0 and the text is
    // refused; too many digits for a double give infinity, refused as well.
    if (end == nullptr || *end != 0 || ! std::isfinite(v))
        return false;
    result = v;
    return true;
}
} // namespace

// Turns the pointer into a value from 0 to 1 and writes it to the parameter. Faders and bars read
// the position along their length, while a knob adds the dragged distance to dragStartValue, which
// must be set before the drag.
void QV_Slider::updateValue(const juce::MouseEvent& e)
{
    auto* p = boundParam();
    if (p == nullptr)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto y = (float) e.position.y, x = (float) e.position.x;
    // Up is negative on screen, so the vertical distance is subtracted: a knob dragged 30 pixels
    // right and 30 up moves by 60 / 300 = 0.2.
    float v;
    if (style == linearVerticalStyle && h > 0.0f)
        v = (h - y) / h;
    else if (! forceKnob && w >= 2.0f * h && w > 0.0f)
        v = x / w;
    else if (! forceKnob && h >= 2.0f * w && h > 0.0f)
        v = (h - y) / h;
    else
        v = dragStartValue + (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY()) / 300.0f;

    v = juce::jlimit(0.0f, 1.0f, v);
    if (inverted)
        v = 1.0f - v;

    const auto mods = e.mods;
    // A held modifier keeps a tenth of the way from the start: from 0.5 with the pointer at 0.9,
    // the value becomes 0.54.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        v = dragStartValue + (v - dragStartValue) * 0.1f;

    p->updateValue(v, true, 0.0);
    setMouseCursor(juce::MouseCursor::NoCursor);
    repaint();
}

void QV_Slider::mouseDrag(const juce::MouseEvent& e)
{
    auto* p = boundParam();
    if (p == nullptr || ! p->isEnabled() || ! isEnabled() || sharedData->linkMode || isButtonMode())
        return;
    updateValue(e);
}

void QV_Slider::mouseUp(const juce::MouseEvent& e)
{
    auto* p = boundParam();
    if (p == nullptr || sharedData->linkMode)
        return;

    if (! e.mouseWasDraggedSinceMouseDown() && ! p->getValueLabels().isEmpty() && e.mods.isLeftButtonDown())
        showValueNamesMenu();

    // The menu is asynchronous, so this gesture ends before a name is chosen; enumMenuCallback()
    // brackets its own change.
    p->endGesture();

    // The pointer was hidden while dragging; it comes back where the drag began.
    if (e.mouseWasDraggedSinceMouseDown() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        auto source = e.source;
        source.setScreenPosition(localPointToGlobal(e.mouseDownPosition));
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void QV_Slider::showValueNamesMenu()
{
    auto* p = boundParam();
    if (p == nullptr)
        return;
    juce::PopupMenu menu;
    const auto& names = p->getValueLabels();
    // Ids start at 1 because a dismissed menu reports 0; enumMenuCallback() takes the 1 off again.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem(i + 1, names[i]);

    // The slider may be deleted while the menu is open; the safe pointer then yields null and the
    // choice is dropped.
    juce::Component::SafePointer<QV_Slider> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (auto* s = safe.getComponent())
            enumMenuCallback(result, s);
    });
}

void QV_Slider::mouseDoubleClick(const juce::MouseEvent&)
{
    auto* p = boundParam();
    if (p == nullptr || ! isEnabled() || ! label.isVisible())
        return;
    label.setText(juce::String(p->getParamValue()), juce::dontSendNotification);
    label.showEditor();
}

void QV_Slider::focusLost(FocusChangeType)
{
    if (auto* p = boundParam())
        p->endGesture();
}

void QV_Slider::editorHidden(juce::Label*, juce::TextEditor& editor)
{
    auto* p = boundParam();
    double typed = 0.0;
    if (p == nullptr || ! parseTypedNumber(editor.getText(), typed))
        return;

    if (getCustomPrefix() == ":1")
    {
        // A ratio of r:1 is stored as 1 - 1/r; there is no ratio of 0.
        if (typed == 0.0)
            return;
        // Typing 4 for 4:1 stores 1 - 1/4 = 0.75, and typing 1 stores 0.
        typed = 1.0 - 1.0 / typed;
    }
    p->setParamValue((float) typed);
}

void QV_Slider::timerCallback()
{
    const auto screen = getScreenPosition().toFloat();
    if (screen.x != lastScreenX || screen.y != lastScreenY)
    {
        lastScreenX = screen.x;
        lastScreenY = screen.y;
        // The fixed highlight is lit according to the slider's place on its monitor, so a move
        // makes that layer stale.
        knobLayers[2].dirty = true;
    }

    auto* p = boundParam();
    if (p == nullptr)
        return;
    // Host automation and modulation move the value without a change message. Noted at the request as well:
    // a slider that is covered never paints, and would otherwise ask again on every tick.
    const auto differs = [](float a, float b) { return a != b && ! (std::isnan(a) && std::isnan(b)); };
    // Two NaN values count as equal, since NaN differs from itself and would ask for a repaint on
    // each tick.
    if (differs(p->getValue(), lastPaintedValue) || differs(p->getVisualModValue(), lastPaintedModulation))
    {
        lastPaintedValue = p->getValue();
        lastPaintedModulation = p->getVisualModValue();
        repaint();
    }

    auto* valueObject = p->getParam();
    const auto high = valueObject->getAudioModMax(), low = valueObject->getAudioModMin();
    const bool modulating = std::abs(high) > 0.000001f || std::abs(low) > 0.000001f;

    if (modulating)
    {
        // The count runs past historySize and the remainder picks the slot, so a full ring
        // overwrites its oldest span.
        const auto slot = (size_t) (modHistoryCount % historySize);
        modHistoryHigh[slot] = high;
        modHistoryLow[slot] = low;
        ++modHistoryCount;
        modTrailLength = 0;
        return;
    }

    if (modHistoryCount > 0)
    {
        // The last spans become the trail, oldest first, and fade from the next tick on.
        const auto n = juce::jmin(modHistoryCount, historySize);
        for (int i = 0; i < n; ++i)
        {
            // With a historySize of 4 and a count of 6, the slots read are 2, 3, 0 and 1, which is
            // oldest to newest.
            const auto slot = (size_t) ((modHistoryCount - n + i) % historySize);
            modTrailHigh[(size_t) i] = modHistoryHigh[slot];
            modTrailLow[(size_t) i] = modHistoryLow[slot];
        }
        modTrailLength = n;
        modTrailAlpha = 1.0f;
        modHistoryCount = 0;
        repaint();
        return;
    }

    if (modTrailLength > 0)
    {
        // Losing a tenth per tick, the trail falls below 0.001 after 66 ticks; the repaint on that
        // last tick wipes it from the screen.
        modTrailAlpha *= 0.9f;
        if (modTrailAlpha < 0.001f)
            modTrailLength = 0;
        repaint();
    }
}
