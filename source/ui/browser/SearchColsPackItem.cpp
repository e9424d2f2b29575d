/*
 * Runs one pack card: its buttons, its picture and its link to the pack's files on disk. refreshUI
 * posts applyRefresh, which sets the buttons, tries the linked picture, falls back to one in the
 * pack's folder, and ends with resized and repaint. Downloads of packs and pictures are followed
 * by polling: whoever starts one starts the timer, and timerCallback refreshes until nothing is
 * pending. packNode is shared with the result tree, so its properties are read under
 * SearchLayout::searchLock, while image, imageRequested and imageRequests carry the picture's
 * state from one refresh to the next.
 */
#include "ui/browser/SearchColsPackItem.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "ui/browser/ImageCheck.h"
#include "ui/browser/SearchLayout.h"
#include "ui/toolkit/RefreshReadiness.h"

SearchCols::PackColumn::PackItem::PackItem(juce::ValueTree pack) : packNode(std::move(pack))
{
    {
        // Named after its pack, so a report of the window lists the cards by what they show.
        const juce::ScopedLock sl(SearchLayout::searchLock);
        setName(packNode["name"].toString());
    }
    viewButton.setTooltip("Explore");
    viewButton.setColour(juce::TextButton::buttonColourId, juce::Colours::darkgoldenrod);
    viewButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::gold);
    viewButton.setColour(StyleSheet::raisedColorId, juce::Colours::gold);
    viewButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    buyButton.setTooltip("Unlock");
    buyButton.setColour(juce::TextButton::buttonColourId, juce::Colours::green);
    buyButton.setColour(StyleSheet::raisedColorId, juce::Colours::green);
    buyButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    downloadButton.setTooltip("Download");
    setIcons();
    addAndMakeVisible(viewButton);
    addAndMakeVisible(buyButton);
    addAndMakeVisible(downloadButton);

    // Without a library api stays null, and the methods that use it test for that first.
    if (auto* library = sharedData->getLibrary())
        api = &library->api;
    // A new component has width 0, so this gives 0 and the fallback of 100 applies. A height of 0
    // would make the card start invisible.
    currentHeight = float(juce::jmin(getWidth() / 2, 200));
    if (currentHeight == 0.0f)
        currentHeight = 100.0f;

    refreshUI();
    viewButton.onClick = [this] { viewPackItems(); };
    buyButton.onClick = [this] {
        if (api != nullptr)
            api->purchasePresetPack(packId());
    };
    downloadButton.onClick = [this] { downloadClicked(); };
    refreshUI();
}

SearchCols::PackColumn::PackItem::~PackItem() { stopTimer(); }

void SearchCols::PackColumn::PackItem::setIcons()
{
    // The icons belong to the StyleSheet look-and-feel; under another one the buttons simply keep
    // no images.
    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    if (sheet == nullptr)
        return;
    // The fifth image is the one drawn while the button is toggled on. applyRefresh toggles
    // downloadButton during a pack download, which turns its icon into the close icon for
    // cancelling.
    viewButton.setImages(&sheet->listIcon, nullptr, nullptr, nullptr, &sheet->listOnIcon);
    buyButton.setImages(&sheet->lockIcon, &sheet->priceIcon, nullptr, nullptr, &sheet->lockIcon);
    downloadButton.setImages(&sheet->downloadIcon, nullptr, nullptr, nullptr, &sheet->closeIcon);
}

// Returns -1 for a pack without an id.
int SearchCols::PackColumn::PackItem::packId() const
{
    const juce::ScopedLock sl(SearchLayout::searchLock);
    return packNode.getProperty("id", -1);
}

juce::String SearchCols::PackColumn::PackItem::packName() const
{
    const juce::ScopedLock sl(SearchLayout::searchLock);
    const auto name = packNode["name"].toString();
    return name.isNotEmpty() ? name : packNode["pack_name"].toString();
}

juce::String SearchCols::PackColumn::PackItem::pluginName() const
{
    juce::String name;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        name = packNode["plugin"].toString();
    }
    // A pack that names no plug-in is taken to belong to the one this browser serves. The parent
    // search works only once the card sits inside a SearchLayout; before that the result can be
    // empty, and callers check for it.
    if (name.isEmpty())
        if (auto* layout = findParentComponentOfClass<SearchLayout>())
            if (auto* plugin = layout->getPlugin())
                name = plugin->getName();
    return name;
}

bool SearchCols::PackColumn::PackItem::isDownloading() const
{
    auto* library = sharedData->getLibrary();
    return library != nullptr && library->isDownloadingPack(packId());
}

int SearchCols::PackColumn::PackItem::getTargetHeight() const
{
    // At a width of 300 a focused card aims for min(300, 200) = 200 and the others for 150. The
    // column's timer reads this on each tick, so a changed width or focus needs no extra
    // bookkeeping here.
    return juce::jmin(focused ? getWidth() : getWidth() / 2, 200);
}

void SearchCols::PackColumn::PackItem::viewPackItems()
{
    if (api == nullptr)
        return;
    const int id = packId();
    {
        // Paging goes back to the first page before the pack's items are requested, so that a page
        // number left from an earlier list does not carry over.
        const juce::ScopedLock sl(api->searchLock);
        api->lastSearch.page = 1;
        api->lastSearch.numPages = 1;
    }
    bool clipPack = false, hasId = false;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        // A "producer" property marks a pack of clips; other packs are treated as presets and need
        // an id, without which nothing is requested.
        clipPack = packNode.hasProperty("producer");
        hasId = packNode.hasProperty("id");
    }
    if (clipPack)
        api->viewPack(id, 1);
    else if (hasId)
        api->viewPresetPackItems(id);
}

void SearchCols::PackColumn::PackItem::downloadClicked()
{
    auto* library = sharedData->getLibrary();
    if (library == nullptr)
        return;
    juce::String plugin;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        plugin = packNode["plugin"].toString();
    }
    const int id = packId();
    // One button both starts and cancels, depending on whether this pack is being downloaded at
    // the moment of the click.
    if (library->isDownloadingPack(id))
        library->cancelPackDownload();
    else
        library->downloadPack(plugin, id);
    resized();
    // The timer repaints the progress ten times a second and stops itself in timerCallback once
    // the download and the picture are settled.
    startTimer(100);
}

void SearchCols::PackColumn::PackItem::resized()
{
    const bool downloading = isDownloading();
    const int w = getWidth(), h = getHeight();
    // For a card of 200 by 200, s = min(33, 30) = 30 and y = 166. The explore button starts at x =
    // 68 and the download button at 102, leaving 4 pixels between them around the centre. During a
    // download a single 20-pixel button sits centred at x = 90.
    const int s = juce::jmin(w / 6, 30);
    const int y = h - s - 4;
    viewButton.setBounds(w / 2 - s - 2, y, s, s);
    if (downloading)
        downloadButton.setBounds(w / 2 - 10, y, 20, 20);
    else
        downloadButton.setBounds(w / 2 + 2, y, s, s);
    buyButton.setVisible(false);

    const auto name = packName();
    // The "All" and "User" groups offer neither exploring nor downloading, so their buttons are
    // hidden and the focus logic below is skipped.
    if (name == "All" || name == "User")
    {
        viewButton.setVisible(false);
        downloadButton.setVisible(false);
        return;
    }
    // The column's focusedPack decides the focus, so a card laid out after a focus change corrects
    // its own flag. Outside a column the flag keeps its value.
    if (auto* column = findParentComponentOfClass<PackColumn>())
        focused = column->focusedPack.isValid() && column->focusedPack == packNode;
    viewButton.setVisible(focused && ! downloading);
    downloadButton.setVisible(focused);
}

void SearchCols::PackColumn::PackItem::refreshUI()
{
    // A card that is not ready drops the request rather than queueing it. A ready one defers the
    // work to a later message, and the SafePointer covers a card deleted in between.
    if (! RefreshReadiness::isReady(*this, true))
        return;
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<PackItem>(this)] {
        if (safe != nullptr)
            safe->applyRefresh();
    });
}

// Hands back two results: link receives the address even when the returned file is empty, so
// callers test both. "image_link" is preferred and "artwork_link" is used only when it is empty.
juce::File SearchCols::PackColumn::PackItem::pictureLink(juce::String& link) const
{
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        link = packNode["image_link"].toString();
        if (link.isEmpty())
            link = packNode["artwork_link"].toString();
    }
    if (link.isEmpty())
        return {};
    // Only a file inside the downloads folder is ever fetched or deleted; an address that maps to the
    // folder itself (or anywhere else) has no local picture.
    const auto local = getLocalFileForDownload(juce::URL(link));
    return local.isAChildOf(downloadDirectory()) ? local : juce::File();
}

void SearchCols::PackColumn::PackItem::applyRefresh()
{
    const bool downloading = isDownloading();
    viewButton.setVisible(! downloading);
    buyButton.setVisible(! downloading);
    downloadButton.setToggleState(downloading, juce::dontSendNotification);

    // The linked picture goes first and the disk is searched only if no valid image came of it.
    // The resized call comes last because it has the final say on which buttons are visible,
    // overriding the settings above.
    refreshPicture();
    if (! image.isValid())
        findPictureOnDisk();
    resized();
    repaint();
}

void SearchCols::PackColumn::PackItem::refreshPicture()
{
    juce::String link;
    const auto local = pictureLink(link);
    if (link.isEmpty() || local == juce::File())
        return;
    // The picture shown is of this file and was whole when it was read: nothing to read again.
    if (imageFile == local.getFullPathName() && image.isValid() && (api == nullptr || ! api->isDownloading(local)))
        return;

    if (local.existsAsFile() && ! ImageCheck::isImageComplete(local))
    {
        // A cut-off download: gone, and asked for again below while requests remain.
        local.deleteFile();
        imageRequested = false;
    }

    if (local.existsAsFile())
    {
        // A file still being written is not decoded; the card looks again in half a second.
        if (api != nullptr && api->isDownloading(local))
        {
            startTimer(500);
            return;
        }
        if (imageFile == local.getFullPathName() && image.isValid())
            return;
        imageRequested = false;
        // A file whose extension no image format handles is left on disk and not decoded, and no
        // new request is made for it.
        if (juce::ImageFileFormat::findImageFormatForFileExtension(local) == nullptr)
            return;
        imageFile = local.getFullPathName();
        // imageFile is set together with image, so the check at the top can tell that this very
        // file is already loaded and skip reading it on later refreshes.
        image = ImageCheck::loadBounded(local);
        if (image.isValid())
            return;
        // Undecodable or too large: gone, and fetched again while requests remain.
        local.deleteFile();
        imageRequested = false;
        // With a limit of 2, a first broken picture leaves imageRequests at 1, so the timer leads
        // to a second fetch. If that is broken too, the count is 2 and the card stops asking.
        if (imageRequests < maxImageRequests)
            startTimer(500);
        return;
    }

    // A fetch that ended without a file (the service refused it) counts as one of the card's requests.
    if (imageRequested && api != nullptr && ! api->isDownloading(local) && api->getNumQueuedRequests() == 0
        && ! api->isThreadRunning())
        imageRequested = false;

    if (! imageRequested && imageRequests < maxImageRequests && api != nullptr)
    {
        api->download(juce::URL(link));
        // The flag keeps later refreshes from queueing the same address again, while the count
        // limits requests over the card's life.
        imageRequested = true;
        ++imageRequests;
    }
    if (imageRequested)
        startTimer(500);
}

juce::File SearchCols::PackColumn::PackItem::packFolder()
{
    const auto name = packName();
    auto* library = sharedData->getLibrary();
    bool clipPack = false;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        clipPack = packNode.hasProperty("producer");
    }

    if (clipPack)
    {
        // The folder named after the pack is tried first, as it needs no library and no lock.
        // Failing that, the folder of the first listed clip of this pack whose file exists is
        // used.
        if (const auto folder = appDir().getChildFile("Samples").getChildFile(name); folder.isDirectory())
            return folder;
        if (library == nullptr)
            return {};
        const juce::ScopedLock sl(SearchLayout::searchLock);
        // The search lock is taken before the library's lock, here and in isLocalPack. Keep that
        // order in new code: two threads taking them in opposite orders could deadlock.
        const juce::ScopedLock libraryLock(library->getLock());
        for (const auto& entry : library->samples)
            if (entry["pack"].toString().equalsIgnoreCase(name))
                if (const juce::File file(entry["path"].toString());
                    juce::File::isAbsolutePath(file.getFullPathName()) && file.existsAsFile())
                    return file.getParentDirectory();
        return {};
    }

    const auto plugin = pluginName();
    if (plugin.isEmpty() || name.isEmpty())
        return {};
    // Both names go through the same conversion as in isLocalPack, so the two methods look for the
    // same folder. The factory folder is tried before the user's, and wins when both exist.
    const auto pluginFolder = toPathComponentName(plugin), packFolderName = toPathComponentName(name);
    for (const auto& root : { factoryPresetDir(), presetDir() })
        if (const auto folder = root.getChildFile(pluginFolder).getChildFile(packFolderName); folder.isDirectory())
            return folder;
    if (library == nullptr)
        return {};

    const juce::ScopedLock sl(SearchLayout::searchLock);
    const juce::ScopedLock libraryLock(library->getLock());
    for (const auto& entry : library->getPresetsListFor(plugin))
    {
        if (! entry["pack"].toString().equalsIgnoreCase(name))
            continue;
        const auto file = toPathComponentName(entry["name"].toString()) + ".fx";
        for (const auto& root : { presetDir(), factoryPresetDir() })
            if (const auto folder = root.getChildFile(pluginFolder).getChildFile(packFolderName);
                folder.getChildFile(file).existsAsFile())
                return folder;
    }
    return {};
}

void SearchCols::PackColumn::PackItem::findPictureOnDisk()
{
    const auto folder = packFolder();
    if (! folder.isDirectory())
        return;
    // The search is not recursive, so only pictures lying directly in the folder count, and the
    // first one found is used.
    const auto pictures = folder.findChildFiles(juce::File::findFiles, false, "*.png;*.jpg;*.jpeg");
    if (pictures.isEmpty() || juce::ImageFileFormat::findImageFormatForFileExtension(pictures[0]) == nullptr)
        return;
    imageFile = pictures[0].getFullPathName();
    image = ImageCheck::loadBounded(pictures[0]);
}

bool SearchCols::PackColumn::PackItem::isLocalPack()
{
    const auto name = packName();
    // These two groups count as local without a look at the disk or the library.
    if (name == "All" || name == "User")
        return true;

    auto* library = sharedData->getLibrary();
    if (const auto plugin = pluginName(); plugin.isNotEmpty())
    {
        const auto pluginFolder = toPathComponentName(plugin), packFolderName = toPathComponentName(name);
        // An existing folder settles the question before the library is consulted. The entries are
        // searched only afterwards, by pack name without regard to case, since they need both
        // locks.
        for (const auto& root : { factoryPresetDir(), presetDir() })
            if (root.getChildFile(pluginFolder).getChildFile(packFolderName).isDirectory())
                return true;
        if (library != nullptr)
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            const juce::ScopedLock libraryLock(library->getLock());
            for (const auto& entry : library->getPresetsListFor(plugin))
                if (entry["pack"].toString().equalsIgnoreCase(name))
                    return true;
        }
    }

    // This runs for preset packs as well: unlike packFolder, the method does not look at
    // "producer", so a match among the samples also makes the pack local.
    if (appDir().getChildFile("Samples").getChildFile(name).isDirectory())
        return true;
    if (library == nullptr)
        return false;
    const juce::ScopedLock sl(SearchLayout::searchLock);
    const juce::ScopedLock libraryLock(library->getLock());
    for (const auto& entry : library->samples)
        if (entry["pack"].toString().equalsIgnoreCase(name))
            return true;
    return false;
}

void SearchCols::PackColumn::PackItem::timerCallback()
{
    juce::String link;
    const auto local = pictureLink(link);
    // A picture is pending while its file is absent and a request is either running or still
    // allowed. With no file, imageRequested false and imageRequests at 2, nothing is pending and
    // the timer may stop.
    const bool picturePending = link.isNotEmpty() && local != juce::File() && ! local.existsAsFile()
                                && (imageRequested || imageRequests < maxImageRequests);
    if (! isDownloading() && ! picturePending)
        stopTimer();
    // Runs even on the tick that stops the timer, so the finished state gets shown. The posted
    // refresh may start the timer again through refreshPicture.
    refreshUI();
    repaint();
}

bool SearchCols::PackColumn::PackItem::isInterestedInFileDrag(const juce::StringArray&)
{
    return sharedData->isUserAdmin();
}

void SearchCols::PackColumn::PackItem::filesDropped(const juce::StringArray& files, int, int)
{
    // Only the menu is kept from non-administrators: the service itself decides who may change a pack.
    if (! sharedData->isUserAdmin() || files.isEmpty() || api == nullptr)
        return;
    // Only the first of several dropped files is considered, and it is recognised by the ending of
    // its name, not by its content.
    const auto& path = files[0];
    if (! (path.endsWith("png") || path.endsWith("jpeg") || path.endsWith("jpg")))
        return;

    bool clipPack = false;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        clipPack = packNode.hasProperty("producer");
    }
    const int id = packId();
    // The kind of pack selects the endpoint. withFileToUpload attaches the picture to the request
    // as a form upload named "pack_image", next to the pack's id.
    const auto url = juce::URL(ServiceAddress::endpoint(clipPack ? "clips/pack/update/" : "presets/pack/update/"))
                         .withParameter("id", juce::String(id))
                         .withFileToUpload("pack_image", juce::File(path), "image");
    api->addRequest(url, API_Adaptor::RequestType::apiCall, juce::File());
    // The pack's info is asked for after the upload request has been added, using the call that
    // matches the kind of pack.
    if (clipPack)
        api->getAudioPackInfo(id);
    else
        api->getPresetPackInfo(id);
}
