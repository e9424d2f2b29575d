/*
 * Shows one plugin slot as a panel whose controls depend on its size. resized() asks viewFor() for
 * a view and runs the matching layout, which creates sliders on demand through sliderFor().
 * refreshUI() brings sliders and buttons in line with the slot's effect and lays out again unless
 * a layout is already running, which the laying flag records. Slot changes arrive as change
 * messages and are handled later through an async update. Plugins dropped on the panel are looked
 * up in the known plugin list and loaded into the slot.
 */
#include "ui/rack/EffectPanel.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/editor/Screen.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier dragActive { "dragActive" };
constexpr int iconButton = 17;

MidiParam* enabledParamOf(PluginReferencer* slot)
{
    auto* effect = slot != nullptr ? slot->getEffect() : nullptr;
    return effect != nullptr ? &effect->getEnabledParam() : nullptr;
}

MidiParam* slotParam(PluginReferencer* slot, int index)
{
    // Only the upper bound is checked, so callers must pass an index of zero or more.
    if (slot == nullptr || index >= slot->getParamArray().size())
        return nullptr;
    return slot->getParamArray()[index];
}
} // namespace

EffectPanel::EffectPanel(juce::ReferenceCountedObjectPtr<PluginReferencer> s)
    : slot(s), selector(s.get()), enableButton(enabledParamOf(s.get()))
{
    pad.linkXY(slotParam(s.get(), 0), slotParam(s.get(), 1));
    setName("Effects");
    setFocusContainerType(FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    setMouseClickGrabsKeyboardFocus(true);
    // Also delivers mouse events from nested children to this panel; the destructor takes the
    // registration back.
    addMouseListener(this, true);
    setRepaintsOnMouseActivity(true);
    addAndMakeVisible(selector);
    addAndMakeVisible(enableButton);
    addAndMakeVisible(pad);

    // Under another default look and feel the cast gives null, and the buttons simply go without
    // icons.
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    addAndMakeVisible(viewButton);
    viewButton.setButtonText("viewPlugin");
    viewButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    if (sheet != nullptr)
        viewButton.setImages(&sheet->popOutIcon, nullptr, nullptr, nullptr, &sheet->popOutIcon);
    viewButton.setAlwaysOnTop(true);
    viewButton.setWantsKeyboardFocus(false);
    viewButton.setTooltip("View plugin controls and UI");
    viewButton.setColour(StyleSheet::raisedColorId, juce::Colours::transparentBlack);

    addAndMakeVisible(browseButton);
    if (sheet != nullptr)
        browseButton.setImages(&sheet->searchIcon, nullptr, nullptr, nullptr, &sheet->searchIcon);
    browseButton.setTooltip("browse presets");
    browseButton.setConnectedEdges(juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    browseButton.setColour(StyleSheet::raisedColorId, juce::Colours::transparentBlack);

    // The slot is read when the button is clicked, so a slot set later by setPluginReferencer() is
    // the one shown.
    viewButton.onClick = [this] {
        if (slot != nullptr)
            slot->showPlugUI();
    };
    browseButton.onClick = [this] { browsePresets(); };
    if (slot != nullptr)
        slot->addChangeListener(this);
    // Comes last because it triggers the first layout, which uses the slot and the children set up
    // above.
    setSize(50, 200);
}

EffectPanel::~EffectPanel()
{
    // Drops a refresh that was triggered but not yet delivered, so that none arrives during
    // destruction.
    cancelPendingUpdate();
    removeMouseListener(this);
    if (slot != nullptr)
        slot->removeChangeListener(this);
}

void EffectPanel::setPluginReferencer(PluginReferencer* s)
{
    // Null keeps the current slot; this method cannot be used to empty the panel.
    if (s == nullptr)
        return;
    // Must come before the assignment: that may release the last reference to the old slot, and
    // afterwards the panel no longer knows whom to leave.
    if (slot != nullptr)
        slot->removeChangeListener(this);
    slot = s;
    slot->addChangeListener(this);
    refreshUI();
}

bool EffectPanel::hasEffect() const { return slot != nullptr && slot->getEffect() != nullptr; }

void EffectPanel::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == slot.get())
        triggerAsyncUpdate();
}

void EffectPanel::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    const bool loaded = slot != nullptr && slot->isLoaded();
    for (auto* slider : sliders)
    {
        // Order matters: the slider gets its effect first, then refreshes, and only then can the
        // "-" of an unloaded slot replace the name without being overwritten.
        slider->setParamObject(slot != nullptr ? slot->getEffect() : nullptr);
        // The slider's own refresh takes its parameter's name, which an empty slot's placeholder has not.
        slider->refreshUI();
        slider->setEnabled(loaded);
        if (! loaded && slider->getName() != "-")
        {
            slider->setName("-");
            slider->refreshLabel();
        }
    }
    for (juce::Component* b :
         { static_cast<juce::Component*>(&enableButton), static_cast<juce::Component*>(&viewButton),
           static_cast<juce::Component*>(&browseButton) })
        b->setEnabled(loaded);
    // sliderFor() calls this method in the middle of a layout. Without the test, resized() would
    // start again inside itself while sliders are still being added.
    if (! laying)
        resized();
    repaint();
}

void EffectPanel::browsePresets()
{
    auto* slotEffect = slot != nullptr ? slot->getEffect() : nullptr;
    // Only a native effect whose instance is an InternalPlugin gets a preset window; for others
    // the button does nothing.
    if (slotEffect == nullptr || ! slotEffect->isNativeEffect())
        return;
    auto* plugin = dynamic_cast<InternalPlugin*>(slotEffect->getInstance());
    if (plugin == nullptr)
        return;
    new Screen(new SettingsWindow(slotEffect->getName() + " Presets", new PresetBrowserLayout(plugin), 1.0f), {});
}

EffectPanel::View EffectPanel::viewFor(int width, int height, bool hasSlot)
{
    // Height is tested before the slot, so a low panel is mini even without one; resized() then
    // moves nothing. Beyond that the proportions decide: 150 x 200 gives 0.75 and the pad, 300 x
    // 200 gives 1.5 and the sliders.
    if (height <= miniHeight)
        return View::mini;
    if (! hasSlot)
        return View::none;
    const double aspect = (double) width / (double) height;
    // The rack's default panels (100 x 200) sit exactly on the edge: they take the sliders.
    return aspect <= 0.5 || aspect >= 1.5 ? View::sliders : View::xy;
}

void EffectPanel::resized()
{
    // Restores the earlier value on leaving, so a nested call would not clear the flag of the
    // outer one.
    const juce::ScopedValueSetter<bool> busy(laying, true);
    const bool hasSlot = slot != nullptr;
    view = viewFor(getWidth(), getHeight(), hasSlot);
    if (view == View::mini && hasSlot)
        layOutMini();
    else if (view == View::sliders)
        layOutSliders();
    else if (view == View::xy)
        layOutXY();
}

QV_Slider* EffectPanel::sliderFor(int index)
{
    while (sliders.size() <= index)
    {
        // The array's size before the addition is the new slider's index, so slider i stands for
        // parameter i. Asking for index 3 when one slider exists creates 1, 2 and 3.
        auto* slider = sliders.add(new QV_Slider(slotParam(slot.get(), sliders.size())));
        addAndMakeVisible(slider);
        refreshUI();
    }
    return sliders.getUnchecked(index);
}

void EffectPanel::setButtonsVisible(bool visible)
{
    enableButton.setVisible(visible);
    browseButton.setVisible(visible);
    viewButton.setVisible(visible);
}

void EffectPanel::layOutMini()
{
    const int w = getWidth();
    selector.setBounds(2, 0, (int) (w - 4), 15);
    setButtonsVisible(false);
    pad.setVisible(false);
    // No slider is created for this view; the first one, if there already, gets a square as wide
    // as the panel.
    if (! sliders.isEmpty())
        sliders.getFirst()->setBounds(0, 15, w, w);
}

void EffectPanel::layOutSliders()
{
    const float w = (float) getWidth();
    const int h = getHeight();
    selector.setBounds(2, 4, (int) (w - 4.0f), 15);
    // Coming back from another view: the buttons return and the pad leaves the sliders' place.
    setButtonsVisible(true);
    pad.setVisible(false);
    // Three equal button columns. At width 100 the selector is 96 wide, b is 30.67, and the
    // buttons are 30 x 24 at x 4, 34 and 65.
    const float b = (w - 8.0f) / 3.0f;
    const int buttonHeight = selector.getWidth() / 4;
    enableButton.setBounds(4, 21, (int) b, buttonHeight);
    browseButton.setBounds((int) (b + 4.0f), 21, (int) b, buttonHeight);
    viewButton.setBounds((int) (2.0f * b + 4.0f), 21, (int) b, buttonHeight);

    const int top = enableButton.getBottom() + 4;
    // The least height per slider including a 4-pixel gap: three quarters of the width, held
    // between 20 and 45, plus 4. Width 20 gives 24, width 50 gives 41.5, width 100 gives 49.
    const float pitch = 0.75f * w < 20.0f ? 24.0f : juce::jmin(0.75f * w, 45.0f) + 4.0f;
    const float available = (float) (h - top);
    // At 100 x 200, top is 49 and 151 pixels remain, so (151 - 4) / 49 gives three sliders if
    // maxSliders allows. Too little room makes the quotient negative, and the limit turns that
    // into zero.
    const int n = juce::jlimit(0, maxSliders, (int) ((available - 4.0f) / pitch));
    // Shares the space left over among the sliders: (151 - 12) / 3 is 46.33, placing them at y 49,
    // 99 and 149. The test avoids dividing by zero.
    const float s = n >= 1 ? (available - 4.0f * (float) n) / (float) n : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        auto* slider = sliderFor(i);
        slider->setVisible(true);
        slider->setBounds(8, (int) ((float) top + (float) i * (s + 4.0f)), (int) (w - 16.0f), (int) s);
    }
    // Surplus sliders are hidden and kept, so a taller panel can show them again.
    for (int i = n; i < sliders.size(); ++i)
        sliders.getUnchecked(i)->setVisible(false);
}

void EffectPanel::layOutXY()
{
    const int w = getWidth(), h = getHeight();
    setButtonsVisible(true);
    enableButton.setBounds(0, 0, iconButton, iconButton);
    selector.setBounds(21, 0, w / 2, iconButton);
    viewButton.setBounds(w - iconButton, 0, iconButton, iconButton);
    browseButton.setBounds(w - 2 * iconButton, 0, iconButton, iconButton);
    // Hides all of them first, since the slider view may have shown more than the two used here.
    for (auto* slider : sliders)
        slider->setVisible(false);
    pad.setVisible(true);
    pad.setBounds(19, 22, w - 23, h - 41);
    // The array gives null for an index it does not hold, so this works with fewer than two
    // sliders. The first lies under the pad and the second stands at its left, for the same
    // parameters 0 and 1 that the constructor linked to the pad. At 200 x 200 the pad covers y 22
    // to 181 and the first slider starts at 185.
    if (auto* first = sliders[0])
    {
        first->setVisible(true);
        first->setBounds(19, h - 15, w - 23, 15);
    }
    if (auto* second = sliders[1])
    {
        second->setVisible(true);
        second->setBounds(0, 22, 15, h - 41);
    }
}

void EffectPanel::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (view == View::sliders && getHeight() > 100)
    {
        const auto base = PanelColours::find(*this, StyleSheet::panelColorId).withAlpha(0.7f);
        g.setColour(base);
        // The lower bound of zero keeps a very narrow panel from producing a negative size.
        g.fillRoundedRectangle(1.0f, 1.0f, juce::jmax(w - 2.0f, 0.0f), juce::jmax(h - 2.0f, 0.0f), 4.0f);
        const auto c1 = base.withMultipliedBrightness(1.35f);
        const auto c2 = base.withMultipliedBrightness(0.75f).withRotatedHue(w / 15000.0f);
        g.setGradientFill(juce::ColourGradient(c1, 0.2f * w, 0.2f * h, c2, 0.9f * w, 0.9f * h, true));
        g.drawRoundedRectangle(1.5f, 1.5f, juce::jmax(w - 3.0f, 0.0f), juce::jmax(h - 3.0f, 0.0f), 4.0f, 1.5f);
        // The second stroke swaps the two gradient colours, so the outline's inner and outer edges
        // shade in opposite directions.
        g.setGradientFill(juce::ColourGradient(c2, 0.2f * w, 0.2f * h, c1, 0.9f * w, 0.9f * h, true));
        g.drawRoundedRectangle(0.75f, 0.75f, juce::jmax(w - 1.5f, 0.0f), juce::jmax(h - 1.5f, 0.0f), 4.0f, 1.5f);
    }
    // A property that was not set reads as false, so no outline shows before the first drag.
    if ((bool) getProperties()[dragActive])
    {
        g.setColour(PanelColours::find(*this, StyleSheet::accentColorId));
        g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 6.0f, 2.0f);
    }
}

std::unique_ptr<juce::PluginDescription> EffectPanel::describedBy(const SourceDetails& details)
{
    // The drag's description is taken as a plugin identifier; a string the list does not know
    // gives null, and the drag is refused.
    return sharedData->getKnownPluginList().getTypeForIdentifierString(details.description.toString());
}

bool EffectPanel::isInterestedInDragSource(const SourceDetails& details) { return describedBy(details) != nullptr; }

void EffectPanel::setDragActive(bool active)
{
    getProperties().set(dragActive, active);
    repaint();
}

void EffectPanel::itemDragEnter(const SourceDetails&) { setDragActive(true); }
void EffectPanel::itemDragExit(const SourceDetails&) { setDragActive(false); }

void EffectPanel::itemDropped(const SourceDetails& details)
{
    if (auto description = describedBy(details); description != nullptr && slot != nullptr)
        slot->loadPlugin(*description, false);
    // Runs even when nothing was loaded: a drop is not followed by itemDragExit(), so the outline
    // would otherwise stay.
    setDragActive(false);
}
