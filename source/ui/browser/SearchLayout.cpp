/*
 * Builds the search panel, turns its controls into searches and reacts to changes elsewhere. A
 * control writes to the client's search record under the client's lock, then refreshSearch empties
 * the old results and starts the local search, the online one or both, as the record says. Changes
 * in the library or plug-in ask for another local search, while those of the client lead to
 * dispatchAnswers. On destruction the listeners go first, then the threads, and searchLock is
 * taken only after both threads have ended.
 */
#include "ui/browser/SearchLayout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "online/LibraryManager.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/SearchColsPackColumn.h"
#include "ui/browser/SearchColsPresetColumn.h"

juce::CriticalSection SearchLayout::searchLock;

namespace
{
void setButtonImages(juce::DrawableButton& button, juce::DrawablePath StyleSheet::*off,
                     juce::DrawablePath StyleSheet::*on)
{
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return;
    const auto offImage = (sheet->*off).createCopy();
    const auto onImage = (sheet->*on).createCopy();
    // The button makes its own copies of the drawables, so the local ones may be freed on return.
    // The fifth image is the one for the toggled-on state.
    button.setImages(offImage.get(), nullptr, nullptr, nullptr, onImage.get());
}
} // namespace

SearchLayout::SearchLayout(InternalPlugin* p) : plugin(p), columns(p)
{
    setName("search layout");
    self = this;
    library = sharedData->getLibrary();
    api = library != nullptr ? &library->api : nullptr;

    setColour(StyleSheet::deepBackgroundColorId, juce::Colours::transparentBlack);
    addAndMakeVisible(columns);
    columns.linkSearchResults(results);

    if (api != nullptr)
    {
        const juce::ScopedLock sl(api->searchLock);
        api->lastSearch.reset();
        api->lastSearch.productName = p != nullptr ? p->getName() : juce::String();
        api->lastSearch.searchType = presetsAndPacks;
    }

    addAndMakeVisible(searchBox);
    searchBox.setEditable(true, false, false);
    searchBox.addListener(this);
    setAlwaysOnTop(true);
    setRepaintsOnMouseActivity(true);
    toFront(false);

    setButtonImages(localButton, &StyleSheet::homeIcon, &StyleSheet::homeOnIcon);
    setButtonImages(onlineButton, &StyleSheet::globeIcon, &StyleSheet::globeOnIcon);
    localButton.setTooltip("Search local");
    onlineButton.setTooltip("Search online");
    for (auto* button : { &localButton, &onlineButton })
    {
        addAndMakeVisible(*button);
        button->setConnectedEdges(juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        button->setClickingTogglesState(true);
        button->setToggleState(true, juce::dontSendNotification);
        button->addListener(this);
        button->setColour(StyleSheet::raisedColorId, juce::Colours::transparentBlack);
    }

    refreshUI();
    setInterceptsMouseClicks(true, true);
    addMouseListener(this, true);

    // This must come before refreshSearch below, which reads the type from the record.
    if (api != nullptr && p != nullptr && p->getName() == LibraryManager::samplePlayerName)
    {
        const juce::ScopedLock sl(api->searchLock);
        api->lastSearch.searchType = clipsAndPacks;
    }

    refreshSearch(true);
    refreshUI();

    if (api != nullptr)
        api->addChangeListener(this);
    if (p != nullptr)
        p->addChangeListener(this);
    if (library != nullptr)
        library->addChangeListener(this);
    // JUCE ties the listener to this ValueTree object, so it stays registered when another node is
    // assigned to focused.
    focused.addListener(this);
}

SearchLayout::~SearchLayout()
{
    if (library != nullptr)
        library->removeChangeListener(this);
    if (api != nullptr)
        api->removeChangeListener(this);
    if (plugin != nullptr)
        plugin->removeChangeListener(this);
    focused.removeListener(this);
    stopTimer();
    cancelPendingUpdate();

    // Both workers look at their exit flag between entries, so waiting costs at most one entry; a
    // killed thread could leave searchLock held for every panel of the process.
    parser.signalThreadShouldExit();
    searchThread.signalThreadShouldExit();
    // Both waits have no time limit and come before searchLock is taken, since a worker waiting
    // for that lock to merge could otherwise never finish.
    parser.waitForThreadToExit(-1);
    searchThread.waitForThreadToExit(-1);

    // The columns stop listening first, so no merge still running elsewhere reaches them half-destroyed.
    const juce::ScopedLock sl(searchLock);
    results.removeListener(&columns);
}

SearchParameters SearchLayout::getSearchParams() const
{
    if (api == nullptr)
        return {};
    return api->getLastSearch();
}

// Compares by number, so the order of the SearchType values matters here.
bool SearchLayout::isClipSearch() const { return getSearchParams().searchType <= 1; }

bool SearchLayout::isPackMode() const
{
    const auto type = getSearchParams().searchType;
    return type == clipPacks || type == presetPacks;
}

void SearchLayout::showLocalLibrary(bool on)
{
    localButton.setToggleState(on, juce::dontSendNotification);
    refreshUI();
}

void SearchLayout::setSearchMode(SearchType type)
{
    if (api != nullptr)
    {
        // The scope releases the record's lock before refreshSearch goes on to take searchLock, so
        // this method does not nest the two.
        const juce::ScopedLock sl(api->searchLock);
        api->lastSearch.searchType = type;
    }
    refreshSearch(true);
}

void SearchLayout::refreshUI()
{
    auto* peer = getPeer();
    // Without a window, as during construction, there is no peer and nothing is laid out.
    if (peer != nullptr && peer->getNativeHandle() != nullptr && getTopLevelComponent() != nullptr && isVisible()
        && getWidth() >= 1 && getHeight() >= 1)
        resized();
}

void SearchLayout::refreshSearch(bool reset)
{
    // Clearing comes before either search starts, or it would wipe out their first finds.
    if (reset)
        clearSearch();

    // One copy of the record serves both checks and the online request, so a change made meanwhile
    // cannot split them.
    const auto search = getSearchParams();
    if (search.searchLocal)
        searchLocal();
    if (search.searchOnline && api != nullptr)
        api->refreshSearch(search, reset);

    refreshUI();
    startTimer(33);
}

void SearchLayout::clearSearch()
{
    // A running local search sees the request at its next entry and lets go of searchLock, so this waits
    // for one merge at most; whatever it still finds is merged before the clear.
    localSearchPending = 1;
    {
        const juce::ScopedLock sl(searchLock);
        // The tree is emptied in place, not replaced, because the columns were linked to this very
        // tree in the constructor.
        results.removeAllChildren(nullptr);
        results.removeAllProperties(nullptr);
        columns.getPackColumn().clear();
        columns.getPresetColumn().clear();
        focused = juce::ValueTree();
    }

    if (auto* window = findParentComponentOfClass<PresetBrowserLayout>())
        window->hidePropertiesBox();
}

void SearchLayout::labelTextChanged(juce::Label* label)
{
    if (label != &searchBox || api == nullptr)
        return;

    const auto text = searchBox.getText();
    {
        const juce::ScopedLock sl(api->searchLock);
        if (text.equalsIgnoreCase(searchBox.getPlaceholder()))
        {
            // With no search text set there is nothing to undo, so returning here spares the
            // results a needless reset.
            if (api->lastSearch.searchText.isEmpty())
                return;
            api->lastSearch.searchText = {};
        }
        else
        {
            api->lastSearch.searchText = text;
            // A new text starts again at the first page and drops the pack id and name left from
            // an earlier search.
            api->lastSearch.page = 1;
            api->lastSearch.packId = -1;
            api->lastSearch.packName = {};
        }
    }
    refreshSearch(true);
}

void SearchLayout::buttonClicked(juce::Button* button)
{
    if (button != &localButton && button != &onlineButton)
        return;
    if (api != nullptr)
    {
        const juce::ScopedLock sl(api->searchLock);
        // Both states are copied whichever button was clicked; JUCE has already flipped the toggle
        // when the listener runs.
        api->lastSearch.searchLocal = localButton.getToggleState();
        api->lastSearch.searchOnline = onlineButton.getToggleState();
    }
    refreshUI();
    refreshSearch(true);
}

void SearchLayout::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == library || (plugin != nullptr && source == plugin.get()))
    {
        if (! searchThread.isThreadRunning())
            searchLocal();
        // Several changes before the next message-loop turn are joined into one refreshUI.
        triggerAsyncUpdate();
        return;
    }
    if (api != nullptr && source == api)
    {
        dispatchAnswers();
        return;
    }
    if (getSearchParams().searchText.isEmpty())
        triggerAsyncUpdate();
}

void SearchLayout::handleAsyncUpdate() { refreshUI(); }

void SearchLayout::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    if (property == juce::Identifier("balance"))
    {
        // If this changes the value, the listener runs again at once with "owned" and reaches the
        // block below, before the refresh is posted.
        if (focused.getNumChildren() > 0)
            focused.getChild(0).setProperty("owned", 1, nullptr);
        // Posted because the property may change on another thread; the weak reference covers a
        // panel deleted before the message arrives.
        juce::MessageManager::callAsync([weak = self] {
            if (weak != nullptr)
                weak->refreshUI();
        });
    }

    if (property == juce::Identifier("owned") && plugin != nullptr && focused.getNumChildren() > 0)
    {
        auto child = focused.getChild(0);
        // The differing defaults keep two missing ids from matching: -1 is not -2, so the
        // plug-in's record is left alone.
        if (int(plugin->getCurrentMetadata().getProperty("id", -1)) == int(child.getProperty("id", -2)))
            plugin->updateLibraryMeta(child, false);
    }
}
