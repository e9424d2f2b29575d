/*
 * Polls two palette colours on a timer and draws three rows from fixed text. A hash of the colours
 * is kept between ticks, so an unchanged palette costs no repaint.
 */
#include "ui/turntable/TT_Info.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/FrameSignature.h"

TT_Info::TT_Info(Turntable* deck) : turntable(deck) { startTimer(100); }

TT_Info::~TT_Info() { stopTimer(); }

void TT_Info::timerCallback()
{
    // The block's text is fixed: only a change of its colours shows.
    const auto tick = FrameSignature()
                          .add(findColour(StyleSheet::backgroundColorId))
                          .add(findColour(StyleSheet::textColorId))
                          .getValue();
    if (tick == lastTick)
        return;
    lastTick = tick;
    repaint();
}

void TT_Info::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const int rowH = rowHeight(h);
    // A block under 9 pixels high draws nothing.
    if (rowH < 3)
        return;
    // A height of 60 gives rows of 19 and a top of 30 - 25.5 = 4.5, cut to 4; fills are 17 high,
    // which leaves gaps of 2.
    const int top = firstRowTop(h);
    g.setFont(juce::Font((float) (rowH - 4)));
    const juce::String texts[] { "-", "-", "- " + juce::StringArray { "0", "0", "0" }.joinIntoString(":") };
    for (int i = 0; i < 3; ++i)
    {
        const int y = top + i * rowH;
        g.setColour(findColour(StyleSheet::backgroundColorId));
        g.fillRect(0, y, w, rowH - 2);
        g.setColour(findColour(StyleSheet::textColorId));
        g.drawText(texts[i], i == 2 ? 0 : 2, y + 1, w / 2, rowH - 2, juce::Justification::centred, true);
    }
}
