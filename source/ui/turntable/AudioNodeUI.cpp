#include "ui/turntable/AudioNodeUI.h"

#include "framework/nodes/AudioNode.h"
#include "ui/rack/PanelColours.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
constexpr int fadeIntervalMs = 100;
constexpr float fadeStep = 0.1f;
constexpr float hueTolerance = 0.1f;

MidiParam* paramOf(AudioNode* node, MidiParam AudioNode::*which) { return node != nullptr ? &(node->*which) : nullptr; }
} // namespace

AudioNodeUI::AudioNodeUI(AudioNode* n, juce::String name)
    : node(n), pan(paramOf(n, &AudioNode::pan)), mute(paramOf(n, &AudioNode::mute)), solo(paramOf(n, &AudioNode::solo))
{
    setName(name);
    meter = std::make_unique<AudioLevelIndicator>(node, "");
    addAndMakeVisible(*meter);
    meter->setWantsKeyboardFocus(false);
    // The meter names itself after its fader's parameter when given no name: the title strip names the panel.
    meter->setName("");
    if (auto* fader = meter->getSlider())
    {
        fader->setName("");
        fader->refreshLabel();
    }

    addAndMakeVisible(pan);
    pan.setBounds(35, 90, 20, 20);
    if (node != nullptr)
    {
        // Reset puts the knob at the centre, 0 of the full range.
        const auto& range = node->pan.getMaxRange();
        if (range.end > range.start)
            node->pan.setDefaultValue((0.0f - range.start) / (range.end - range.start), true);
    }

    addAndMakeVisible(mute);
    mute.setConnectedEdges(0);
    mute.setWantsKeyboardFocus(false);
    // No node of this system offers solo: the button is kept for the parameter but never shown.
    addChildComponent(solo);

    startTimer(fadeIntervalMs);
    setSize(panelWidth, 100);
}

AudioNodeUI::~AudioNodeUI() { stopTimer(); }

void AudioNodeUI::resized()
{
    if (getWidth() != panelWidth)
    {
        // The nested layout at the held width places everything.
        setSize(panelWidth, getHeight());
        return;
    }
    const double w = panelWidth, h = getHeight();
    const int meterWidth = (int) (0.4 * w);
    meter->setBounds(5, 20, meterWidth, (int) (h - 24));

    const double right = 5 + meterWidth, x0 = right + 2, a = w - right - 4, y0 = h - 1.5 * a - 4;
    mute.setBounds((int) (x0 + a / 4), (int) y0, (int) (a / 2), (int) (a / 2));
    pan.setBounds((int) x0, (int) (a / 2 + y0 + 4), (int) a, (int) a);
}

void AudioNodeUI::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour(PanelColours::find(*this, StyleSheet::headerFillColorId));
    g.fillRoundedRectangle(10.0f, 0.0f, (float) (w - 20), 15.0f, 4.0f);
    g.setColour(PanelColours::find(*this, StyleSheet::headerTextColorId));
    g.setFont(juce::Font(10.0f, juce::Font::italic));
    g.drawText(getName().toUpperCase(), juce::Rectangle<int>(20, 0, juce::jmax(w - 40, 0), 15),
               juce::Justification::centred, false);
}

void AudioNodeUI::timerCallback()
{
    const auto current = PanelColours::find(*this, StyleSheet::textColorId);
    auto& defaults = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto target = defaults.isColourSpecified(StyleSheet::textColorId)
                            ? defaults.findColour(StyleSheet::textColorId).darker(0.4f)
                            : current;
    const auto next = current.interpolatedWith(target, fadeStep);
    // The fade also ends once a step no longer changes the colour: a grey target has no hue to reach, and
    // hues meet across 0 as well as inside the turn.
    const auto hueApart = std::abs(current.getHue() - target.getHue());
    if (juce::jmin(hueApart, 1.0f - hueApart) < hueTolerance || next == current)
        stopTimer();
    if (next == current)
        return;
    setColour(StyleSheet::textColorId, next);
    repaint();
}
