#pragma once

// A source editor as a strip container hosts it: 242 x 186 inside a panel of its own, in a real desktop
// window under Xvfb when a test needs one, so that presses and drags go through the window's peer as a
// user's do. The style sheet is the default look-and-feel and the toolkit's readiness rule is forced.
#include "framework/shared/MySharedData.h"
#include "modulation/sources/AutoMod.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// A table of where an editor's children must sit.
namespace ModEditorLayout
{
struct Placed
{
    const char* what;
    juce::Component* c;
    juce::Rectangle<int> bounds;
};

inline void expectPlaced(std::initializer_list<Placed> table)
{
    for (const auto& row : table)
        EXPECT_EQ(row.c->getBounds(), row.bounds) << row.what;
}
} // namespace ModEditorLayout

class ModEditorFixture : public ::testing::Test
{
protected:
    static constexpr int editorWidth = 242, editorHeight = 186;

    ModEditorFixture() { StyleSheet::installAsDefault(); }

    ~ModEditorFixture() override
    {
        if (host.isOnDesktop())
            host.removeFromDesktop();
        host.removeAllChildren();
        editor.reset();
        ProcessorFixture::pumpMessages(10);
    }

    // Hosts the source's editor at the strip's size; returns it as the type the test expects.
    template <typename Editor>
    Editor* open(AutoMod& source)
    {
        editor.reset(source.getEditor());
        host.setSize(editorWidth + 20, editorHeight + 20);
        host.addAndMakeVisible(*editor);
        editor->setBounds(10, 10, editorWidth, editorHeight);
        return dynamic_cast<Editor*>(editor.get());
    }

    // Puts the panel on the desktop; false (and the test skipped) without a display.
    bool showOnDesktop()
    {
        if (! PeerMouse::hasDisplay())
            return false;
        host.setTopLeftPosition(60, 60);
        host.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        host.setVisible(true);
        PeerMouse::pump(30);
        return true;
    }

    // The component and its children as the screen shows them, on the panel's background.
    static juce::Image snapshot(juce::Component& c)
    {
        juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true,
                          juce::SoftwareImageType());
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        c.paintEntireComponent(g, false);
        return image;
    }

    // A panel that fills itself, so that editors draw over an opaque background.
    struct Host : ColorShiftingComponent
    {
        void paint(juce::Graphics& g) override
        {
            refreshColors();
            g.fillAll(findColour(StyleSheet::panelColorId));
        }
    };

    juce::SharedResourcePointer<MySharedData> shared;
    RefreshReadiness::ScopedForce ready;
    Host host;
    std::unique_ptr<juce::Component> editor;
};
