#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class Turntable;

// The deck's recent speed, oldest at the left, upwards forwards. The vertical scale spans at least -1.5 to
// 1.5 and widens to hold larger speeds. It reads the deck's fixed history ring, which the audio thread
// fills, and is repainted on the vertical blank. Message thread.
class TT_FreqGraph : public SyncRepaintComponent
{
public:
    static constexpr float minimumScale = 1.5f;

    explicit TT_FreqGraph(Turntable* deck);
    ~TT_FreqGraph() override;

    void paint(juce::Graphics& g) override;

    const juce::Path& getTrace() const noexcept { return trace; }

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    Turntable* const deck;
    juce::Path trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_FreqGraph)
};
