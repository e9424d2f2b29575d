/*
 * Connects a waveform view to its player, its navigator and its cue handles, and keeps them in
 * step. setSamplePlayer registers the view with the player and with a new navigator. Change
 * messages from either are gathered into one asynchronous update, which rebuilds the path and runs
 * refreshUI. That takes the visible window from the navigator for tracks, or the whole clip
 * otherwise, and calls resized to place the children and rebuild the path. The timer does the
 * repeated work: rebuilding while audio is being recorded and steering the player towards a scrub
 * target.
 */
#include "ui/sampler/WaveformViewer.h"

#include "framework/shared/MySharedData.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
// One function shared by all viewers, created empty on first use; while it is empty, buttonClicked
// falls back to openBrowser.
WaveformViewer::BrowserOpener& browserOpener()
{
    static WaveformViewer::BrowserOpener opener;
    return opener;
}

void openBrowser(SamplePlayer& player)
{
    // The overlay owns the window and the window its panel; nothing keeps a pointer.
    Screen::show(new PresetBrowserLayout(&player), "Browse Audio");
}

StyleSheet* styleSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }
} // namespace

WaveformViewer::BrowserOpener WaveformViewer::setBrowserOpener(BrowserOpener opener)
{
    // After the swap the parameter holds the former function, which is what gets returned.
    std::swap(browserOpener(), opener);
    return opener;
}

WaveformViewer::WaveformViewer(SamplePlayer* player)
{
    if (auto* sheet = styleSheet())
    {
        purchaseButton.setImages(&sheet->lockIcon, &sheet->priceIcon, nullptr, nullptr, &sheet->lockIcon);
        // The fifth image is the toggled-on one: once a clip is loaded the folder turns into the
        // remove icon, matching what a click then does.
        loadButton.setImages(&sheet->folderShapeIcon, nullptr, nullptr, nullptr, &sheet->removeIcon);
    }
    purchaseButton.setTooltip("Purchase Audio");
    purchaseButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    purchaseButton.setColour(juce::DrawableButton::backgroundColourId, findColour(StyleSheet::panelColorId));
    // The player is looked up at the click, since it may have been replaced or deleted since
    // construction.
    purchaseButton.onClick = [this] {
        if (auto* p = getSampler())
            p->purchaseCurrentClip();
    };

    loadButton.setButtonText("load");
    loadButton.setTooltip("Load\nLoad a sample, or manage the library");
    loadButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                 | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    loadButton.setWantsKeyboardFocus(false);
    loadButton.setMouseClickGrabsKeyboardFocus(false);
    loadButton.setColour(juce::DrawableButton::backgroundColourId, findColour(StyleSheet::backgroundColorId));
    loadButton.setColour(juce::DrawableButton::backgroundOnColourId, findColour(StyleSheet::backgroundColorId));
    loadButton.setColour(StyleSheet::textColorId, juce::Colours::red);
    loadButton.addListener(this);

    refreshButton.setColour(StyleSheet::raisedColorId, juce::Colours::red);
    refreshButton.onClick = [this] {
        if (auto* p = getSampler())
            p->refreshAssetMeta(true);
    };

    setName("WaveformViewer");
    setSamplePlayer(player);
    addChildComponent(refreshButton);
    addAndMakeVisible(loadButton);
    addChildComponent(purchaseButton);

    for (int i = 0; i < CueControl::numCues; ++i)
    {
        auto* indicator = indicators.add(new PositionIndicator(getSampler(), i));
        addAndMakeVisible(indicator);
        indicator->checkLocation(visibleStart, visibleWidth);
        indicator->onClick = [this, i] {
            // Setting the flag on every handle, not just the clicked one, keeps a single handle
            // selected.
            selectedCue = i;
            for (auto* each : indicators)
                each->selected = each->getIndex() == selectedCue;
            repaint();
        };
    }

    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    visibleStart = 0.0f;
    visibleWidth = 1.0f;
    startTimer(timerMs);
    setOpaque(true);
    // Matches selectedCue, which starts at 0.
    indicators[0]->selected = true;
    refreshUI();
}

WaveformViewer::~WaveformViewer()
{
    // Cancelled first so that a queued refresh can't run on a view being torn down.
    cancelPendingUpdate();
    if (navigator != nullptr)
        navigator->removeChangeListener(this);
    if (auto* p = getSampler())
        p->removeChangeListener(this);
    indicators.clear();
    navigator.reset();
}

void WaveformViewer::setSamplePlayer(SamplePlayer* player)
{
    // Null is ignored, so the view keeps the player it has.
    if (player == nullptr || player == getSampler())
        return;

    for (auto* indicator : indicators)
        indicator->sampler = player;
    // A navigator is tied to its player at construction, so a new player needs a new one, which
    // starts with the window over the whole file.
    if (navigator != nullptr)
    {
        navigator->removeChangeListener(this);
        removeChildComponent(navigator.get());
        navigator.reset();
    }
    // Must come before sampler is overwritten: afterwards the old player can't be reached and
    // would keep this view as a listener.
    if (auto* old = getSampler())
        old->removeChangeListener(this);

    sampler = player;
    player->addChangeListener(this);
    // With a notification JUCE would also send a click, and buttonClicked would then clear the
    // loaded player.
    loadButton.setToggleState(player->isLoaded(), juce::dontSendNotification);
    navigator = std::make_unique<WaveNavigator>(player);
    // Shown for tracks only; the refresh decides once the view is ready.
    addChildComponent(navigator.get());
    navigator->setVisible(player->isTrack());
    navigator->addChangeListener(this);
    path.clear();
    refreshUI();
}

bool WaveformViewer::isOnScreen() const { return isShowing() || (RefreshReadiness::isForcedReady() && isVisible()); }

// Gives 0 without a player or while the clip loads, so hasDrawableClip needs just one comparison.
float WaveformViewer::clipLength() const
{
    auto* p = getSampler();
    return p != nullptr && ! p->getClip().isLoading() ? (float) p->clipLength() : 0.0f;
}

bool WaveformViewer::hasDrawableClip() const { return clipLength() > 0.0f; }

void WaveformViewer::refreshUI()
{
    auto* player = getSampler();
    if (player == nullptr || ! RefreshReadiness::isReady(*this, true))
        return;

    const bool track = player->isTrack();
    if (navigator != nullptr)
    {
        navigator->refreshFile();
        navigator->setVisible(track);
    }
    // Read before resized is called below, which places the handles by these two values.
    if (track && navigator != nullptr)
    {
        visibleStart = (float) navigator->start;
        visibleWidth = (float) navigator->width;
    }
    else
    {
        visibleStart = 0.0f;
        visibleWidth = 1.0f;
    }

    for (auto* indicator : indicators)
        indicator->setVisible(false);
    loadButton.setToggleState(player->isLoaded(), juce::dontSendNotification);
    loadButton.repaint();
    resized();
    repaint();
}

void WaveformViewer::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 400 x 100, s is 25. The load button sits at x 188, y 25 while nothing is loaded and
    // shrinks into the top right corner afterwards; the navigator takes y 75 to 100.
    const int s = std::max(h / 4, 15);
    auto* player = getSampler();
    // The compact bar hid the children; at a full height they come back.
    if (h >= compactHeight)
    {
        setOpaque(true);
        loadButton.setVisible(true);
        if (navigator != nullptr && player != nullptr)
            navigator->setVisible(player->isTrack());
    }
    if (player != nullptr && player->isLoaded())
        loadButton.setBounds(w - 20, 2, 18, 18);
    else
        loadButton.setBounds(w / 2 - s / 2, h / 2 - s, s, s);

    if (navigator != nullptr)
        navigator->setBounds(1, 3 * h / 4, w - 2, h / 4);
    for (auto* indicator : indicators)
        indicator->checkLocation(visibleStart, visibleWidth);
    RebuildPath();
}

void WaveformViewer::timerCallback()
{
    auto* player = getSampler();
    if (player == nullptr || ! isVisible())
        return;
    // Asking whether the view shows costs a question to the window system: only the ticks with work ask.
    const int next = (tick + 1) % 10;
    // Ticks come every 10 ms and next wraps to 0 on each tenth, so rebuilding happens at most
    // every 100 ms. An empty path counts as work, so a build that gave nothing is tried again.
    const bool rebuild = next == 0 && (player->isRecording() || player->isStacking() || path.isEmpty());
    // A scrub target of -1 means no scrub. The tick count still moves on here, or the tenth tick
    // would not come round.
    if ((! rebuild && scrubTarget == -1.0) || ! isOnScreen())
    {
        tick = next;
        return;
    }
    tick = next;
    if (rebuild)
        RebuildPath();
    // Runs on each 10 ms tick while a target is set, not just on the tenth.
    if (scrubTarget != -1.0)
        player->adjustFreqToGetTo((int) scrubTarget);
}

void WaveformViewer::buttonClicked(juce::Button* button)
{
    auto* player = getSampler();
    if (button != &loadButton || player == nullptr)
        return;

    // One button does both jobs, chosen by the player's state and not by the toggle: a loaded
    // player is cleared, and it takes another click to open the browser.
    if (player->isLoaded())
    {
        player->clear();
        loadButton.setToggleState(false, juce::dontSendNotification);
        return;
    }
    if (auto& opener = browserOpener())
        opener(*player);
    else
        openBrowser(*player);
}

void WaveformViewer::setCueClick(std::function<void(int)> onCueClick)
{
    // Replaces the constructor's handlers, so clicks no longer set selectedCue. Each handler keeps
    // its own copy of the function and index; an empty function makes clicks do nothing and does
    // not bring selection back.
    for (auto* indicator : indicators)
        indicator->onClick = [onCueClick, i = indicator->getIndex()] {
            if (onCueClick)
                onCueClick(i);
        };
}

// Several messages arriving before the update runs lead to a single refresh.
void WaveformViewer::changeListenerCallback(juce::ChangeBroadcaster*) { triggerAsyncUpdate(); }

void WaveformViewer::handleAsyncUpdate()
{
    // Called directly because refreshUI returns early while the view isn't ready. When it does go
    // on, resized calls RebuildPath again with the navigator's current window.
    RebuildPath();
    refreshUI();
}
