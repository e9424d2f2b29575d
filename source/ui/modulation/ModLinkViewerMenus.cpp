/*
 * Builds the two add menus and carries out the choice made in them. A show method stops the idle
 * timer, has the menu built and shows it asynchronously; the matching result method later turns
 * the item id back into a source or parameter, links it and refreshes the rows. The list filled
 * during the build must therefore stay unchanged until the result arrives.
 */
#include "framework/plugin/InternalPlugin.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/ModLinking.h"

namespace
{
bool takesAudioRate(const ParameterValueObject* v) { return v != nullptr && v->audioRateFlag; }
} // namespace

//==== Sources for a parameter ========================================================================
juce::PopupMenu ModLinkViewer::buildAddModMenu()
{
    juce::PopupMenu menu;
    menuSources.clear();
    auto* target = getTarget();
    if (plugin == nullptr || target == nullptr)
        return menu;
    const auto* v = target->getParam();

    // The id is the list's size after adding, so ids start at 1 and 0 remains JUCE's value for a
    // dismissed menu. Sources that are skipped use up no id. With general set, audio sources are
    // offered only to parameters that accept audio rate; existing links show a tick.
    const auto list = [&](AutoMod::Ptr s, const juce::String& fallback, bool general) {
        if (s == nullptr || s->getType() == AutoMod::NONE)
            return;
        if (general && s->getType() == AutoMod::AUDIO && ! takesAudioRate(v))
            return;
        menuSources.add(s);
        const auto name = s->getName();
        menu.addItem(menuSources.size(), name.isNotEmpty() ? name : fallback, true, s->findLinkTo(v) >= 0);
    };
    for (int i = 0;; ++i)
    {
        AutoMod::Ptr s;
        {
            const juce::ScopedLock sl(plugin->getModSourceLock());
            if (i >= plugin->getNumModSources())
                break;
            s = plugin->getModSource(i);
        }
        list(s, "Mod " + juce::String(i + 1), true);
    }
    for (int i = 0; i < plugin->getNumMetaMods(); ++i)
        list(plugin->getMetaMod(i), "Meta " + juce::String(i + 1), false);
    for (int i = 0; i < plugin->getNumMidiMods(); ++i)
        list(plugin->getMidiMod(i), "Midi " + juce::String(i + 1), false);
    return menu;
}

void ModLinkViewer::addModMenuResult(int id)
{
    // Fetched again because the parameter may have been deleted while the menu was open.
    auto* target = getTarget();
    if (id < 1 || id > menuSources.size() || target == nullptr)
        return;
    linkModTo(target, menuSources[id - 1]);
    refreshUI();
}

void ModLinkViewer::showAddModMenu()
{
    if (plugin == nullptr || param.get() == nullptr)
        return;
    // The pointer may leave the window for the menu, which would otherwise count as idle time. The
    // next mouseEnter starts the timer again.
    stopTimer();
    auto menu = buildAddModMenu();
    if (menu.getNumItems() == 0)
        return;
    // The viewer can close while the menu is up, so the handler must not hold a plain pointer to
    // it.
    juce::WeakReference<ModLinkViewer> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options(), [weak](int id) {
        if (auto* viewer = weak.get())
            viewer->addModMenuResult(id);
    });
}

//==== Parameters for a source ========================================================================
juce::PopupMenu ModLinkViewer::buildAddParamMenu()
{
    juce::PopupMenu menu;
    menuParams.clear();
    if (plugin == nullptr || source == nullptr)
        return menu;
    auto* owner = plugin->getMasterPlugin() != nullptr ? plugin->getMasterPlugin() : plugin;
    const auto& params = owner->getParamArray();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        if (p == nullptr)
            continue;
        if (source->getType() == AutoMod::AUDIO && ! takesAudioRate(p->getParam()))
            continue;
        // Ids follow this list, not the parameter array: if parameter 0 is null, parameter 1 gets
        // id 1. The fallback name still uses the array index.
        menuParams.add(p);
        const auto name = p->getName(256);
        menu.addItem(menuParams.size(), name.isNotEmpty() ? name : "Param " + juce::String(i), true,
                     source->findLinkTo(p->getParam()) >= 0);
    }
    return menu;
}

void ModLinkViewer::addParamMenuResult(int id)
{
    if (id < 1 || id > menuParams.size() || source == nullptr)
        return;
    auto* p = menuParams[id - 1].get();
    if (p == nullptr)
        return;
    // Links go to the master parameter where there is one, the same rule getTarget applies in the
    // other form.
    linkModTo(p->getMasterParameter() != nullptr ? p->getMasterParameter() : p, source);
    refreshUI();
}

void ModLinkViewer::showAddParamMenu()
{
    if (plugin == nullptr || source == nullptr)
        return;
    stopTimer();
    auto menu = buildAddParamMenu();
    if (menu.getNumItems() == 0)
        return;
    juce::WeakReference<ModLinkViewer> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options(), [weak](int id) {
        if (auto* viewer = weak.get())
            viewer->addParamMenuResult(id);
    });
}
