// The views install the style sheet through the shared data's hook (the test main sets it, as the
// stand-alone program and the plug-in entry point do): the first plug-in object of a process leaves the
// real sheet as the default look-and-feel.
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST(StyleSheetInstall, TheMainProcessorLeavesTheSheetAsDefaultLookAndFeelBuiltFromTheDefaultBase)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());

    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findColour(StyleSheet::baseColorId), StyleSheet::defaultBaseColour());
}
