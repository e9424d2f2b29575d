#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One device with four inputs and two outputs at 44100 Hz and 512 samples, which needs no hardware.
class TestDevice : public juce::AudioIODevice
{
public:
    TestDevice() : juce::AudioIODevice("Test Device", "Test") {}

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2", "In 3", "In 4" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override { playing = callback != nullptr; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false, playing = false;
};

class TestDeviceType : public juce::AudioIODeviceType
{
public:
    TestDeviceType() : juce::AudioIODeviceType("Test") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return { "Test Device" }; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return new TestDevice(); }
};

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
    manager.addAudioDeviceType(std::make_unique<TestDeviceType>());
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
    EXPECT_GT(components, 3);
    EXPECT_GT(labels, 0);
    std::cout << components << " components, " << sliders << " sliders and " << labels << " labels two levels down\n";

    // The panel shows the device and its inputs.
    juce::Image image(juce::Image::ARGB, 400, 500, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::panelColorId));
        layout.paintEntireComponent(g, false);
    }
    ReviewImages::write(image, "audio-settings");
    manager.closeAudioDevice();
}
