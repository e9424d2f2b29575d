#include "ui/rack/EffectRowUI.h"

#include "framework/fx/KnownPlugins.h"

namespace
{
constexpr int panelBackgroundId = 10000;
} // namespace

juce::Array<EffectRowUI*>& EffectRowUI::registry()
{
    static juce::Array<EffectRowUI*> rows;
    return rows;
}

EffectRowUI::EffectRowUI(PluginReferencer* referencer) : slot(referencer)
{
    nameLabel.setJustificationType(juce::Justification::centredLeft);
    nameLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(nameLabel);

    enableButton.setTooltip("enabled");
    enableButton.onClick = [this] {
        if (auto* p = getEnabledParam(); p != nullptr && p->getButtonMode() != MidiParam::momentary)
            p->setParamValue(enableButton.getToggleState() ? 1.0f : 0.0f);
    };
    enableButton.onStateChange = [this] { enableButtonStateChanged(); };
    selectButton.onClick = [this] {
        juce::Component::SafePointer<EffectRowUI> safe(this);
        getEffectMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&selectButton),
                                      [safe](int result) {
                                          if (auto* row = safe.getComponent())
                                              row->chooseEffect(result);
                                      });
    };
    removeButton.onClick = [this] {
        if (slot != nullptr)
            slot->removePlugin();
    };
    editButton.onClick = [this] {
        if (slot != nullptr)
            slot->showPlugUI();
    };
    for (auto* b : { &enableButton, &selectButton, &removeButton, &editButton })
        addAndMakeVisible(*b);

    if (slot != nullptr)
        slot->addChangeListener(this);
    registry().add(this);
    setSize(300, 28);
    refresh();
}

EffectRowUI::~EffectRowUI()
{
    registry().removeFirstMatchingValue(this);
    if (boundEffect != nullptr)
        boundEffect->getEnabledParam().removeChangeListener(this);
    if (slot != nullptr)
        slot->removeChangeListener(this);
}

void EffectRowUI::clearEffectRowsFor(juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;
    auto& rows = registry();
    for (int i = rows.size(); --i >= 0;)
    {
        auto* row = rows[i];
        if (row == nullptr || row->slot == nullptr || row->slot->getEffect()->getInstance() != instance)
            continue;
        // The slot's request only posts: the effect that is deleting the instance is not re-entered.
        row->slot->removePlugin();
        row->enableButton.setToggleState(false, juce::dontSendNotification);
        row->refresh();
    }
}

MidiParam* EffectRowUI::getEnabledParam() const
{
    return boundEffect != nullptr ? &boundEffect->getEnabledParam() : nullptr;
}

void EffectRowUI::bindToEffect()
{
    auto* current = slot != nullptr ? slot->getEffect() : nullptr;
    if (current == boundEffect.get())
        return;
    if (boundEffect != nullptr)
        boundEffect->getEnabledParam().removeChangeListener(this);
    boundEffect = current;
    if (boundEffect != nullptr)
        boundEffect->getEnabledParam().addChangeListener(this);
}

void EffectRowUI::refresh()
{
    bindToEffect();
    const bool loaded = boundEffect != nullptr && boundEffect->isLoaded();
    nameLabel.setText(loaded ? boundEffect->getName() : juce::String("Empty"), juce::dontSendNotification);

    if (auto* p = getEnabledParam())
    {
        const bool momentary = p->getButtonMode() == MidiParam::momentary;
        enableButton.setClickingTogglesState(! momentary);
        if (! (momentary && enableButtonDown))
            enableButton.setToggleState(p->getParamValue() != 0.0f, juce::dontSendNotification);
        enableButton.setColour(juce::TextButton::buttonOnColourId, p->getDisplayColour());
        enableButton.setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    }
    enableButton.setEnabled(loaded);
    removeButton.setEnabled(loaded);
    editButton.setEnabled(loaded);
    repaint();
}

void EffectRowUI::enableButtonStateChanged()
{
    auto* p = getEnabledParam();
    if (p == nullptr || p->getButtonMode() != MidiParam::momentary)
        return;
    // Live mode: the effect is on exactly while the switch is held.
    const bool down = enableButton.isDown();
    if (down == enableButtonDown)
        return;
    enableButtonDown = down;
    p->setParamValue(down ? 1.0f : 0.0f);
    enableButton.setToggleState(down, juce::dontSendNotification);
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
    if (slot != nullptr && menuResult != 0)
        slot->loadPlugin(menuResult, true, false);
}

void EffectRowUI::changeListenerCallback(juce::ChangeBroadcaster*) { refresh(); }

void EffectRowUI::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(isColourSpecified(panelBackgroundId) ? findColour(panelBackgroundId)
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
