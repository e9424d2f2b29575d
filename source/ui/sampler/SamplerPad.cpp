// The pad's construction, mouse, menu and drops; its painting is in SamplerPadPaint.cpp.
#include "ui/sampler/SamplerPad.h"

#include "framework/fx/EffectsHost.h"
#include "framework/shared/MySharedData.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/editor/Screen.h"
#include "ui/sampler/DroppedAddress.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The static is created on first use, so the hook can be set from other static initialisers. An
// empty function means the default drag.
SamplerPad::DragOutStarter& dragOutHook()
{
    static SamplerPad::DragOutStarter starter;
    return starter;
}

SamplerPad::MenuShower& menuHook()
{
    static SamplerPad::MenuShower shower;
    return shower;
}

// Null when the default look and feel is not a StyleSheet; menus are then built without icons.
StyleSheet* styleSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

std::unique_ptr<juce::Drawable> copyOf(juce::DrawablePath* icon)
{
    return icon != nullptr ? icon->createCopy() : nullptr;
}
} // namespace

// After the swap the argument holds the previous hook, so a caller can put it back later.
SamplerPad::DragOutStarter SamplerPad::setDragOutStarter(DragOutStarter starter)
{
    std::swap(dragOutHook(), starter);
    return starter;
}

SamplerPad::MenuShower SamplerPad::setMenuShower(MenuShower shower)
{
    std::swap(menuHook(), shower);
    return shower;
}

// A null player is accepted: the pad then has no launch parameter and listens to nothing.
SamplerPad::SamplerPad(SamplePlayer* player) : sampler(player)
{
    if (player != nullptr)
    {
        launchParam = player->getMidiParam(SamplePlayer::launchParam);
        player->addChangeListener(this);
    }
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::focusContainer);
    setSize(60, 60);
}

SamplerPad::~SamplerPad()
{
    if (auto* p = sampler.get())
        p->removeChangeListener(this);
}

// On a 60 pixel pad the area runs from 1 up to, but not including, 33 in both directions.
bool SamplerPad::isInLaunchArea(juce::Point<float> p) const
{
    return p.x >= 1.0f && p.x < 0.55f * (float) getWidth() && p.y >= 1.0f && p.y < 0.55f * (float) getHeight();
}

// Returns an empty menu when the player or its launch parameter is gone.
juce::PopupMenu SamplerPad::buildMenu()
{
    juce::PopupMenu menu;
    auto* player = getSampler();
    auto* param = launchParam.get();
    if (player == nullptr || param == nullptr)
        return menu;
    auto* sheet = styleSheet();
    menu.addSubMenu("Load", player->getLoadMenu(), true, sheet != nullptr ? copyOf(&sheet->uploadIcon) : nullptr);
    menu.addSubMenu("Learn", param->getMidiLearnMenu(), true,
                    sheet != nullptr ? copyOf(&sheet->keyboardIcon) : nullptr);
    if (sharedData->isUserAdmin())
    {
        const auto name = param->getParam() != nullptr ? param->getName(100) : juce::String("invalid");
        const auto& range = param->getCurrentRange();
        const auto units = param->getUnits() + " " + param->getLabel();
        menu.addSeparator();
        // These rows only inform, but they are enabled items: picking one sends 1111 to 1114
        // through myMenuCallback(), so neither the load nor the learn menu may use those numbers.
        menu.addColouredItem(1111, name.isNotEmpty() ? name : "invalid", juce::Colours::orange);
        menu.addColouredItem(1112, "min: " + juce::String(range.start), juce::Colours::orange);
        menu.addColouredItem(1113, "max: " + juce::String(range.end), juce::Colours::orange);
        menu.addColouredItem(1114, "units: " + units, juce::Colours::orange);
        menu.addSeparator();
    }
    return menu;
}

// Both handlers receive the same result, each having to ignore numbers that are not its own. A
// dismissed menu arrives as 0.
void myMenuCallback(int result, SamplerPad* pad)
{
    if (pad == nullptr)
        return;
    if (auto* player = pad->getSampler())
        player->loadMenuCallback(result);
    // The load may have taken the player's parameters with it: look the parameter up again.
    if (auto* param = pad->getLaunchParam())
        param->midiMenuCallback(result);
}

void SamplerPad::mouseDown(const juce::MouseEvent& e)
{
    auto* player = getSampler();
    if (player == nullptr)
        return;
    auto* param = launchParam.get();
    if ((e.mods.isPopupMenu() || e.mods.isCtrlDown()))
    {
        if (param == nullptr)
            return;
        auto menu = buildMenu();
        // An installed hook takes the place of the menu on screen and runs synchronously, so no
        // result reaches myMenuCallback() from here.
        if (auto& shower = menuHook())
        {
            shower(menu, *this);
            return;
        }
        // The menu is asynchronous and the pad may be deleted while it is open; the safe pointer
        // then reads null and the result is dropped.
        juce::Component::SafePointer<SamplerPad> safe(this);
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
            if (auto* pad = safe.getComponent())
                myMenuCallback(result, pad);
        });
        return;
    }

    draggedOut = false;
    if (param != nullptr && isInLaunchArea(e.position))
    {
        // The gesture opens before the value changes, and gestureOpen records that endGesture()
        // owes the matching close.
        param->startGesture();
        gestureOpen = true;
        // A loaded or armed player gets the press as value 1, which mouseUp() takes back to 0. An
        // empty, unarmed one opens the browser and its value is left alone.
        if (player->isLoaded() || player->getArmToRecord())
            param->updateValue(1.0f, true, 0.0);
        else
            openBrowser(*player);
    }
    // A press outside the launch area only focuses the player.
    player->focus();
    repaint();
}

void SamplerPad::openBrowser(SamplePlayer& player) { Screen::show(new PresetBrowserLayout(&player), "Browse Audio"); }

// Can be called repeatedly: the flag lets one startGesture() be closed once, and it is cleared
// even if the parameter has gone.
void SamplerPad::endGesture()
{
    if (auto* param = launchParam.get(); param != nullptr && gestureOpen)
        param->endGesture();
    gestureOpen = false;
}

// The value returns to 0 before the gesture closes, so press and release belong to one gesture.
void SamplerPad::mouseUp(const juce::MouseEvent&)
{
    if (auto* param = launchParam.get(); param != nullptr && param->getParamValue() > 0.0f)
        param->updateValue(0.0f, true, 0.0);
    endGesture();
    repaint();
}

void SamplerPad::mouseDrag(const juce::MouseEvent& e)
{
    auto* player = getSampler();
    // The pointer must have left the pad and be more than 100 pixels from the press, so small
    // slips while launching do not start a drag. Only clips marked as owned presets qualify.
    if (player == nullptr || draggedOut || ! player->isPresetOwned() || contains(e.getPosition())
        || e.getDistanceFromDragStart() <= dragOutDistance)
        return;
    // One drag per press: the system's drag takes the mouse from here on.
    draggedOut = true;
    // The press's one drag is already used up here, even if there turns out to be no file path.
    const auto path = player->getLoadedFilePath();
    if (path.isEmpty())
        return;
    if (auto& starter = dragOutHook())
        starter(path);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles({ path }, false);
}

void SamplerPad::mouseExit(const juce::MouseEvent&)
{
    endGesture();
    setMouseCursor(juce::MouseCursor::NormalCursor);
    setDropHover(false);
}

void SamplerPad::setDropHover(bool on)
{
    dropHover = on;
    repaint();
}

void SamplerPad::itemDragEnter(const SourceDetails&) { setDropHover(true); }
void SamplerPad::itemDragExit(const SourceDetails&) { setDropHover(false); }
void SamplerPad::fileDragExit(const juce::StringArray&) { setDropHover(false); }

// Doubles as the start of the hover display, since fileDragEnter() does nothing. Only a drag of
// exactly one file lights the pad.
bool SamplerPad::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    setMouseCursor(juce::MouseCursor::CopyingCursor);
    setDropHover(true);
    return true;
}

void SamplerPad::filesDropped(const juce::StringArray& files, int, int)
{
    if (auto* player = getSampler(); player != nullptr && files.size() == 1)
        player->loadAudio(juce::File(files[0]));
    setMouseCursor(juce::MouseCursor::NormalCursor);
    setDropHover(false);
}

// The dragged text is tried as a web address, then as an absolute path, then as a plug-in
// identifier; the first match decides, and text matching none is ignored.
void SamplerPad::itemDropped(const SourceDetails& details)
{
    const auto text = details.description.toString();
    if (auto* player = getSampler(); player != nullptr && text.isNotEmpty())
    {
        if (juce::URL::isProbablyAWebsiteURL(text))
        {
            const juce::URL address(text);
            // An address with a local copy on disk loads at once, one with a local file that does
            // not exist yet is downloaded, and one that maps to no file is dropped.
            const auto local = DroppedAddress::toLocalFile(address);
            if (local.existsAsFile())
                player->loadAudio(local);
            else if (local != juce::File())
                player->getWebClient().download(address);
        }
        else if (juce::File::isAbsolutePath(text))
        {
            player->loadAudio(juce::File(text));
        }
        else if (auto type = sharedData->getKnownPluginList().getTypeForIdentifierString(text))
        {
            if (auto* host = player->getEffectsHost())
                host->loadEffect(std::make_unique<juce::PluginDescription>(*type));
        }
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
    setDropHover(false);
}

// The pad factory (declared by the player, so that the engine never includes its view).
juce::Component* SamplePlayer::getPad() { return new SamplerPad(this); }
