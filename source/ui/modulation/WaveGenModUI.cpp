/*
 * Builds the editor of a wave generator source: a graph on top and a row of knobs bound to the
 * source's parameters below. The graph is built on the source's shared generator and linked to the
 * same frequency and amplitude parameters as the first two knobs. installMakers registers the
 * factory that creates this editor for a WaveGenMod.
 */
#include "ui/modulation/WaveGenModUI.h"

#include "modulation/sources/ModSourceViews.h"

#include "ui/toolkit/KnobNames.h"

WaveGenModUI::WaveGenModUI(WaveGenMod* s)
    : AutoModUI(AutoMod::Ptr(s)), source(s), frequency(&s->getFreqParam()), amplitude(&s->getAmpParam()),
      skew(&s->getSkewParam()), phase(&s->getPhaseParam()), sync(&s->getSyncParam()), range(&s->getRangeParam()),
      graph(s->getSharedGenerator())
{
    setName(s->getName());
    for (auto* k : { &frequency, &amplitude, &skew, &phase, &sync, &range })
    {
        addAndMakeVisible(k);
        KnobNames::clearName(*k);
    }
    addAndMakeVisible(graph);
    graph.linkXY(&s->getFreqParam(), &s->getAmpParam());

    frequency.setTooltip("Frequency\nAdjust the speed of the LFO.");
    amplitude.setTooltip("Amplitude\nAdjust the depth of the modulation.");
    skew.setTooltip("Skew\nAdjust the symmetry of the waveform.");
    phase.setTooltip("Phase\nAdjust the starting point of the waveform.");
    sync.setTooltip("Sync\nLock the LFO to host tempo.");
    range.setTooltip("Range\nAdjust the vertical range of the modulation.");
}

void WaveGenModUI::resized()
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    graph.setBounds(4, 0, static_cast<int>(w - 8.0f), static_cast<int>(0.6f * h));

    // Four full columns and a half one: at w = 450 a knob is 100 px wide. Below a width of 45 the
    // knobs keep their earlier bounds.
    const float kw = w / 4.5f;
    if (kw < 10.0f)
        return;

    const float top = static_cast<float>(graph.getBottom() + 4);
    const float rest = h - top;
    const auto place = [](QV_Slider& k, float x, float y, float width, float height) {
        k.setBounds(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
    };
    int column = 0;
    // The list's order is the order of the columns, left to right.
    for (auto* k : { &frequency, &amplitude, &skew, &phase })
        place(*k, kw * static_cast<float>(column++), top, kw, rest);
    // Sync and range are stacked in the half column behind a 2 px gap: at w = 450 they start at
    // 402 and are 48 wide, ending at the right edge.
    place(sync, 4.0f * kw + 2.0f, top, kw / 2.0f - 2.0f, rest / 2.0f);
    place(range, 4.0f * kw + 2.0f, top + rest / 2.0f, kw / 2.0f - 2.0f, rest / 2.0f);
}

void WaveGenModUI::installMakers()
{
    ViewMakers<ModSourceViews::Editor>::set<WaveGenMod>(
        [](WaveGenMod& source) -> juce::Component* { return new WaveGenModUI(&source); });
}
