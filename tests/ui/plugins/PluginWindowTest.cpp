/*
 * Covers the registry of open plugin windows and the scan of a VST3 bundle into the known list.
 * Windows are looked up by plugin instance and by kind, so one plugin can have its editor and its
 * parameter list open at once.
 */
#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "ui/plugins/PluginWindow.h"
#include "support/TemporaryMakerFolders.h"
#include "support/Vst3Host.h"

TEST(PluginWindow, AskingTwiceGivesOneWindowAndRemovalClosesIt)
{
    EffectsHost chain;
    auto* gain = new GainInstance(1.0f);
    chain.getEffect(0)->setPlugin(gain);

    auto* first = PluginWindow::getWindowFor(gain, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PluginWindow::getWindowFor(gain, false), first);
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 1);
    EXPECT_EQ(first->getName(), "Gain Instance");

    auto* list = PluginWindow::getWindowFor(gain, true); // the parameter list is a window of its own
    EXPECT_NE(list, first);
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 2);

    // Neither window is closed by hand: taking the plugin out of its slot must bring the count
    // from 2 to 0.
    chain.getEffect(0)->removePlugin();
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);
}

TEST(CustomPluginScanner, ScansTheOwnBundleInProcess)
{
    const TemporaryMakerFolders folders;
    juce::String error;
    ASSERT_NE(Vst3Host::description(error), nullptr) << error; // the module stays loaded for the run

    juce::SharedResourcePointer<KnownPlugins> known;
    auto* vst3 = known->getFormats().getFormat(0);
    ASSERT_NE(vst3, nullptr);
    EXPECT_EQ(known->getFormats().getNumFormats(), 1); // only the compiled-in VST3
    juce::OwnedArray<juce::PluginDescription> found;
    // The true skips a file that is already listed and up to date. The scan reports through found,
    // and the lookup below confirms that the same description also reached the list.
    known->getList().scanAndAddFile(Vst3Host::bundle().getFullPathName(), true, found, *vst3);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_NE(known->getList().getTypeForIdentifierString(found[0]->createIdentifierString()), nullptr);
}
