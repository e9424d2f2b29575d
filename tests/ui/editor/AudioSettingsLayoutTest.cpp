/*
 * Gives the shared device manager a test device, builds the settings panel on it and walks the
 * selector's children and grandchildren to check the colours they ended up with. The device has to
 * be open before the panel is built, so that the selector has rows to show. The finished panel is
 * also painted into a review image, and the device is closed at the end.
 */
#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "support/TestAudioDevice.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Calls f on each child and then on that child's own children; top itself and anything deeper are
// left out.
void forEachTwoLevelsDown(juce::Component& top, const std::function<void(juce::Component&)>& f)
{
    for (auto* child : top.getChildren())
    {
        f(*child);
        for (auto* grandChild : child->getChildren())
            f(*grandChild);
    }
}
} // namespace

TEST(AudioSettingsLayout, TheSelectorOnTheSharedManagerIsRecolouredTwoLevelsDown)
{
    StyleSheet::installAsDefault();
    const juce::SharedResourcePointer<MySharedData> shared;
    auto& manager = shared->getDeviceManager();
    manager.addAudioDeviceType(std::make_unique<TestAudioDeviceType>());
    manager.setCurrentAudioDeviceType("Test", true);
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);

    AudioSettingsLayout layout(&manager);
    EXPECT_EQ(layout.getBounds(), juce::Rectangle<int>(0, 0, 400, 500));
    EXPECT_FALSE(layout.isOpaque());
    auto& selector = layout.getSelector();
    // Placed at (10, 10, 380, 480); JUCE's selector then takes the height its rows need.
    EXPECT_EQ(selector.getBounds().withHeight(480), juce::Rectangle<int>(10, 10, 380, 480));
    EXPECT_LE(selector.getHeight(), 480);
    EXPECT_TRUE(selector.isVisible());

    int components = 0, sliders = 0, labels = 0;
    forEachTwoLevelsDown(selector, [&](juce::Component& c) {
        ++components;
        // A combo box makes its text label anew on each look-and-feel change, after the recolouring.
        if (dynamic_cast<juce::ComboBox*>(c.getParentComponent()) == nullptr)
        {
            EXPECT_EQ(c.findColour(juce::Slider::thumbColourId), juce::Colours::green) << c.getName();
        }
        if (dynamic_cast<juce::Slider*>(&c) != nullptr)
        {
            ++sliders;
            EXPECT_EQ(c.findColour(juce::Slider::thumbColourId), juce::Colours::green);
        }
        if (dynamic_cast<juce::Label*>(&c) != nullptr)
        {
            ++labels;
            EXPECT_TRUE(c.findColour(juce::Label::backgroundColourId).isTransparent());
        }
    });
    // Without these minimums an empty selector would pass, since the checks in the walk would not
    // run.
    EXPECT_GT(components, 3);
    EXPECT_GT(labels, 0);
    std::cout << components << " components, " << sliders << " sliders and " << labels << " labels two levels down\n";

    // The panel shows the device and its inputs.
    juce::Image image(juce::Image::ARGB, 400, 500, true);
    {
        juce::Graphics g(image);
        // The layout is not opaque, so the panel colour is laid down first.
        g.fillAll(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::panelColorId));
        layout.paintEntireComponent(g, false);
    }
    ReviewImages::write(image, "audio-settings");
    // The manager belongs to the shared data and not to the layout, which is still alive here.
    manager.closeAudioDevice();
}
