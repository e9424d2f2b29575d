#pragma once

#include "support/EffectHarness.h"

#include "framework/plugin/InternalPlugin.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// One built-in effect and its own panel, as a slot's window shows them: the effect is made by the factory
// from its type number, prepared through an EffectHarness with the transport playing, and (once started)
// runs block after block on a second thread as the audio thread would, every block checked by the harness
// for allocations and bad samples. The panel sits in a desktop window when there is a display, and is
// otherwise forced ready. The mouse reaches it as a user's would: through the window's peer, or, headless,
// straight to the component under the pointer, which then keeps the press until the release. On the
// desktop a slider's release after a drag puts the shared server's real pointer back where the drag began,
// so a test that drags there runs alone (VANTOREL_X_SERVER_TESTS in tests/CMakeLists.txt).
// Message thread, except for the effect's blocks.
class EditorBench
{
public:
    enum class Window
    {
        desktopWhenPossible, // a desktop window under a display, forced ready without one
        forcedReady          // never on the desktop
    };

    struct Options
    {
        double sampleRate = 48000.0;
        int blockSize = 256;
        Window window = Window::desktopWhenPossible;
    };

    explicit EditorBench(int type) : EditorBench(type, Options()) {}
    EditorBench(int type, const Options& options);
    ~EditorBench();

    InternalPlugin& getEffect() noexcept { return *effect; }
    juce::Component& getPanel() noexcept { return *panel; }
    EffectHarness& getHarness() noexcept { return harness; } // not while the second thread runs
    template <typename T>
    T* effectAs() noexcept
    {
        return dynamic_cast<T*>(effect.get());
    }
    template <typename T>
    T* panelAs() noexcept
    {
        return dynamic_cast<T*>(panel.get());
    }
    bool isOnDesktop() const noexcept { return panel->isOnDesktop(); }

    // The second thread: blocks of the prepared size, each filled by fill (white noise at half scale
    // without one), until stopAudio or the bench ends. Starting again first stops the running thread.
    void startAudio(EffectHarness::Fill fill = {});
    void stopAudio();
    int getBlocksRun() const noexcept { return blocks.load(); }
    // Runs the message loop (on the desktop) or sleeps until the second thread has run this many blocks;
    // false after timeoutMs.
    bool waitForBlocks(int count, int timeoutMs = 10000);

    // Points are in the panel's coordinates.
    void press(juce::Point<int> at);
    void dragTo(juce::Point<int> at);
    void release(juce::Point<int> at);
    void click(juce::Point<int> at);
    void doubleClick(juce::Point<int> at);
    // A press, moves in steps to the end, and the release.
    void drag(juce::Point<int> from, juce::Point<int> to, int steps = 8);

    // With the second thread running: paints the panel and clicks across it, at least `rounds` times and until
    // 40 blocks have run, below a top strip of topMargin px (where a selector's menu would open), calling
    // eachRound with the round's index after each click.
    void paintAndClickAcross(int topMargin = 0, const std::function<void(int)>& eachRound = {}, int rounds = 60);

    // Lets the timers, repaints and posted messages of the message thread run.
    void pump(int ms);
    // The whole panel painted into a software image of its size, over the background.
    juce::Image snapshot(juce::Colour background = juce::Colours::transparentBlack);
    // The snapshot as "<name>.png" in the review images; the file, or a default File on failure.
    juce::File writePng(const juce::String& name);

private:
    void sendHeadless(juce::Point<int> at, bool down, bool dragging);

    std::unique_ptr<InternalPlugin> effect;
    EffectHarness harness;
    std::optional<RefreshReadiness::ScopedForce> forced;
    std::unique_ptr<juce::Component> panel;
    juce::Component::SafePointer<juce::Component> pressed;
    juce::Point<float> pressedAt;
    juce::int64 headlessTime = 0;

    std::thread audio;
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
};
