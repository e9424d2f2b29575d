/*
 * Shows a plug-in's current preset or program and lets the user pick another from a popup menu.
 * Change notices from the slot and the plug-in lead to refreshUI, which first moves the listeners
 * to the current instance and then rebuilds text and menu, by pack for an InternalPlugin and by
 * program number otherwise. A click refreshes once more before the menu opens, and its result goes
 * back to the plug-in through myPopupCallback. Item ids are list indices plus one, because a popup
 * menu reports 0 when it is dismissed.
 */
#include "ui/toolkit/PresetsComboBox.h"

#include "framework/fx/PluginEffect.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ComboBackground.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Colour itemColour { 0xffadd8e6 };
const juce::String noPresets { " presets " };
} // namespace

PresetsComboBox::PresetsComboBox(juce::AudioPluginInstance* p) : plugin(p)
{
    // Registered for the box's whole life: plugin and listenedInstance are raw pointers, and
    // instanceClosing is what clears them before the instance is deleted.
    PluginEffect::addInstanceLeavingListener(this);
    listenToPlugin(p);
    refreshUI();
}

PresetsComboBox::PresetsComboBox(PluginReferencer* slot) : plugRef(slot)
{
    PluginEffect::addInstanceLeavingListener(this);
    jassert(slot != nullptr);
    // The slot's change notice ends in refreshUI, which is how a newly loaded effect is picked up.
    if (slot != nullptr)
        slot->addChangeListener(this);
    listenToPlugin(getPluginInstance());
    refreshUI();
}

PresetsComboBox::~PresetsComboBox()
{
    PluginEffect::removeInstanceLeavingListener(this);
    stopListeningToPlugin(listenedInstance);
    if (plugRef != nullptr)
        plugRef->removeChangeListener(this);
}

// Keeps the box registered with one instance at a time. The early return for an unchanged pointer
// lets refreshUI call this on each run without registering again.
void PresetsComboBox::listenToPlugin(juce::AudioPluginInstance* p)
{
    if (p == listenedInstance)
        return;
    stopListeningToPlugin(listenedInstance);
    listenedInstance = p;
    if (p == nullptr)
        return;
    p->addListener(this);
    if (auto* own = dynamic_cast<InternalPlugin*>(p))
        own->addChangeListener(this);
}

// The pointer is taken by value, so callers can pass listenedInstance itself although the member
// is cleared at the end.
void PresetsComboBox::stopListeningToPlugin(juce::AudioPluginInstance* p)
{
    if (p == nullptr)
        return;
    p->removeListener(this);
    if (auto* own = dynamic_cast<InternalPlugin*>(p))
        own->removeChangeListener(this);
    if (p == listenedInstance)
        listenedInstance = nullptr;
}

// Both pointers are tested separately, since the instance listened to may come from the slot while
// plugin is null.
void PresetsComboBox::instanceClosing(juce::AudioPluginInstance& instance)
{
    if (&instance == listenedInstance)
        stopListeningToPlugin(listenedInstance);
    if (&instance == plugin)
        plugin = nullptr;
}

void PresetsComboBox::setPlugRef(PluginReferencer* slot)
{
    // Null is ignored and the former slot stays in use.
    if (slot == nullptr)
        return;
    // The listener has to be removed before plugRef is reassigned, because dropping the reference
    // may delete the old slot.
    if (plugRef != nullptr)
        plugRef->removeChangeListener(this);
    stopListeningToPlugin(listenedInstance);
    plugRef = slot;
    slot->addChangeListener(this);
    listenToPlugin(getPluginInstance());
    refreshUI();
}

// Changes only the source and the listeners; the text and menu follow at the next refreshUI, at
// the latest on a click. After null, the next refresh falls back to the slot's plug-in, if there
// is one.
void PresetsComboBox::setPlugin(juce::AudioPluginInstance* p)
{
    plugin = p;
    listenToPlugin(p);
}

juce::AudioPluginInstance* PresetsComboBox::getPluginInstance() const
{
    if (plugin != nullptr)
        return plugin;
    auto* slotEffect = plugRef != nullptr ? plugRef->getEffect() : nullptr;
    return slotEffect != nullptr ? slotEffect->getInstance() : nullptr;
}

void PresetsComboBox::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&)
{
    // May come from the audio thread: only a post, which finds nothing once the box has gone.
    juce::Component::SafePointer<PresetsComboBox> safe(this);
    juce::MessageManager::callAsync([safe] {
        if (auto* box = safe.getComponent())
            box->refreshUI();
    });
}

void PresetsComboBox::changeListenerCallback(juce::ChangeBroadcaster*) { refreshUI(); }

void PresetsComboBox::refreshUI()
{
    // A slot's plug-in changes under the box: follow it.
    listenToPlugin(getPluginInstance());

    auto* p = getPluginInstance();
    if (p == nullptr || ! RefreshReadiness::isReady(*this, true))
        return;

    auto* own = dynamic_cast<InternalPlugin*>(p);
    if (own == nullptr)
    {
        refreshGeneric();
        return;
    }

    const auto name = own->getCurrentPresetName();
    displayText = own->isMetadataEdited() ? "*" + name + "*" : name;
    // Cleared before the lock is tried, so a busy plug-in leaves no old items whose ids might no
    // longer match its list.
    menu.clear();
    setEnabled(true);

    const juce::ScopedTryLock lock(own->getMetadataLock());
    if (! lock.isLocked())
        return;

    if (sharedData->debugMode)
        displayText << " - " << own->getCurrentMetadata()["product_version"].toString();

    const auto names = own->getPresetsList();
    const int current = names.indexOf(displayText);
    auto packs = own->getPresetPacks();
    // The empty name, added last, collects the presets that belong to no pack; its submenu is
    // titled "No Pack".
    packs.add({});
    if (packs.size() >= 2)
    {
        for (int j = 0; j < packs.size(); ++j)
        {
            const auto inPack = own->getPresetsInPack(packs[j]);
            if (inPack.isEmpty())
                continue;
            juce::PopupMenu sub;
            for (const auto& preset : inPack)
            {
                // The id must be the position in the full preset list, not in the pack, because
                // setPreset receives that index. The search ignores case; a name missing from the
                // list is added and looked up again, and skipped if it still isn't found.
                auto index = own->getPresetsList().indexOf(preset, true);
                if (index < 0)
                {
                    own->addPresetName(preset);
                    index = own->getPresetsList().indexOf(preset, true);
                    if (index < 0)
                        continue;
                }
                sub.addColouredItem(index + 1, preset, itemColour.withRotatedHue((float) j / 500.0f), true,
                                    index == current);
            }
            // The menu takes ownership of its icon, hence a copy for each submenu; under another
            // look-and-feel the icon stays null.
            std::unique_ptr<juce::Drawable> icon;
            if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
                icon = sheet->packIcon.createCopy();
            menu.addSubMenu(packs[j].isEmpty() ? juce::String("No Pack") : packs[j], sub, true, std::move(icon));
        }
    }
    repaint();
}

void PresetsComboBox::refreshGeneric()
{
    auto* p = getPluginInstance();
    if (p == nullptr)
    {
        setEnabled(false);
        return;
    }
    const auto current = p->getCurrentProgram();
    const auto name = p->getProgramName(current);
    // Each change notice can lead here, so the menu is kept as built while the current name and
    // the number of programs are the same.
    if (name == displayText && menu.getNumItems() == p->getNumPrograms())
        return;

    displayText = name;
    menu.clear();
    setEnabled(true);
    for (int i = 0; i < p->getNumPrograms(); ++i)
    {
        // A program without a name still gets a row, which keeps item i + 1 on program i.
        const auto label = p->getProgramName(i);
        menu.addColouredItem(i + 1, label.isNotEmpty() ? label : juce::String("program"),
                             itemColour.withRotatedHue((float) i / 500.0f), true, i == current);
    }
    repaint();
}

juce::PopupMenu::Options PresetsComboBox::menuOptions()
{
    return juce::PopupMenu::Options()
        .withTargetComponent(this)
        .withMinimumWidth(getWidth())
        .withMaximumNumColumns(1)
        .withStandardItemHeight(juce::jlimit(12, 24, getHeight()));
}

void PresetsComboBox::mouseDown(const juce::MouseEvent&)
{
    // Refreshing first matches the ids to the plug-in's list as it is now. forComponent tracks the
    // box weakly, so if it is deleted while the menu is open the callback receives null.
    refreshUI();
    menu.showMenuAsync(menuOptions(), juce::ModalCallbackFunction::forComponent(myPopupCallback, this));
}

void PresetsComboBox::myPopupCallback(int result, PresetsComboBox* box)
{
    if (box == nullptr || result < 1)
        return;
    if (auto* p = box->getPluginInstance())
    {
        if (auto* own = dynamic_cast<InternalPlugin*>(p))
            own->setPreset(result - 1);
        else
            p->setCurrentProgram(result - 1);
    }
    box->repaint();
}

void PresetsComboBox::paint(juce::Graphics& g)
{
    refreshColors();
    paintComboBackground(g, *this);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    const auto text = StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white);

    // refreshUI leaves displayText alone when there is no instance, so the check here keeps the
    // name of a departed plug-in from being shown.
    auto shown = getPluginInstance() != nullptr ? displayText : juce::String();
    if (shown.isEmpty())
        shown = noPresets;
    g.setColour(shown.startsWith("*") ? text.withRotatedHue(0.1f) : text);
    g.drawText(shown, 4, 3, getWidth() - 8, getHeight() - 6, juce::Justification::centred, true);

    // The arrow sits in a square at the right end with the shorter side as its edge. In a 100 x 20
    // box, s is 20 and x0 is 80, giving the corners (90, 13), (94, 9) and (86, 9), which point
    // down.
    const auto s = (float) juce::jmin(getWidth(), getHeight());
    const auto x0 = (float) getWidth() - s;
    juce::Path arrow;
    arrow.addTriangle(x0 + 0.5f * s, 0.65f * s, x0 + 0.7f * s, 0.45f * s, x0 + 0.3f * s, 0.45f * s);
    g.setColour(text.withAlpha(isEnabled() ? 0.15f : 0.15f * 0.3f));
    g.fillPath(arrow);
}

// Caps the height at half the width. setSize calls resized again, and that second pass stops
// because the height no longer exceeds the limit: 101 x 80 becomes 101 x 50.
void PresetsComboBox::resized()
{
    if (getHeight() > getWidth() / 2)
        setSize(getWidth(), (int) (getWidth() * 0.5));
}
