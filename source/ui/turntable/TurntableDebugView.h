#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

#include <array>

class Turntable;

// A diagnostic window over a deck's timecode reader: three scrolling traces, oldest at the left, from the
// reader's debug queues (speed, level and gate per decoded event). The traces stand still while the mouse
// rests on the view; on leaving, what waited in the queues is read at once. A view without a deck draws
// its frame only. Message thread; the queues are filled by the audio thread.
class TurntableDebugView : public SyncRepaintComponent, public juce::Button::Listener
{
public:
    // Gives the engine the makers of the VantorelProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int numTraces = 3;
    static constexpr int traceCapacity = 1504;
    static constexpr juce::uint32 traceBaseColour = 0xff4fc3f7;
    static constexpr juce::uint32 markerLineColour = 0xffffffff;

    explicit TurntableDebugView(Turntable* deck);
    ~TurntableDebugView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button*) override {}
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    int getWritePosition() const noexcept { return writePosition; }
    const juce::Array<float>& getTrace(int index) const
    {
        return traces[(size_t) juce::jlimit(0, numTraces - 1, index)];
    }
    bool isFrozen() const noexcept { return frozen; }
    Turntable* getDeck() const noexcept { return deck; }

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    void readQueues();
    void paintFrame(juce::Graphics& g);
    void paintTraces(juce::Graphics& g);
    void paintEdgeShading(juce::Graphics& g);

    std::array<juce::Array<float>, numTraces> traces;
    juce::int32 writePosition = 0;
    Turntable* const deck;
    bool frozen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TurntableDebugView)
};
