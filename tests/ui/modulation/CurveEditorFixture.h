#pragma once

// A curve editor of 200 x 100 on a curve source's curve, and mouse events for it: through the peer of a real
// desktop window under Xvfb (gestures, with time stamps close enough for double clicks and still clicks), or
// made up and handed to the editor's handlers (keys, paints and threads, which need no window).
#include "modulation/sources/CurveMod.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "ui/modulation/CurveEditor.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

class CurveEditorFixture : public ::testing::Test
{
protected:
    static constexpr int width = 200, height = 100;

    CurveEditorFixture()
    {
        StyleSheet::installAsDefault();
        editor.setBounds(10, 10, width, height);
        // Presses here take no keyboard focus from the X server's other windows (other test processes
        // share the display); the keys are tested through the editor's key listener directly.
        editor.setMouseClickGrabsKeyboardFocus(false);
        window.setSize(width + 20, height + 20);
        window.addAndMakeVisible(editor);
    }

    ~CurveEditorFixture() override
    {
        juce::ModifierKeys::currentModifiers = {};
        if (window.isOnDesktop())
            window.removeFromDesktop();
        ProcessorFixture::pumpMessages(10);
    }

    // The window on the desktop; false without a display.
    bool show()
    {
        if (! PeerMouse::hasDisplay())
            return false;
        window.setTopLeftPosition(80, 80);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        PeerMouse::pump(30);
        return true;
    }

    // Replaces the curve's nodes with (x, y) pairs (straight bends, type 1) and refreshes it.
    void setNodes(std::initializer_list<std::pair<float, float>> points)
    {
        {
            const juce::ScopedLock sl(curve().getLock());
            curve().getNodes().clear();
            for (const auto& [x, y] : points)
                curve().getNodes().add(new Curve::ControlNode(x, y));
        }
        curve().refreshCurve(0.0f, 1.0f);
    }

    Curve& curve() { return source->getCurve(); }
    // The list positions of the selected nodes, in selection order.
    std::vector<int> selected()
    {
        const auto a = editor.getSelectedIndexes();
        return { a.begin(), a.end() };
    }
    Curve::ControlNode node(int i) { return curve().getNode(i); }

    //==== Peer events ================================================================================
    // Each gesture starts well after the last one, so that no two gestures make a double click; the events
    // of one gesture are 20 ms apart, so that a still click is not a long press.
    void send(juce::Point<int> at, juce::ModifierKeys mods)
    {
        auto* peer = editor.getPeer();
        ASSERT_NE(peer, nullptr);
        time += 20;
        // Events take their keyboard modifiers from the process's current ones, as a key press would set them.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        peer->handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, peer->getComponent().getLocalPoint(&editor, at.toFloat()),
            mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }
    void newGesture() { time += 2000; }

    static juce::ModifierKeys buttonDown(bool shift = false)
    {
        return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                  | (shift ? juce::ModifierKeys::shiftModifier : 0));
    }
    static juce::ModifierKeys buttonUp(bool shift = false)
    {
        return juce::ModifierKeys(shift ? juce::ModifierKeys::shiftModifier : 0);
    }

    void press(juce::Point<int> at, bool shift = false)
    {
        newGesture();
        send(at, buttonUp(shift));
        send(at, buttonDown(shift));
    }
    void dragTo(juce::Point<int> at) { send(at, buttonDown()); }
    void release(juce::Point<int> at, bool shift = false) { send(at, buttonUp(shift)); }
    void click(juce::Point<int> at, bool shift = false)
    {
        press(at, shift);
        release(at, shift);
    }
    void doubleClick(juce::Point<int> at)
    {
        click(at);
        send(at, buttonDown());
        send(at, buttonUp());
    }
    void drag(juce::Point<int> from, juce::Point<int> to)
    {
        press(from);
        dragTo(from + (to - from) / 2);
        dragTo(to);
        release(to);
    }

    //==== Made-up events ==============================================================================
    juce::MouseEvent event(juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods = buttonDown(),
                           bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 at,
                 mods,
                 1.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &editor,
                 &editor,
                 now,
                 down,
                 now,
                 1,
                 dragged };
    }
    void madeUpPress(juce::Point<float> at)
    {
        editor.mouseDown(event(at, at));
        editor.mouseUp(event(at, at, buttonUp()));
    }
    void madeUpDrag(juce::Point<float> from, juce::Point<float> to)
    {
        editor.mouseDown(event(from, from));
        editor.mouseDrag(event(to, from, buttonDown(), true));
        editor.mouseUp(event(to, from, buttonUp(), true));
    }
    bool key(int code, juce::ModifierKeys mods = {})
    {
        return editor.keyPressed(juce::KeyPress(code, mods, 0), &editor);
    }

    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    juce::ReferenceCountedObjectPtr<CurveMod> source { new CurveMod() };
    CurveEditor editor { &source->getCurve() };
    juce::Component window;
    juce::int64 time = juce::Time::currentTimeMillis();
};
