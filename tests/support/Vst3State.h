#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Reading and editing the product's state as JUCE's VST3 host holds it.
namespace Vst3State
{
// JUCE's VST3 host keeps the plug-in's bytes (its component state) as base64 inside XML.
inline juce::MemoryBlock componentOf(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize())))
        if (auto* child = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}

inline juce::MemoryBlock hostStateWith(const juce::MemoryBlock& component)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    return hostState;
}

// The wrapper's own section after the plug-in's bytes: 8 zero bytes, no tree, its size and "JUCEPrivateData".
constexpr size_t wrapperSectionSize = 8 + 8 + 15;

inline juce::ValueTree findNode(const juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.hasType(type))
        return tree;
    for (const auto& child : tree)
        if (auto found = findNode(child, type); found.isValid())
            return found;
    return {};
}

// Whether a node of tree, or the tree itself, names the plug-in identifier as a slot's "pluginName".
inline bool namesPlugin(const juce::ValueTree& tree, const juce::String& identifier)
{
    if (tree["pluginName"].toString() == identifier)
        return true;
    for (const auto& child : tree)
        if (namesPlugin(child, identifier))
            return true;
    return false;
}

// The component state of the bundle's own saved state.
inline juce::MemoryBlock componentOf(juce::AudioPluginInstance& bundle)
{
    juce::MemoryBlock hostState;
    bundle.getStateInformation(hostState);
    return componentOf(hostState);
}

// Whether the bundle's own saved state names the effect.
inline bool savedStateNames(juce::AudioPluginInstance& bundle, const juce::String& identifier)
{
    const auto component = componentOf(bundle);
    if (component.getSize() <= wrapperSectionSize)
        return false;
    return namesPlugin(juce::ValueTree::readFromData(component.getData(), component.getSize() - wrapperSectionSize),
                       identifier);
}

// The plug-in tree of the bundle's own saved state.
inline juce::ValueTree treeOf(juce::AudioPluginInstance& instance)
{
    const auto component = componentOf(instance);
    if (component.getSize() <= wrapperSectionSize)
        return {};
    return juce::ValueTree::readFromData(component.getData(), component.getSize() - wrapperSectionSize);
}

// The bundle's own saved state with its plug-in tree changed by edit; the wrapper's section is kept.
inline juce::MemoryBlock edited(juce::AudioPluginInstance& instance, const std::function<void(juce::ValueTree&)>& edit)
{
    const auto component = componentOf(instance);
    EXPECT_GT(component.getSize(), wrapperSectionSize);
    if (component.getSize() <= wrapperSectionSize)
        return {};
    const auto pluginSize = component.getSize() - wrapperSectionSize;
    auto root = juce::ValueTree::readFromData(component.getData(), pluginSize);
    edit(root);

    juce::MemoryOutputStream out;
    root.writeToStream(out);
    out.write(static_cast<const char*>(component.getData()) + pluginSize, wrapperSectionSize);
    return hostStateWith(out.getMemoryBlock());
}

// The host state of instance with sampler 0's clip path replaced.
inline juce::MemoryBlock withPlayerPath(juce::AudioPluginInstance& instance, const juce::String& path)
{
    return edited(instance, [&path](juce::ValueTree& root) {
        auto node = findNode(findNode(root, "Sampler0"), "samplePlayer");
        EXPECT_TRUE(node.isValid());
        node.setProperty("path", path, nullptr);
    });
}
// The first value of the property in tree or below it; void when none has it.
inline juce::var findProperty(const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (tree.hasProperty(name))
        return tree[name];
    for (const auto& child : tree)
        if (auto v = findProperty(child, name); ! v.isVoid())
            return v;
    return {};
}

// A processor made in this process, as a host state for the bundle: its own bytes with the VST3 wrapper's
// section of a fresh bundle instance after them.
inline juce::MemoryBlock asHostState(juce::AudioProcessor& processor, juce::AudioPluginInstance& bundle)
{
    juce::MemoryBlock own;
    processor.getStateInformation(own);
    const auto fresh = componentOf(bundle);
    juce::MemoryOutputStream out;
    out.write(own.getData(), own.getSize());
    out.write(static_cast<const char*>(fresh.getData()) + fresh.getSize() - wrapperSectionSize, wrapperSectionSize);
    return hostStateWith(out.getMemoryBlock());
}
} // namespace Vst3State
