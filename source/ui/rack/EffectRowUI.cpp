/*
 * Builds the row of controls for one effect slot and carries out its buttons, its menu and the
 * delete key. Loads and unloads are asked of the slot, and refreshUI() then brings the row in line
 * with the slot's state. A built-in's own panel comes in through takePanel(), which enters the row
 * in a process-wide list, and goes out through dropPanel(), which takes it off again. A listener
 * created with that list uses it to find the rows whose panel must go before the instance behind
 * it is deleted.
 */
#include "ui/rack/EffectRowUI.h"

#include "framework/fx/EffectsHost.h"
#include "framework/plugin/InternalPlugin.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/PresetSavePanel.h"
#include "ui/editor/Screen.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/rack/EffectSelector.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{

// Takes an instance out of the rows that show it before its effect deletes it: a removed one empties the
// rows' slots, a replaced one only takes its panel away (the slot wants its successor).
struct RowsOfLeavingInstances : PluginEffect::InstanceLeavingListener
{
    RowsOfLeavingInstances() { PluginEffect::addInstanceLeavingListener(this); }
    ~RowsOfLeavingInstances() override { PluginEffect::removeInstanceLeavingListener(this); }
    void instanceClosing(juce::AudioPluginInstance& instance) override { closing(instance); }
    void instanceRemoved(juce::AudioPluginInstance& instance) override { EffectRowUI::clearEffectRowsFor(&instance); }
    // Filled in by rowsWithPanels(), because panelOwner and dropPanel() are private to the row and
    // out of this struct's reach. It must be set before the first announcement, since calling an
    // empty std::function throws.
    std::function<void(juce::AudioPluginInstance&)> closing;
};

// Null when the default look and feel is of another type; setUpButtons() then leaves the buttons
// without images.
StyleSheet* styleSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

MidiParam* mixParamOf(PluginReferencer* slot)
{
    auto* slotEffect = slot != nullptr ? slot->getEffect() : nullptr;
    return slotEffect != nullptr ? &slotEffect->getMixParam() : nullptr;
}
} // namespace

juce::Array<EffectRowUI*>& EffectRowUI::rowsWithPanels()
{
    JUCE_ASSERT_MESSAGE_THREAD
    static juce::Array<EffectRowUI*> rows;
    // Subscribed with the first row: until a row exists there is nothing to clear.
    static RowsOfLeavingInstances listener;
    if (! listener.closing)
        listener.closing = [](juce::AudioPluginInstance& instance) {
            // Walks a copy, because dropPanel() takes the row out of the list. Rows are matched by
            // the instance that made their panel, so one whose slot has already moved on is still
            // found.
            for (auto* row : juce::Array<EffectRowUI*>(rows))
                if (row->panelOwner == &instance)
                    row->dropPanel();
        };
    return rows;
}

int EffectRowUI::getNumRowsWithPanels() { return rowsWithPanels().size(); }

// The slot's row factory (declared by the slot, so that the engine never includes this view). The slot tells
// the row its chain, which the row cannot ask the slot for.
juce::Component* PluginReferencer::getEffectRowItem()
{
    auto* row = new EffectRowUI(this);
    row->setChain(host);
    // The constructor ran before the chain was set, so the ID is set again here. A negative
    // position leaves it as it was.
    if (const int position = row->getSlotPosition(); position >= 0)
        row->setComponentID("Effect" + juce::String(position));
    return row;
}

EffectRowUI::EffectRowUI(PluginReferencer* s) : PluginRow("Effect", s), presets(s), mixSlider(mixParamOf(s))
{
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setOpaque(false);
    setVisible(true);
    addKeyListener(this);
    setFocusContainerType(FocusContainerType::focusContainer);
    setName("Effect");
    if (getEffect() != nullptr)
        setComponentID("Effect" + juce::String(juce::jmax(0, getSlotPosition())));
    setUpButtons();

    if (auto* slotEffect = getEffect())
        addEnableButton(&slotEffect->getEnabledParam());
    refreshUI();
}

EffectRowUI::~EffectRowUI()
{
    // The list holds bare pointers and outlives the row, so the row must take itself off.
    rowsWithPanels().removeAllInstancesOf(this);
    // Declared first among the row's own members, the panel would be destroyed last; this deletes
    // it while the others still exist.
    effectPanel.reset();
}

void EffectRowUI::setUpButtons()
{
    auto* sheet = styleSheet();
    auto images = [sheet](juce::DrawableButton& b, juce::DrawablePath StyleSheet::*normal,
                          juce::DrawablePath StyleSheet::*on) {
        if (sheet != nullptr)
            b.setImages(&(sheet->*normal), nullptr, nullptr, nullptr, &(sheet->*on));
    };

    addAndMakeVisible(loadButton);
    loadButton.setButtonText("load");
    loadButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                 | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    loadButton.addListener(this);
    // The toggle state picks the icon: the folder while off, the remove icon while on. A click
    // does not flip it; the row's code sets it to match the slot.
    images(loadButton, &StyleSheet::folderShapeIcon, &StyleSheet::removeIcon);
    loadButton.setWantsKeyboardFocus(false);
    loadButton.setTooltip("Load\nLoad a sample, or manage the library");

    addAndMakeVisible(viewButton);
    viewButton.setButtonText("viewUI");
    viewButton.addListener(this);
    viewButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                 | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    images(viewButton, &StyleSheet::popOutIcon, &StyleSheet::popOutIcon);
    viewButton.setAlwaysOnTop(true);
    viewButton.setWantsKeyboardFocus(false);
    viewButton.setTooltip("View Plugin\nView the UI");

    addAndMakeVisible(automationButton);
    automationButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    automationButton.setClickingTogglesState(true);
    automationButton.addListener(this);
    images(automationButton, &StyleSheet::sineIcon, &StyleSheet::sineIcon);
    automationButton.setTooltip("Automation Control");
    automationButton.setWantsKeyboardFocus(false);

    setExpandedWidth(expandedRowWidth);

    addAndMakeVisible(meter);
    meter.setSliderVisible(false);
    meter.setWantsKeyboardFocus(false);
    addAndMakeVisible(presets);

    addAndMakeVisible(saveButton);
    saveButton.addListener(this);
    images(saveButton, &StyleSheet::folderPlusIcon, &StyleSheet::folderPlusIcon);
    saveButton.setTooltip("save preset");
    saveButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible(browseButton);
    browseButton.addListener(this);
    images(browseButton, &StyleSheet::searchIcon, &StyleSheet::searchIcon);
    browseButton.setTooltip("browse presets");
    browseButton.setConnectedEdges(juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    addAndMakeVisible(mixSlider);
    mixSlider.setName("%");
    mixSlider.refreshLabel();
}

void EffectRowUI::clearEffectRowsFor(juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;
    auto& rows = rowsWithPanels();
    // Runs backwards by index because dropPanel() shortens the list: with three rows, taking out
    // the one at 2 leaves 0 and 1 where they were.
    for (int i = rows.size(); --i >= 0;)
    {
        auto* row = rows[i];
        auto* slotEffect = row != nullptr ? row->getEffect() : nullptr;
        if (slotEffect == nullptr || slotEffect->getInstance() != instance)
            continue;
        // The slot's request only posts: the effect that is deleting the instance is not re-entered.
        row->getSlot()->removePlugin();
        // The panel goes now, before the instance it shows is deleted, and none is made for it again.
        row->leavingInstance = instance;
        row->dropPanel();
        row->loadButton.setToggleState(false, juce::dontSendNotification);
        // The slot may still report the instance as loaded at this point; leavingInstance makes
        // this refresh lay the row out as empty.
        row->refreshUI();
    }
}

juce::String EffectRowUI::getTooltip()
{
    if (auto* client = dynamic_cast<juce::TooltipClient*>(effectPanel.get()))
        return client->getTooltip();
    return "Effect Control\nAdd an effect here";
}

void EffectRowUI::unloadEffect()
{
    if (auto* s = getSlot(); s != nullptr && s->isLoaded())
        s->removePlugin();
    loadButton.setToggleState(false, juce::dontSendNotification);
    refreshUI();
}

bool EffectRowUI::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    // JUCE offers a key that the focused child leaves unused to its parents as well. Without the
    // focus test, a delete pressed in the effect's panel could unload the effect.
    if (origin != this || ! hasKeyboardFocus(false) || ! isDeleteKey(key))
        return false;
    unloadEffect();
    return true;
}

juce::PopupMenu EffectRowUI::getEffectMenu() const { return EffectSelector::buildMenu(*sharedData); }

void EffectRowUI::showEffectMenu()
{
    // The slot is held by the callback, so a choice made after the row has gone still reaches it.
    PluginReferencer::Ptr target = getSlot();
    juce::Component::SafePointer<EffectRowUI> safe(this);
    getEffectMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&loadButton), [target, safe](int result) {
            EffectSelector::menuCallback(result, target.get());
            // The menu closes later, when the row may be gone, hence the safe pointer. Dismissing
            // it over an empty slot leaves the button off.
            if (auto* row = safe.getComponent(); row != nullptr && target != nullptr && target->isLoaded())
                row->loadButton.setToggleState(true, juce::dontSendNotification);
        });
}

// Does nothing for an empty slot or a hosted plug-in, since both windows work on a built-in
// effect.
void EffectRowUI::openPresetWindow(bool saving)
{
    auto* slotEffect = getEffect();
    auto* builtIn = slotEffect != nullptr && slotEffect->isNativeEffect() ? slotEffect->getBuiltIn() : nullptr;
    if (builtIn == nullptr)
        return;
    if (saving)
        Screen::show(new PresetSavePanel(builtIn), "Save Preset");
    else
        Screen::show(new PresetBrowserLayout(builtIn), slotEffect->getName() + " Presets");
}

void EffectRowUI::buttonClicked(juce::Button* button)
{
    auto* s = getSlot();
    auto* slotEffect = getEffect();
    if (button == &loadButton)
    {
        if (s != nullptr && s->isLoaded())
        {
            if (slotEffect->getInstance() != nullptr)
                s->removePlugin();
            loadButton.setToggleState(false, juce::dontSendNotification);
            refreshUI();
        }
        else
            showEffectMenu();
    }
    else if (button == &viewButton)
    {
        if (slotEffect != nullptr)
            PluginWindow::getWindowFor(slotEffect->getInstance(), false);
    }
    else if (button == &automationButton)
    {
        // JUCE has flipped the toggle before this runs, so on means widen: a row of 250 becomes
        // 500, and the next click brings it back to 250.
        const int change = automationButton.getToggleState() ? automationWidth : -automationWidth;
        setSize(juce::jmax(0, getWidth() + change), getHeight());
        resized();
    }
    else if (button == &saveButton)
    {
        openPresetWindow(true);
        resized();
    }
    else if (button == &browseButton)
        openPresetWindow(false);
}

// Takes ownership of the panel and fits the row to it. effectPanel is set first, so that the
// resized() triggered by the last line sizes this panel and makes no other.
void EffectRowUI::takePanel(juce::Component* panel, juce::AudioPluginInstance* owner)
{
    effectPanel.reset(panel);
    panelOwner = owner;
    rowsWithPanels().addIfNotAlreadyThere(this);
    panel->setFocusContainerType(FocusContainerType::focusContainer);
    panel->setWantsKeyboardFocus(true);
    // Copies just the colours set on the row itself, so the panel keeps its own for the rest.
    for (const int id : { StyleSheet::baseColorId, StyleSheet::panelColorId, StyleSheet::raisedColorId,
                          StyleSheet::backgroundColorId, StyleSheet::outlineColorId, StyleSheet::textColorId })
        if (isColourSpecified(id))
            panel->setColour(id, findColour(id));

    // Read before the row is resized, which changes the panel's size. A panel of 400 by 200 gives
    // limits of 280 by 140 up to 800 by 400 and a row of 420 by 220, in which resized() makes the
    // panel 380 by 190. One 600 wide gets a row of 450, not 620.
    const int pw = panel->getWidth(), ph = panel->getHeight();
    getConstrainer().setSizeLimits(pw * 7 / 10, ph * 7 / 10, 2 * pw, 2 * ph);
    const int width = juce::jmin(pw + 20, maxPanelRowWidth);
    setExpandedWidth(width);
    addAndMakeVisible(panel);
    panel->setTopLeftPosition(20, 22);
    setSize(width, ph + 20);
}

// May be called without a panel. The row keeps the size, expanded width and size limits that
// takePanel() gave it.
void EffectRowUI::dropPanel()
{
    rowsWithPanels().removeAllInstancesOf(this);
    panelOwner = nullptr;
    if (effectPanel == nullptr)
        return;
    removeChildComponent(effectPanel.get());
    effectPanel.reset();
}
