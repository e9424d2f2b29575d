// Sources picked in the modulation strip of the in-process processor reach its host state, and that state
// survives a load into the built VST3 bundle and a save from it.
#include "support/ProcessorFixture.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "ui/modulation/BlankModUI.h"
#include "ui/modulation/ModStripFixture.h"

namespace
{
juce::ValueTree modListNode(const juce::ValueTree& tree)
{
    if (tree.hasProperty("numOfMods"))
        return tree;
    for (const auto& child : tree)
        if (auto found = modListNode(child); found.isValid())
            return found;
    return {};
}

// The kinds of the general source records, in order.
juce::Array<int> kindsIn(const juce::ValueTree& root)
{
    juce::Array<int> kinds;
    const auto node = modListNode(root);
    const int count = node["numOfMods"];
    for (int i = 0; i < count; ++i)
        kinds.add(node.getChildWithName("mod" + juce::String(i))[AutoMod::modTypeId]);
    return kinds;
}

juce::ValueTree treeOf(const juce::MemoryBlock& pluginBytes, size_t trailing = 0)
{
    return juce::ValueTree::readFromData(pluginBytes.getData(), pluginBytes.getSize() - trailing);
}
} // namespace

using ModStripHostState = ModStripFixture;

TEST_F(ModStripHostState, PickedSourcesAreInTheStateAndSurviveTheBundle)
{
    auto& row = openStrip();
    // Wide enough for both containers beside the meta panel, so that every press lands in view.
    row.setSize(800, 210);
    settle();
    click(*dynamic_cast<BlankModUI*>(row.getContainer(0)->getEditor())->getSelector(1)); // "lfo"
    settle(150);
    click(row.getAddButton());
    settle();
    ASSERT_EQ(row.getNumContainers(), 2);
    auto* blank = dynamic_cast<BlankModUI*>(row.getContainer(1)->getEditor());
    ASSERT_NE(blank, nullptr);
    click(*blank->getSelector(4)); // "Seq"
    settle(150);

    juce::MemoryBlock bytes;
    processor->getStateInformation(bytes);
    const juce::Array<int> expected { AutoMod::LFO, AutoMod::STEP_SEQUENCER };
    ASSERT_EQ(kindsIn(treeOf(bytes)), expected);

    juce::String error;
    auto instance = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    const auto hostState = Vst3State::hostStateWith(bytes);
    instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    ProcessorFixture fixture(*instance);
    ASSERT_TRUE(fixture.prepare(44100.0, 512));

    juce::Array<int> saved;
    for (int wait = 0; wait < 300 && saved != expected; ++wait)
    {
        ProcessorFixture::pumpMessages(10);
        fixture.processBlocks(2);
        juce::MemoryBlock out;
        instance->getStateInformation(out);
        saved = kindsIn(treeOf(Vst3State::componentOf(out), Vst3State::wrapperSectionSize));
    }
    EXPECT_EQ(saved, expected);
}
