/*
 * Assembles the envelope follower's panel: the range control at the left, the history graph across
 * the upper half and the knobs beneath it. Each control is bound to the source or one of its
 * parameters on construction, so the panel itself passes no values between them. installMakers()
 * registers the function that creates it.
 */
#include "ui/modulation/EnvFollModUI.h"

#include "modulation/sources/ModSourceViews.h"

EnvFollModUI::EnvFollModUI(EnvFollMod* s)
    : AutoModUI(AutoMod::Ptr(s)), source(s), attack(&s->getAttackParam()), release(&s->getReleaseParam()),
      attackSlope(&s->getAttackSlopeParam()), releaseSlope(&s->getReleaseSlopeParam()), sync(&s->getSyncParam()),
      hold(&s->getHoldParam()), histGraph(s), rangeTrigger(s)
{
    setName(s->getName());
    // This shows every child, sync included, so sync has to be hidden after the loop.
    for (auto* c : std::initializer_list<juce::Component*> { &histGraph, &attack, &release, &attackSlope, &releaseSlope,
                                                             &hold, &rangeTrigger, &sync })
        addAndMakeVisible(c);
    // Tempo sync is built but not offered here.
    sync.setVisible(false);
    sync.hideLabels();

    attack.setTooltip("Attack Time\nHow quickly the envelope follower responds to increasing volume");
    release.setTooltip("Release Time\nHow quickly the envelope follower responds to decreasing volume");
    hold.setTooltip("Smooth\nAdditional smoothing for the envelope follower output");
    sync.setTooltip("Sync\nLock timing to host tempo");
}

void EnvFollModUI::paint(juce::Graphics& g)
{
    refreshColors();
    // Comes after refreshColors(), so that the range control gets the colours this panel has now.
    copyAllExplicitColoursTo(rangeTrigger);
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(juce::Font(10.0f, juce::Font::italic));
    g.drawText("Range", rangeTrigger.getX() - 5, 0, rangeTrigger.getWidth() + 10, 20, juce::Justification::centred,
               true);
}

void EnvFollModUI::resized()
{
    const int w = getWidth(), h = getHeight();
    rangeTrigger.setBounds(5, 22, 20, h - 40);
    // The graph and knobs are placed from the range control's right edge: 25 gives x0 = 35, so
    // attack starts at 35, release at 89 and hold at 143.
    const int x0 = rangeTrigger.getRight() + 10;
    histGraph.setBounds(x0 + 10, 0, w - x0 - 10, h / 2);

    const int y = h / 2 + 4;
    attack.setBounds(x0, y, 50, 50);
    release.setBounds(attack.getRight() + 4, y, 50, 50);
    hold.setBounds(release.getRight() + 4, y, 50, 50);
    // An offset of 13 centres the 24 px slope knob under its 50 px time knob.
    attackSlope.setBounds(attack.getX() + 13, attack.getBottom() + 4, 24, 24);
    releaseSlope.setBounds(release.getX() + 13, release.getBottom() + 4, 24, 24);
    sync.setBounds(3 * w / 4, 3 * h / 4 - 20, 40, 40);
}

void EnvFollModUI::installMakers()
{
    ViewMakers<ModSourceViews::Editor>::set<EnvFollMod>(
        [](EnvFollMod& source) -> juce::Component* { return new EnvFollModUI(&source); });
}
