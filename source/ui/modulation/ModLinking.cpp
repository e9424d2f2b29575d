/*
 * Turns a click made in link mode into a modulation link that is added, reset or removed. A
 * listener asks findClickedControl for the control, claims the event with claimClick and then
 * calls linkModTo, which does the work on the source; sidePanelLinkStep runs that sequence for the
 * side panels. The modifier query and the click claim are single static objects shared by all
 * callers, so a claim made by one listener is seen by the next.
 */
#include "ui/modulation/ModLinking.h"

#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "ui/modulation/ModRow.h"
#include "ui/toolkit/QV_Slider.h"

namespace
{
ModLinking::ModifierQuery& modifierQuery()
{
    static ModLinking::ModifierQuery query;
    return query;
}

constexpr float linkDepth = 0.5f;

struct ClickClaim
{
    bool held = false;
    juce::Time time;
    juce::Component::SafePointer<juce::Component> component;
};

ClickClaim& clickClaim()
{
    static ClickClaim claim;
    return claim;
}
} // namespace

void ModLinking::setModifierQuery(ModifierQuery query) { modifierQuery() = std::move(query); }

int ModLinking::currentModifiers()
{
    if (auto& query = modifierQuery())
        return query();
    return juce::ModifierKeys::getCurrentModifiersRealtime().getRawFlags();
}

bool ModLinking::isModifierHeld() { return (currentModifiers() & modifierMask) != 0; }

bool ModLinking::claimClick(const juce::MouseEvent& e)
{
    auto& claim = clickClaim();
    // The time alone is not enough (two clicks can share a millisecond) and the mouse-up alone could be
    // missed, so a claim holds only for the same event until the next mouse-up.
    if (claim.held && claim.time == e.eventTime && claim.component.getComponent() == e.originalComponent)
        return false;
    claim.held = true;
    claim.time = e.eventTime;
    // The safe pointer turns null when the component is deleted, so an old claim cannot match a
    // later component that happens to reuse its address.
    claim.component = e.originalComponent;
    return true;
}

void ModLinking::releaseClick() { clickClaim().held = false; }

QV_Slider* ModLinking::findClickedControl(const juce::MouseEvent& e)
{
    auto* c = e.originalComponent;
    if (auto* slider = dynamic_cast<QV_Slider*>(c))
        return slider;
    return c != nullptr ? c->findParentComponentOfClass<QV_Slider>() : nullptr;
}

bool ModLinking::sidePanelLinkStep(MySharedData& shared, const juce::MouseEvent& e, const juce::Component& panel,
                                   const AutoMod* ownSource)
{
    AutoMod::Ptr focused(shared.getFocusedMod());
    if (! shared.linkMode || focused == nullptr)
        return false;
    if (auto* row = panel.findParentComponentOfClass<ModRow>();
        row != nullptr && row->indexOfSource(focused.get()) >= 0)
        return false;
    auto* control = findClickedControl(e);
    auto* param = control != nullptr ? control->getMidiParam() : nullptr;
    if (param == nullptr)
        return false;
    if (ownSource != nullptr && panel.isParentOf(control) && focused.get() == ownSource)
        return false;
    if (focused->getType() == AutoMod::AUDIO)
    {
        // Resolved first, as in linkModTo, so that the audio-rate flag is read from the same
        // parameter the link would go to.
        param->resolveMasterParam();
        auto* target = param->getMasterParameter() != nullptr ? param->getMasterParameter() : param;
        if (target->getParam() == nullptr || ! target->getParam()->audioRateFlag)
            return false;
    }
    // Claimed only after the refusals above, so a click this panel turns down is still free for
    // another listener.
    if (! claimClick(e))
        return false;

    linkModTo(param, focused);
    if (isModifierHeld())
        return false;
    shared.linkMode = false;
    shared.setFocusedMod(nullptr);
    return true;
}

int linkModTo(MidiParam* param, AutoMod::Ptr source)
{
    if (param == nullptr || source == nullptr)
        return -1;

    param->resolveMasterParam();
    auto* target = param->getMasterParameter() != nullptr ? param->getMasterParameter() : param;
    auto* valueObject = target->getParam();
    if (valueObject == nullptr)
        return -1;

    const int existing = source->findLinkTo(valueObject);
    if (existing < 0)
    {
        source->addLink(target, linkDepth);
        return source->getNumLinks() - 1;
    }

    // With an existing link at depth 0.3, a plain click sets 0.5 and returns its index, while a
    // modifier click falls through to removeLink and returns -1. At depth 0 both kinds of click
    // set 0.5.
    if (! ModLinking::isModifierHeld() || source->getLink(existing).depth == 0.0f)
    {
        // A link turned down to 0 still counts as a link, so bringing it back leaves the count alone.
        source->setLinkDepth(existing, linkDepth);
        return existing;
    }

    source->removeLink(existing);
    return -1;
}
