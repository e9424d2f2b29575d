/*
 * Builds an envelope source's editor from knobs bound to the source's parameters, an envelope
 * graph and the trigger meter. The constructor names and shows the children; resized places the
 * meter first, because the graph starts from its right edge and the knobs are laid out from the
 * graph's bounds. paint adds only the caption above the meter, whose position it takes from the
 * last layout. installMakers registers the factory that makes such an editor for an ADSRMod.
 */
#include "ui/modulation/ADSRModUI.h"

#include "modulation/sources/ModSourceViews.h"

#include "ui/toolkit/KnobNames.h"

ADSRModUI::ADSRModUI(ADSRMod* s)
    : AutoModUI(AutoMod::Ptr(s)), source(s), graph(s), attack(&s->getAttackParam()), decay(&s->getDecayParam()),
      sustain(&s->getSustainParam()), release(&s->getReleaseParam()), attackSlope(&s->getAttackSlopeParam()),
      decaySlope(&s->getDecaySlopeParam()), releaseSlope(&s->getReleaseSlopeParam()), sync(&s->getSyncParam()),
      triggerLevel(s)
{
    setName(s->getName());
    addAndMakeVisible(graph);

    for (auto* k : { &attack, &decay, &sustain, &release })
        addAndMakeVisible(k);
    KnobNames::rename(attack, "A");
    KnobNames::rename(decay, "D");
    KnobNames::rename(sustain, "S");
    KnobNames::rename(release, "R");
    attack.setTooltip("Attack Time\nhow quickly the sound builds");
    decay.setTooltip("Decay Time\nhow quickly the sound falls back");
    sustain.setTooltip("Sustain Level\nhow loud this is when held");
    release.setTooltip("Release Time\nhow quickly the sound fades away");

    // The sync knob is a child with its tooltip, but the layout gives it no place; the slope sliders are
    // made and never shown.
    addAndMakeVisible(sync);
    addAndMakeVisible(triggerLevel);
    sync.setTooltip("Sync: Lock the envelope to the host tempo.");
}

void ADSRModUI::paint(juce::Graphics& g)
{
    refreshColors();
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(juce::Font(11.0f, juce::Font::italic));
    g.drawText("Hit", triggerLevel.getX(), 0, triggerLevel.getWidth(), 20, juce::Justification::centred, true);
}

void ADSRModUI::resized()
{
    const float w = static_cast<float>(getWidth());
    const int h = getHeight();
    // At a width of 300 the meter is 20 - 8 = 12 wide, and x0 becomes 14 + 8 = 22. The 22 pixels
    // above it leave room for the caption.
    triggerLevel.setBounds(2, 22, static_cast<int>(juce::jmin(0.1f * w, 20.0f)) - 8, h - 26);
    const int x0 = triggerLevel.getRight() + 8;
    graph.setBounds(x0, 0, getWidth() - x0, static_cast<int>(0.6f * static_cast<float>(h)));

    const int top = graph.getBottom() + 4;
    // Whole-pixel division can leave up to three pixels free at the right: 278 / 4 gives 69.
    const int kw = graph.getWidth() / 4;
    int k = 0;
    for (auto* knob : { &attack, &decay, &sustain, &release })
        knob->setBounds(x0 + kw * k++, top, kw, h - top);

    for (auto* s : { &attackSlope, &decaySlope, &releaseSlope })
        s->setBounds(0, 0, 0, 0);
}

void ADSRModUI::installMakers()
{
    ViewMakers<ModSourceViews::Editor>::set<ADSRMod>(
        [](ADSRMod& source) -> juce::Component* { return new ADSRModUI(&source); });
}
