/*
 * Builds the toolbar and rows around a plug-in object's screen and keeps the frame exactly as
 * large as what it shows. The constructor creates the children, then sets the size, which runs
 * resized(); that method dereferences several of them, so they must exist by then. Whether the
 * favourites row and the modulation bar are open is held in the toggle states of their buttons:
 * code changes a toggle, then calls resized(), which reads it. Clicks arrive either through
 * onClick or through buttonClicked(). A timer polls the parameters and the window's position and
 * repaints when they change.
 */
#include "ui/editor/AP_Layout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/editor/NotificationScreen.h"
#include "ui/editor/PresetQuickLaunch.h"
#include "ui/editor/Screen.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/modulation/ModRow.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/UncoveredRepaint.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/PresetSavePanel.h"

namespace
{
// Null when the application's default look-and-feel is not a StyleSheet; setIcon then leaves the
// button without an image.
StyleSheet* defaultSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

// Takes a pointer to a member, so callers name an icon without needing a sheet at hand. The same
// drawable serves the normal and the toggled-on image, since many toolbar buttons are kept toggled
// on.
void setIcon(juce::DrawableButton& button, juce::DrawablePath StyleSheet::*icon)
{
    if (auto* sheet = defaultSheet())
        button.setImages(&(sheet->*icon), nullptr, nullptr, nullptr, &(sheet->*icon));
}

// A five-pointed outline around (10, 10) with inner radius 5 and outer radius 10, so about 20
// units across; the button scales it to fit. The caller may drop the result after setImages,
// because DrawableButton keeps its own copies.
std::unique_ptr<juce::DrawablePath> starImage()
{
    juce::Path star;
    star.addStar({ 10.0f, 10.0f }, 5, 5.0f, 10.0f, 0.0f);
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath(star);
    drawable->setStrokeThickness(2.0f);
    drawable->setStrokeFill(juce::Colours::yellow);
    drawable->setFill(juce::Colours::transparentBlack);
    return drawable;
}
} // namespace

// The cast leaves plugin null when p is null or is not an InternalPlugin, so later uses check it
// or pass the null on.
AP_Layout::AP_Layout(juce::Component* c, juce::AudioPluginInstance* p) : plugin(dynamic_cast<InternalPlugin*>(p))
{
    // Read from p rather than from plugin, so the type is known even when the cast failed.
    if (p != nullptr)
        wrapperType = p->wrapperType;

    modRow = std::make_unique<ModRow>(plugin);
    notificationScreen = std::make_unique<NotificationScreen>(plugin);
    addChildComponent(*notificationScreen);

    enabledButton = std::make_unique<QV_Button>(plugin != nullptr ? &plugin->getEnabledParam() : nullptr);
    addAndMakeVisible(*enabledButton);
    // Any non-zero value counts as enabled. Disabling the content also disables the components
    // inside it.
    enabledButton->onClick = [this] {
        if (content != nullptr && enabledParam() != nullptr)
            content->setEnabled(enabledParam()->getParamValue() != 0.0f);
    };
    liveButton = std::make_unique<QV_Button>(plugin != nullptr ? &plugin->getLiveParam() : nullptr);
    addAndMakeVisible(*liveButton);

    // Needs modRow, which buildButtons() adds as a child, but runs before presetsCombo exists, so
    // it must not lay out or call setToolbarVisible().
    buildButtons();

    // The whole editor's tooltips; it belongs to no component so that it floats over every child.
    tooltipWindow = std::make_unique<juce::TooltipWindow>(nullptr, 700);
    UncoveredRepaint::watch(*tooltipWindow);
    tooltipWindow->setWantsKeyboardFocus(false);
    tooltipWindow->setOpaque(false);

    quickLaunch = std::make_unique<PresetQuickLaunch>(plugin);
    addChildComponent(*quickLaunch);

    setRepaintsOnMouseActivity(true);
    content.reset(c);
    if (content != nullptr)
        addAndMakeVisible(*content);
    presetsCombo = std::make_unique<PresetsComboBox>(p);
    addAndMakeVisible(*presetsCombo);

    addAndMakeVisible(nextButton);
    nextButton.addListener(this);
    nextButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    nextButton.setTooltip("Next Preset");
    // Held on so that the button draws in its "on" colours; no notification, so this does not
    // count as a click.
    nextButton.setToggleState(true, juce::dontSendNotification);
    addAndMakeVisible(prevButton);
    prevButton.addListener(this);
    prevButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    prevButton.setTooltip("Previous Preset");
    prevButton.setToggleState(true, juce::dontSendNotification);

    // Comes after presetsCombo is made, because the method calls setVisible through that pointer.
    setToolbarVisible(true);
    setWantsKeyboardFocus(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    startTimer(timerPeriodMs);

    // The size the content has on arrival becomes its fixed layout size, raised to at least 300 x
    // 200: a 250 x 400 screen gets 300 x 400, and no content gives 300 x 200.
    const int w = content != nullptr ? content->getWidth() : 0, h = content != nullptr ? content->getHeight() : 0;
    defaultContentSize = { static_cast<float>(juce::jmax(w, minContentWidth)),
                           static_cast<float>(juce::jmax(h, minContentHeight)) };
    // Only a starting size; resized() adds the margins and rows. Content of 600 x 400 ends in a
    // frame 608 wide and 429 high with both optional rows closed.
    setSize(static_cast<int>(defaultContentSize.x), static_cast<int>(defaultContentSize.y));
    resized();
}

void AP_Layout::buildButtons()
{
    addAndMakeVisible(automationButton);
    automationButton.setClickingTogglesState(true);
    setIcon(automationButton, &StyleSheet::automationIcon);
    automationButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::purple);
    automationButton.setColour(juce::TextButton::textColourOffId, juce::Colours::purple);
    automationButton.setColour(juce::TextButton::textColourOnId, juce::Colours::purple.withMultipliedLightness(2.0f));
    // The button has already flipped its toggle when onClick runs, so resized() sees the new state
    // and shows or hides the bar.
    automationButton.onClick = [this] { resized(); };
    automationButton.setTooltip("Automation & Mods");
    addAndMakeVisible(*modRow);
    addChildComponent(metronome);

    const auto star = starImage();
    favoritesButton.setImages(star.get());
    favoritesButton.setClickingTogglesState(true);
    favoritesButton.onClick = [this] { resized(); };
    // Added hidden; setToolbarVisible() shows it together with the preset controls.
    addChildComponent(favoritesButton);

    // Buttons made here report to buttonClicked() and start hidden. They stay toggled on because
    // clicking does not toggle them.
    const auto addToolButton = [this](juce::DrawableButton& b, juce::DrawablePath StyleSheet::*icon, int edges,
                                      const juce::String& tip) {
        addChildComponent(b);
        b.addListener(this);
        setIcon(b, icon);
        b.setConnectedEdges(edges);
        if (tip.isNotEmpty())
            b.setTooltip(tip);
        b.setToggleState(true, juce::dontSendNotification);
    };
    const int leftRight = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
    addToolButton(saveButton, &StyleSheet::folderPlusIcon, leftRight, "Save preset");

    addChildComponent(refreshButton);
    setIcon(refreshButton, &StyleSheet::refreshIcon);
    refreshButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    refreshButton.setWantsKeyboardFocus(false);
    refreshButton.setConnectedEdges(leftRight);
    refreshButton.setTooltip("Refresh\nRefresh this preset from the server");
    refreshButton.onClick = [this] {
        if (plugin != nullptr)
            plugin->refreshPreset();
    };

    addToolButton(menuButton, &StyleSheet::menuIcon, leftRight, {});
    // setToolbarVisible() does not touch this button, so it is shown here and stays when the
    // preset controls are hidden.
    menuButton.setVisible(true);
    menuButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::gold.withAlpha(0.0f));
    addToolButton(browseButton, &StyleSheet::searchIcon, juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom,
                  "Browse presets");

    // Not yet a child: resized() adds it once debug mode is on.
    debugButton.addListener(this);
    debugButton.setColour(juce::TextButton::buttonColourId, juce::Colours::orange);
    debugButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::orange);
}

// Releases the children in a chosen order instead of leaving it to member order. extraItems holds
// bare pointers, among them the meters, so it is emptied before those are deleted.
AP_Layout::~AP_Layout()
{
    stopTimer();
    tooltipWindow.reset();
    presetsCombo.reset();
    extraItems.clear();
    quickLaunch.reset();
    modRow.reset();
    outMeter.reset();
    inMeter.reset();
    liveButton.reset();
    enabledButton.reset();
    removeChildComponent(&metronome);
    notificationScreen.reset();
    content.reset();
}

MidiParam* AP_Layout::enabledParam() const { return plugin != nullptr ? &plugin->getEnabledParam() : nullptr; }

MidiParam* AP_Layout::liveParam() const { return plugin != nullptr ? &plugin->getLiveParam() : nullptr; }

void AP_Layout::setToolbarVisible(bool shouldShow)
{
    // Remembered because resized() applies it again on each full layout; showing or hiding one of
    // these controls directly lasts only until then. The favourites row itself follows its
    // button's toggle, not the button's visibility.
    toolbarVisible = shouldShow;
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { presetsCombo.get(), &nextButton, &prevButton, &refreshButton,
                                                   &browseButton, &saveButton, &favoritesButton })
        c->setVisible(shouldShow);
}

// Affects the button only; an open modulation bar stays open, since its toggle is unchanged.
void AP_Layout::showRecMods(bool shouldShow) { automationButton.setVisible(shouldShow); }

void AP_Layout::setModBarVisible(bool shouldShow)
{
    // Without a notification onClick does not run, so the layout is asked for explicitly.
    automationButton.setToggleState(shouldShow, juce::dontSendNotification);
    resized();
}

void AP_Layout::showAutomation(MidiParam*, int)
{
    automationButton.setToggleState(true, juce::dontSendNotification);
    resized();
}

void AP_Layout::showAudioLevels(bool in, bool out)
{
    // The meter joins extraItems before resized() so that placeToolbar() gives it a place. Its
    // width of 7 is kept; its position and height are replaced there.
    const auto addMeter = [this](std::unique_ptr<AudioLevelIndicator>& meter, AudioNode& node, const char* label) {
        meter = std::make_unique<AudioLevelIndicator>(&node, label);
        meter->setBounds(0, 0, 7, 20);
        meter->setVisible(true);
        extraItems.add(meter.get());
        addChildComponent(*meter);
        resized();
    };
    // The meters read the plug-in's input and output nodes, so without a plug-in there is nothing
    // to show.
    if (plugin == nullptr)
        return;
    // An existing meter is kept, and passing false does not remove it.
    if (in && inMeter == nullptr)
        addMeter(inMeter, plugin->getInputNode(), "In");
    if (out && outMeter == nullptr)
        addMeter(outMeter, plugin->getOutputNode(), "Out");
}

void AP_Layout::toggleDebugUI()
{
    // The flag lives in the shared data object, so other windows see the change too when they next
    // lay out.
    sharedData->debugMode = ! sharedData->debugMode;
    // Called directly because the content's bounds may stay the same, in which case JUCE would not
    // call it.
    if (content != nullptr)
        content->resized();
    resized();
}

// Lets the content fill the parent's size and cover the toolbar. Moving it re-enters through
// childBoundsChanged(), which ends once the bounds no longer change.
void AP_Layout::resized_mini()
{
    if (content == nullptr)
        return;
    if (auto* parent = getParentComponent())
        content->setBounds(0, 0, parent->getWidth(), parent->getHeight());
    // Raised without taking the keyboard focus.
    content->toFront(false);
}

// Most places derive from the neighbour's bounds, so the order of the calls matters. With w = 608
// the combo spans 254 to 354, "previous" starts at 233, "next" at 354, browse at 379, save at 400,
// refresh at 421, favourites at 450 and the menu at 583.
void AP_Layout::placeToolbar(int w)
{
    const auto place = [](juce::Component& c, int x, int width) { c.setBounds(x, rowY, width, rowHeight); };
    place(*enabledButton, 4, buttonWidth);
    place(*liveButton, enabledButton->getRight(), buttonWidth);
    place(automationButton, liveButton->getRight() + 16, buttonWidth);
    int x = automationButton.getRight() + 8;
    for (auto* item : extraItems)
    {
        // Each item keeps its own width and starts where the one before it ends; the first starts
        // at 91.
        item->setBounds(x, rowY, item->getWidth(), rowHeight);
        x = item->getRight();
    }
    place(*presetsCombo, w / 2 - 50, 100);
    place(prevButton, presetsCombo->getX() - buttonWidth, buttonWidth);
    place(nextButton, presetsCombo->getRight(), buttonWidth);
    place(browseButton, nextButton.getRight() + 4, buttonWidth);
    place(saveButton, browseButton.getRight(), buttonWidth);
    place(refreshButton, saveButton.getRight(), buttonWidth);
    place(favoritesButton, refreshButton.getRight() + 8, buttonWidth);
    place(menuButton, w - buttonWidth - 4, buttonWidth);
    // While hidden it keeps its old bounds until a layout finds it visible.
    if (metronome.isVisible())
        place(metronome, menuButton.getX() - 130, 130);
}

void AP_Layout::resized()
{
    if (miniMode)
    {
        resized_mini();
        return;
    }
    setToolbarVisible(toolbarVisible);
    const int w = getWidth();
    placeToolbar(w);

    if (sharedData->debugMode)
    {
        addAndMakeVisible(debugButton);
        debugButton.setBounds(w - 40, 30, 35, rowHeight);
        // It lies over the content's top right corner, as the content starts at y = 25, so it has
        // to stay in front.
        debugButton.setAlwaysOnTop(true);
        if (content != nullptr)
            content->resized();
    }

    int top = contentTop;
    quickLaunch->setVisible(favoritesButton.getToggleState());
    if (quickLaunch->isVisible())
    {
        quickLaunch->setBounds(4, contentTop, w - 8, quickLaunchHeight);
        top = quickLaunch->getBottom() + 2;
    }

    // Without content the default size still reserves the space, so the frame does not collapse.
    int y = top + static_cast<int>(defaultContentSize.y) + 4;
    if (content != nullptr)
    {
        // Always the size taken at construction: content that resizes itself is put back. With the
        // favourites row open, top is 25 + 35 + 2 = 62.
        content->setBounds(4, top, static_cast<int>(defaultContentSize.x), static_cast<int>(defaultContentSize.y));
        y = content->getBottom() + 4;
    }

    modRow->setVisible(automationButton.getToggleState());
    if (modRow->isVisible())
    {
        modRow->setBounds(4, y + 2, w - 8, modBarHeight);
        // The bar adds its gap above and its height, 152 pixels in all.
        y = modRow->getBottom();
    }

    // The content's width plus 4 pixels on either side; a width set from outside is therefore
    // replaced.
    const int frameWidth = static_cast<int>(defaultContentSize.x) + 8;
    // setSize() calls resized() again, now with the final width for the toolbar. That pass finds
    // both sizes equal and stops, so the comparison is what ends the recursion.
    if (getWidth() != frameWidth || getHeight() != y)
        setSize(frameWidth, y);
}

void AP_Layout::childBoundsChanged(juce::Component* child)
{
    // Other children are ignored, since resized() moves many of them itself. For these two the
    // nested layout sets the same bounds again, which triggers no further call.
    if (child != nullptr && (child == content.get() || child == quickLaunch.get()))
        resized();
}

void AP_Layout::buttonClicked(juce::Button* button)
{
    if (button == &menuButton)
    {
        // The menu returns at once and answers later, when the editor may already be closed; the
        // safe pointer is null by then. Dismissing the menu without a choice gives 0.
        juce::Component::SafePointer<AP_Layout> self(this);
        buildMainMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&menuButton), [self](int result) {
            if (self != nullptr)
                self->menuCallback(result);
        });
    }
    else if (button == &saveButton)
    {
        Screen::show(new PresetSavePanel(plugin), "Save Preset");
        resized();
    }
    else if (button == &browseButton)
    {
        Screen::show(new PresetBrowserLayout(plugin),
                     (plugin != nullptr ? plugin->getName() : juce::String()) + " Presets");
    }
    else if (button == &nextButton && plugin != nullptr)
    {
        plugin->nextPreset();
    }
    else if (button == &prevButton && plugin != nullptr)
    {
        plugin->prevPreset();
    }
    repaint();
}

bool AP_Layout::keyPressed(const juce::KeyPress& key) { return content != nullptr && content->keyPressed(key); }

bool AP_Layout::keyStateChanged(bool isKeyDown)
{
    // While the user types in a text field, mapped keys must not act on parameters.
    if (dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;
    if (plugin == nullptr)
        return false;
    for (int i = 0; i < plugin->getNumParams(); ++i)
    {
        auto* param = plugin->getMidiParam(i);
        if (param == nullptr)
            continue;
        const auto key = param->getMappedKey();
        // Key code 0 means no key is mapped. Every mapped key that is not down is reported as
        // released on each key change, whether or not it was down before, so a parameter can get
        // the same release repeatedly.
        if (key.getKeyCode() != 0 && ! juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode()))
            param->handleKeyPress(key, false);
    }
    return content != nullptr && content->keyStateChanged(isKeyDown);
}

void AP_Layout::updateFrameState()
{
    // Without a plug-in the defaults, Live off and Enabled on, lead to the plain state 0.
    const float live = liveParam() != nullptr ? liveParam()->getParamValue() : 0.0f;
    const float enabled = enabledParam() != nullptr ? enabledParam()->getParamValue() : 1.0f;
    const bool recording = plugin != nullptr && plugin->isRecordingMods();
    // Listed by priority: Live, then disabled, then recording. Live counts only at exactly 1 and
    // disabled only at exactly 0.
    const std::pair<bool, int> checks[] = { { live == 1.0f, 2 }, { enabled == 0.0f, 1 }, { recording, 3 } };
    // A check whose state is already held is passed over, so with Live on and Enabled off the state
    // alternates between 2 and 1 on every tick, and the frame repaints each time.
    for (const auto& [holds, state] : checks)
        if (holds && frameState != state)
        {
            frameState = state;
            repaint();
            return;
        }
    // Returns to the plain state only when none of the three conditions holds. With recording
    // alone, state 3 is set on one tick and then kept without further repaints.
    if (! (live == 1.0f || enabled == 0.0f || recording) && frameState != 0)
    {
        frameState = 0;
        repaint();
    }
}

void AP_Layout::timerCallback()
{
    updateFrameState();
    // Set again on each tick, so a change made elsewhere lasts about 100 ms at most.
    setWantsKeyboardFocus(true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    if (auto* top = getTopLevelComponent())
    {
        // The window's position is polled and compared with the last one seen, so the light is
        // marked for redrawing only after a move. The stored position starts at (0, 0); a window
        // opening there still gets its light, because overlayDirty starts out true.
        const auto pos = top->getScreenPosition();
        if (pos.x != lastScreenX || pos.y != lastScreenY)
        {
            lastScreenX = pos.x;
            lastScreenY = pos.y;
            overlayDirty = true;
            repaint();
        }
    }
}
