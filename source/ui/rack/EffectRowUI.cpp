#include "ui/rack/EffectRowUI.h"

#include "framework/fx/KnownPlugins.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Empties the rows of an instance removed from its slot, before its effect deletes it.
struct RowsOfRemovedInstances : PluginEffect::InstanceLeavingListener
{
    RowsOfRemovedInstances() { PluginEffect::addInstanceLeavingListener(this); }
    ~RowsOfRemovedInstances() override { PluginEffect::removeInstanceLeavingListener(this); }
    void instanceRemoved(juce::AudioPluginInstance& instance) override { EffectRowUI::clearEffectRowsFor(&instance); }
};
} // namespace

juce::Array<EffectRowUI*>& EffectRowUI::registry()
{
    static juce::Array<EffectRowUI*> rows;
    // Subscribed with the first row: until a row exists there is nothing to clear.
    static RowsOfRemovedInstances clearer;
    return rows;
}

// The slot's row factory (declared by the slot, so that the engine never includes this view).
juce::Component* PluginReferencer::getEffectRowItem() { return new EffectRowUI(this); }

EffectRowUI::EffectRowUI(PluginReferencer* referencer) : slot(referencer)
{
    nameLabel.setJustificationType(juce::Justification::centredLeft);
    nameLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(nameLabel);

    enableButton.setTooltip("enabled");
    selectButton.onClick = [this] {
        juce::Component::SafePointer<EffectRowUI> safe(this);
        getEffectMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&selectButton),
                                      [safe](int result) {
                                          if (auto* row = safe.getComponent())
                                              row->chooseEffect(result);
                                      });
    };
    removeButton.onClick = [this] {
        if (auto* s = slot.get())
            s->removePlugin();
    };
    editButton.onClick = [this] {
        if (auto* s = slot.get())
            s->showPlugUI();
    };
    addAndMakeVisible(enableButton);
    for (auto* b : { &selectButton, &removeButton, &editButton })
        addAndMakeVisible(*b);

    if (auto* s = slot.get())
        s->addChangeListener(this);
    registry().add(this);
    setSize(300, 28);
    refresh();
}

EffectRowUI::~EffectRowUI()
{
    registry().removeFirstMatchingValue(this);
    if (auto* p = boundEnabled.get())
        p->removeChangeListener(this);
    if (auto* s = slot.get())
        s->removeChangeListener(this);
}

void EffectRowUI::clearEffectRowsFor(juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;
    auto& rows = registry();
    for (int i = rows.size(); --i >= 0;)
    {
        auto* row = rows[i];
        auto* slotEffect = row != nullptr ? row->getEffect() : nullptr;
        if (slotEffect == nullptr || slotEffect->getInstance() != instance)
            continue;
        // The slot's request only posts: the effect that is deleting the instance is not re-entered.
        row->slot->removePlugin();
        // The switch goes off at once, as the removal will leave it, without telling the host.
        if (auto* p = row->getEnabledParam())
            p->updateValue(0.0f, false, 0.0);
        row->refresh();
    }
}

PluginEffect* EffectRowUI::getEffect() const
{
    auto* s = slot.get();
    return s != nullptr ? s->getEffect() : nullptr;
}

void EffectRowUI::bindToEffect()
{
    auto* slotEffect = getEffect();
    auto* current = slotEffect != nullptr ? &slotEffect->getEnabledParam() : nullptr;
    if (current == boundEnabled.get())
        return;
    if (auto* old = boundEnabled.get())
        old->removeChangeListener(this);
    boundEnabled = current;
    if (current != nullptr)
        current->addChangeListener(this);
    enableButton.setMidiParam(current);
    enableButton.setName("On");
}

void EffectRowUI::refresh()
{
    bindToEffect();
    auto* slotEffect = getEffect();
    const bool loaded = slotEffect != nullptr && slotEffect->isLoaded();
    nameLabel.setText(loaded ? slotEffect->getName() : juce::String("Empty"), juce::dontSendNotification);

    if (auto* p = getEnabledParam())
    {
        // The switch's colour says whether the slot is in live mode.
        const auto colour = p->getDisplayColour();
        if (auto* valueObject = p->getParam())
            valueObject->setColor(colour, true);
        enableButton.setColour(juce::TextButton::buttonOnColourId, colour);
        enableButton.setColour(juce::TextButton::buttonColourId, colour.withMultipliedBrightness(0.5f));
        enableButton.refreshUI();
    }
    enableButton.setEnabled(loaded);
    removeButton.setEnabled(loaded);
    editButton.setEnabled(loaded);
    repaint();
}

juce::PopupMenu EffectRowUI::getEffectMenu() const
{
    juce::PopupMenu menu;
    juce::SharedResourcePointer<KnownPlugins> known;
    juce::KnownPluginList::addToMenu(menu, known->getEffectsList(), PluginReferencer::getSortBy());
    return menu;
}

void EffectRowUI::chooseEffect(int menuResult)
{
    if (auto* s = slot.get(); s != nullptr && menuResult != 0)
        s->loadPlugin(menuResult, true, false);
}

void EffectRowUI::changeListenerCallback(juce::ChangeBroadcaster*) { refresh(); }

void EffectRowUI::paint(juce::Graphics& g)
{
    refreshColors();
    constexpr int background = StyleSheet::backgroundColorId;
    g.fillAll(isColourSpecified(background) ? findColour(background)
                                            : getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void EffectRowUI::resized()
{
    auto area = getLocalBounds().reduced(2);
    enableButton.setBounds(area.removeFromLeft(40));
    editButton.setBounds(area.removeFromRight(44));
    removeButton.setBounds(area.removeFromRight(28));
    selectButton.setBounds(area.removeFromRight(36));
    nameLabel.setBounds(area.reduced(4, 0));
}
