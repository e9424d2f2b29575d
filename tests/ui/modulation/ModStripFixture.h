#pragma once

// Strips in real desktop windows under Xvfb, on the plug-in's own processor as the entry point creates it.
// Mouse events go through the window's peer, so the desktop's global mouse listeners run as they do for a
// user; the toolkit's readiness rule is forced, since the first vertical blank may not have come yet.
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "ui/modulation/ModRow.h"
#include "ui/modulation/ModRowModContainer.h"
#include "ui/modulation/ModRowSidePanel.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

class ModStripFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        shared->setFocusedMod(nullptr, false);
        processor.reset(createPluginFilter());
        plugin = dynamic_cast<InternalPlugin*>(processor.get());
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override
    {
        rows.clear();
        ProcessorFixture::pumpMessages(20);
        shared->setFocusedMod(nullptr, false);
    }

    // A strip on the desktop, its first rebuild and slides done.
    ModRow& openStrip(InternalPlugin* owner, juce::Point<int> topLeft = { 40, 40 })
    {
        rows.push_back(std::make_unique<ModRow>(owner));
        auto& row = *rows.back();
        row.setTopLeftPosition(topLeft);
        row.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        row.setVisible(true);
        settle();
        return row;
    }
    ModRow& openStrip() { return openStrip(plugin); }

    // Delivers posted calls, change messages and timers, long enough for a 333 ms slide to end.
    // The strip's containers glide to their places on the desktop's animator: at least the given time, and
    // then until no animation runs (a busy machine can stall the message thread past an animation's end).
    static void settle(int milliseconds = 450)
    {
        ProcessorFixture::pumpMessages(milliseconds);
        for (int wait = 0; wait < 200 && juce::Desktop::getInstance().getAnimator().isAnimating(); ++wait)
            ProcessorFixture::pumpMessages(10);
    }

    static void send(juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods)
    {
        auto* peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto position = peer->getComponent().getLocalPoint(&c, local).toFloat();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    static void moveTo(juce::Component& c, juce::Point<int> local) { send(c, local, {}); }
    static void moveTo(juce::Component& c) { moveTo(c, c.getLocalBounds().getCentre()); }
    static void click(juce::Component& c, juce::Point<int> local)
    {
        moveTo(c, local);
        send(c, local, juce::ModifierKeys::leftButtonModifier);
        send(c, local, {});
    }
    static void click(juce::Component& c) { click(c, c.getLocalBounds().getCentre()); }

    // Counts the shared data's change messages.
    struct BroadcastCount : juce::ChangeListener
    {
        explicit BroadcastCount(juce::ChangeBroadcaster& b) : broadcaster(b) { broadcaster.addChangeListener(this); }
        ~BroadcastCount() override { broadcaster.removeChangeListener(this); }
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    std::unique_ptr<juce::AudioProcessor> processor;
    InternalPlugin* plugin = nullptr;
    std::vector<std::unique_ptr<ModRow>> rows;
};
