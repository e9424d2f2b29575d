/*
 * Builds the layout's main menu and carries out the choice made from it. buildMainMenu gives the
 * choices their ids and menuCallback switches on the same ids, so a new item needs a case there
 * too. The account and audio settings open through Screen::show, while the colour panel becomes a
 * child of the layout. The two "No ..." switches live in sharedData and are read back as ticks
 * when the menu is next built.
 */
#include "ui/editor/AP_Layout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/account/AccountUI.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/ColorShifter.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/CustomMenuItem.h"

namespace
{
// An undefined wrapper type counts as stand-alone, so the audio settings are offered there as
// well.
bool isOutsideAHost(juce::AudioProcessor::WrapperType type)
{
    return type == juce::AudioProcessor::wrapperType_Standalone || type == juce::AudioProcessor::wrapperType_Undefined;
}

juce::PopupMenu::Item iconItem(int id, juce::DrawablePath StyleSheet::*icon, const juce::String& shown,
                               const juce::String& title)
{
    juce::PopupMenu::Item item(title);
    item.itemID = id;
    // With another default look-and-feel there is no sheet to take the icon from, and the item
    // gets an empty path.
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    const juce::DrawablePath none;
    // The item holds its custom component by reference count, so nothing here deletes it.
    item.customComponent = new CustomMenuItem(sheet != nullptr ? sheet->*icon : none, shown, false);
    return item;
}
} // namespace

juce::PopupMenu AP_Layout::buildMainMenu()
{
    juce::PopupMenu menu;
    menu.addItem(iconItem(accountItem, &StyleSheet::homeIcon, "My Account", "Account"));
    if (isOutsideAHost(wrapperType))
        menu.addItem(iconItem(audioSettingsItem, &StyleSheet::settingsIcon, "Audio & Midi", "Audio & Midi"));
    menu.addItem(iconItem(colorsItem, &StyleSheet::colorsIcon, "Colors", "Colors"));
    menu.addItem(iconItem(modsItem, &StyleSheet::automationIcon, "Mix Mods", "Mods"));

    if (! sharedData->isUserAdmin())
        return menu;
    refreshColors();
    const auto text = findColour(StyleSheet::textColorId);
    juce::PopupMenu admin;
    admin.addColouredItem(showDebugItem, "Show Debug", text);
    const char* scannerJobs[] = { "Refresh Current Preset", "Refresh All Presets", "Download All Pack Presets",
                                  "Export Current", "Export All Packs" };
    // Ids run on from refreshCurrentItem in the order of scannerJobs, so the enumerators must stay
    // consecutive and in that order. "Export Current", i = 3, gets refreshCurrentItem + 3 and a
    // hue turned by 0.08.
    for (int i = 0; i < 5; ++i)
        admin.addColouredItem(refreshCurrentItem + i, scannerJobs[i],
                              text.withRotatedHue(0.02f * static_cast<float>(i + 1)));
    admin.addColouredItem(noGraphPaintingItem, "No Graph Painting", juce::Colours::orange, true,
                          sharedData->noGraphPainting);
    admin.addColouredItem(noAudioProcessingItem, "No Audio Processing", juce::Colours::orange, true,
                          sharedData->noAudioProcessing.load());
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    menu.addSubMenu("Admin", admin, true, sheet != nullptr ? sheet->slidersIcon.createCopy() : nullptr);
    return menu;
}

void AP_Layout::menuCallback(int result)
{
    switch (result)
    {
        case accountItem: launchAccountUI(); break;
        case audioSettingsItem: launchAudioSettings(); break;
        case colorsItem: openColorShifter(); break;
        case modsItem:
            // No listener hears of this change, so resized() is called directly to lay the frame
            // out again.
            automationButton.setToggleState(true, juce::dontSendNotification);
            resized();
            break;
        case showDebugItem: showDebugView(); break;
        case refreshCurrentItem:
        case refreshAllItem:
        case downloadPacksItem:
        case exportCurrentItem:
        case exportPacksItem:
            // Turns the id back into the job's index, 0 to 4.
            if (plugin != nullptr)
                plugin->launchPresetScanner(result - refreshCurrentItem);
            break;
        case noGraphPaintingItem: sharedData->noGraphPainting = ! sharedData->noGraphPainting; break;
        case noAudioProcessingItem: sharedData->noAudioProcessing = ! sharedData->noAudioProcessing.load(); break;
        default: break; // dismissed
    }
}

void AP_Layout::openColorShifter()
{
    // The layout doesn't own its children: the panel deletes itself once it loses the keyboard
    // focus.
    auto* shifter = new ColorShifter(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId));
    shifter->setVisible(true);
    addChildComponent(shifter);
    // 75 is half of defaultSize, which centres the panel along the top edge: x is 325 in a frame
    // 800 wide.
    shifter->setBounds(getWidth() / 2 - 75, 0, ColorShifter::defaultSize, ColorShifter::defaultSize);
    // Comes last, as only a component on show can take the focus, and the panel's first focus
    // check would otherwise close it.
    shifter->grabKeyboardFocus();
}

void AP_Layout::showDebugView()
{
    if (plugin != nullptr)
        if (auto* view = plugin->getDebugView())
            Screen::show(view, "DEBUG");
    toggleDebugUI();
}

void AP_Layout::launchAccountUI() { Screen::show(new AccountUI(plugin), "My Account"); }

void AP_Layout::launchAudioSettings()
{
    if (! isOutsideAHost(wrapperType))
        return;
    Screen::show(new AudioSettingsLayout(&sharedData->getDeviceManager()), "Audio & Midi");
}
