#include "support/EditorBench.h"

#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// A bench of a number the factory does not know is a mistake in the test itself.
InternalPlugin& madeByTheFactory(const std::unique_ptr<InternalPlugin>& effect, int type)
{
    if (effect == nullptr)
    {
        std::fprintf(stderr, "EditorBench: no built-in effect of type %d\n", type);
        std::abort();
    }
    return *effect;
}
} // namespace

EditorBench::EditorBench(int type, const Options& options)
    : effect(InternalPlugin::CreatePluginInstance(type)), harness(madeByTheFactory(effect, type))
{
    harness.getPlayHead().playing = true;
    harness.prepare(options.sampleRate, options.blockSize);

    const bool desktop = options.window == Window::desktopWhenPossible && PeerMouse::hasDisplay();
    if (! desktop)
        forced.emplace();
    panel.reset(effect->createNativeUI());
    if (panel == nullptr)
    {
        ADD_FAILURE() << effect->getName() << " has no panel";
        panel = std::make_unique<juce::Component>();
    }
    if (panel->getWidth() <= 0 || panel->getHeight() <= 0)
        panel->setSize(400, 300);
    // Shown as a window shows it, headless too: an invisible panel finds no component under any point.
    panel->setVisible(true);
    if (desktop)
    {
        // In the screen's lower right corner, away from the other tests' windows: a window mapped or moved
        // under the shared pointer sends crossing events to the window that was under it.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        panel->setTopLeftPosition(juce::jmax(0, screen.getRight() - panel->getWidth() - 20),
                                  juce::jmax(0, screen.getBottom() - panel->getHeight() - 20));
        panel->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        // The window is mapped and has had its first paint and vertical blank before any test acts on it.
        pump(100);
    }
}

EditorBench::~EditorBench()
{
    stopAudio();
    panel.reset();
}

void EditorBench::startAudio(EffectHarness::Fill fill)
{
    stopAudio();
    stopRequested = false;
    audio = std::thread([this, fill = std::move(fill)] {
        juce::Random random(9);
        auto& buffer = harness.getBuffer();
        const int size = harness.getBlockSize();
        while (! stopRequested.load())
        {
            buffer.setSize(2, size, false, false, true);
            if (fill)
                fill(buffer, blocks.load());
            else
                Signals::whiteNoise(buffer, random, 0.5f);
            harness.processBlock(size);
            ++blocks;
            // A host's audio thread waits for its next period; back to back, fifteen benches at once would
            // keep a core each busy and starve the message threads they are meant to meet.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void EditorBench::stopAudio()
{
    stopRequested = true;
    if (audio.joinable())
        audio.join();
}

bool EditorBench::waitForBlocks(int count, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (blocks.load() < count)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump(5);
    }
    return true;
}

void EditorBench::sendHeadless(juce::Point<int> at, bool down, bool dragging)
{
    const auto inPanel = at.toFloat();
    if (down)
    {
        pressed = panel->getComponentAt(at);
        if (pressed == nullptr)
            pressed = panel.get();
        pressedAt = pressed->getLocalPoint(panel.get(), inPanel);
        pressed->mouseDown(ToolkitEvents::at(*pressed, pressedAt));
        return;
    }
    auto* target = pressed.getComponent();
    if (target == nullptr)
        return;
    const auto local = target->getLocalPoint(panel.get(), inPanel);
    if (dragging)
        target->mouseDrag(ToolkitEvents::at(*target, local, juce::ModifierKeys::leftButtonModifier, pressedAt));
    else
    {
        target->mouseUp(ToolkitEvents::at(*target, local, juce::ModifierKeys::leftButtonModifier, pressedAt));
        pressed = nullptr;
    }
}

void EditorBench::press(juce::Point<int> at)
{
    if (isOnDesktop())
        PeerMouse::press(*panel, at);
    else
        sendHeadless(at, true, false);
}

void EditorBench::dragTo(juce::Point<int> at)
{
    if (isOnDesktop())
        PeerMouse::dragTo(*panel, at);
    else
        sendHeadless(at, false, true);
}

void EditorBench::release(juce::Point<int> at)
{
    if (isOnDesktop())
        PeerMouse::release(*panel, at);
    else
        sendHeadless(at, false, false);
}

void EditorBench::click(juce::Point<int> at)
{
    press(at);
    release(at);
}

void EditorBench::paintAndClickAcross(int topMargin, const std::function<void(int)>& eachRound, int rounds)
{
    const int rows = juce::jmax(1, panel->getHeight() - topMargin);
    for (int i = 0; i < rounds || getBlocksRun() < 40; ++i)
    {
        snapshot();
        click({ (i * 37) % juce::jmax(1, panel->getWidth()), topMargin + (i * 23) % rows });
        if (eachRound)
            eachRound(i);
    }
}

void EditorBench::doubleClick(juce::Point<int> at)
{
    if (isOnDesktop())
    {
        PeerMouse::doubleClick(*panel, at);
        return;
    }
    click(at);
    sendHeadless(at, true, false);
    if (auto* target = pressed.getComponent())
        target->mouseDoubleClick(ToolkitEvents::at(*target, pressedAt));
    release(at);
}

void EditorBench::drag(juce::Point<int> from, juce::Point<int> to, int steps)
{
    press(from);
    for (int i = 1; i <= steps; ++i)
        dragTo(from + (to - from) * i / steps);
    release(to);
}

void EditorBench::pump(int ms) { PeerMouse::pump(ms); }

juce::Image EditorBench::snapshot(juce::Colour background)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, panel->getWidth()), juce::jmax(1, panel->getHeight()), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);
    panel->paintEntireComponent(g, false);
    return image;
}

juce::File EditorBench::writePng(const juce::String& name) { return ReviewImages::write(snapshot(), name); }
