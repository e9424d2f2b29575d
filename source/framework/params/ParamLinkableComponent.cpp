/*
 * Builds the pop-up menu for picking one of the linked object's parameters. An InternalPlugin
 * lists display names, with its groups under headers; other objects give a flat list of host
 * names. Item ids follow the parameter index even where unnamed parameters are skipped.
 */
#include "framework/params/ParamLinkableComponent.h"

#include "framework/plugin/InternalPlugin.h"

namespace
{
juce::Colour groupBaseColour()
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    return lf.isColourSpecified(ParamLinkableComponent::groupColourId)
               ? lf.findColour(ParamLinkableComponent::groupColourId)
               : juce::Colours::lightgrey;
}
} // namespace

juce::PopupMenu ParamLinkableComponent::getParamMenu(MidiParam* current) const
{
    juce::PopupMenu menu;
    if (paramObject == nullptr)
        return menu;

    // Hosted effects resolve to the plug-in object they host once effect slots exist.
    auto* plugin = dynamic_cast<InternalPlugin*>(paramObject);
    juce::String previousGroup;
    int hueCount = 0;

    for (int i = 0; i < paramObject->getNumParams(); ++i)
    {
        auto* p = paramObject->getMidiParam(i);
        const bool ticked = current != nullptr && p->getParam() == current->getParam();
        const int id = paramMenuBase + i;

        if (plugin == nullptr)
        {
            if (p->getHostName().isNotEmpty())
                menu.addItem(id, p->getHostName(), true, ticked);
            continue;
        }

        if (p->getDisplayName().isEmpty())
            continue;

        const auto group = plugin->getParameterGroup(i);
        if (group.isEmpty())
        {
            menu.addItem(id, p->getDisplayName(), true, ticked);
            continue;
        }

        if (group != previousGroup)
        {
            menu.addSectionHeader(group);
            ++hueCount;
        }
        // Ungrouped and unnamed parameters leave the loop before this line, so a group that
        // resumes after one of them gets no second header.
        previousGroup = group;

        // A grey base has no saturation, so turning its hue would show nothing until some is set.
        // The second section is turned by 0.2.
        const auto colour = groupBaseColour().withSaturation(0.5f).withRotatedHue(static_cast<float>(hueCount) / 10.0f);
        menu.addColouredItem(id, p->getDisplayName(), colour, true, ticked);
    }
    return menu;
}
