/*
 * Builds one control for each processor parameter, in index order, and places the processor's
 * filter graph beside them, or the graph alone when there is little room. Change messages from the
 * processor become asynchronous updates that refresh the tooltips of the four filter knobs. The
 * sync button belongs to this component, but is shown in the toolbar of the editor window.
 */
#include "ui/effects/dynamics/SwerlinUI.h"

#include "effects/dynamics/Swerlin.h"
#include "framework/plugin/PluginViews.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/EffectEditorWindow.h"

void SwerlinUI::installMakers()
{
    using Of = SwerlinProcessor;
    ViewMakers<PluginViews::NativeUI>::set<Of>([](Of& p) -> juce::Component* { return new SwerlinUI(&p); });
    ViewMakers<PluginViews::Editor>::set<Of>([](Of& p) -> juce::AudioProcessorEditor* {
        auto* ui = new SwerlinUI(&p);
        auto* editor = dynamic_cast<AP_Editor*>(
            EffectEditorWindow::open(p, juce::Colours::teal.withSaturation(0.05f).withBrightness(0.05f), ui));
        // The cast gives null for a missing editor and for one of another type; the toolbar steps
        // below need an AP_Editor.
        if (editor == nullptr)
            return nullptr;
        auto& layout = editor->layout;
        layout.extraItems.add(&ui->getSyncButton());
        layout.addAndMakeVisible(ui->getSyncButton());
        layout.resized();
        layout.setModBarVisible(true);
        return editor;
    });
}

namespace
{
using P = SwerlinProcessor;

// This editor's order of the characters (item id = character + 1).
constexpr std::pair<const char*, int> characters[] = {
    { "Clean", 14 },          { "Analog", 2 },      { "Warm", 3 },      { "Harsh", 8 },
    { "Morph", 19 },          { "Metamorph", 15 },  { "Metallic", 11 }, { "Mirror", 17 },
    { "Vintage Ladder", 12 }, { "Fat Ladder", 13 }, { "Harmonic", 9 },  { "Formant", 16 }
};
} // namespace

SwerlinUI::SwerlinUI(SwerlinProcessor* p) : processor(p)
{
    setName("filter control");
    getProperties().set("miniview", true);

    syncButton.setSize(40, 17);
    syncButton.setClickingTogglesState(true);
    syncButton.setToggleState(false, juce::dontSendNotification);
    syncButton.onClick = [this] { processor->setFollowHostPlayHead(syncButton.getToggleState()); };
    // Not a child here: the editor window's toolbar takes it.
    syncButton.setVisible(true);

    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    setWantsKeyboardFocus(true);

    // A control's index equals its parameter's index; the lookups by P:: constants below and in
    // resized() rely on this.
    for (int i = 0; i < processor->getNumParams(); ++i)
        addAndMakeVisible(controls.add(new QV_Slider(processor->getMidiParam(i))));

    graph.reset(processor->createFilterGraph());
    addAndMakeVisible(*graph);
    graph->responseTypeBox.setVisible(true);
    graph->responseTypeBox.toFront(false);
    graph->fadeCombos = true;
    graph->refreshUI();
    graph->linkXY(processor, P::freqIndex, P::resIndex);

    auto& box = graph->topologyBox;
    box.clear(juce::sendNotificationAsync);
    for (const auto& [name, id] : characters)
        box.addItem(name, id);

    for (int i = P::freqIndex; i <= P::slopeIndex && i < controls.size(); ++i)
    {
        controls[i]->alwaysRefreshName = true;
        controls[i]->refreshLabel();
    }

    // Item ids are one above the character, so character 13 selects id 14, "Clean". No
    // notification is sent, as this only shows the state in force.
    box.setSelectedId(processor->filter.getTopologyInForce() + 1, juce::dontSendNotification);
    processor->addChangeListener(this);
    handleAsyncUpdate();
    // Comes last because it leads to resized(), which uses the graph and the controls.
    setSize(fullWidth, fullHeight);
}

SwerlinUI::~SwerlinUI()
{
    // Listening ends before the pending update is cancelled, so that no later message can queue
    // another.
    processor->removeChangeListener(this);
    cancelPendingUpdate();
    syncButton.onClick = nullptr;
    for (int i = controls.size(); --i >= 0;)
        controls.remove(i);
    graph.reset();
}

// Several changes before the message loop gets round to it lead to a single update.
void SwerlinUI::changeListenerCallback(juce::ChangeBroadcaster*) { triggerAsyncUpdate(); }

void SwerlinUI::handleAsyncUpdate()
{
    // A description without a tooltip keeps the one the knob has.
    for (int i = 0; i < 4; ++i)
        if (auto* control = controls[P::firstFilterSlot + i])
        {
            const auto d = processor->filter.getParamMeta(i);
            if (d.tooltip.isNotEmpty())
                control->setTooltip(d.tooltip);
        }
}

void SwerlinUI::resized_mini()
{
    graph->setBounds(getLocalBounds());
    graph->toFront(false);
}

void SwerlinUI::resized()
{
    const int w = getWidth(), h = getHeight();
    const bool mini = w < miniBelowWidth || h < miniBelowHeight;
    // Visibility is set in both directions, so the controls come back when the component grows
    // again.
    for (auto* child : getChildren())
        if (child != graph.get())
            child->setVisible(! mini);
    if (mini)
    {
        resized_mini();
        return;
    }

    // Four knobs share the height: at h = 360, s is 80, the knobs start at 4, 92, 180 and 268, and
    // the last ends at 348.
    const float s = (float) (h - 40) * 0.25f;
    const int size = (int) s;
    for (int slot = 0; slot < 4; ++slot)
        if (auto* control = controls[P::firstFilterSlot + slot])
            control->setBounds(4, (int) (4.0f + (float) slot * (s + 8.0f)), size, size);
    const int x = (controls[P::freqIndex] != nullptr ? controls[P::freqIndex]->getRight() : 4 + size) + 2;
    // The 28 pixels left free at the right hold the 20 pixel mix slider with 4 pixels on either
    // side.
    graph->setBounds(x, 0, w - x - 20 - 8, h);
    if (auto* mix = controls[P::mixIndex])
        mix->setBounds(w - 20 - 4, 0, 20, graph->getHeight());
}
