// The editor's files: the picture of the space it shows and uploads, and responses chosen on disk.
#include "ui/effects/convolution/TessarineUI.h"

#include "effects/convolution/TessarineProcessor.h"
#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "ui/effects/convolution/TessarineThumbnails.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
const juce::String clipInfoPath { "clip/get_audio_info/" };

bool hasExtensionAmong(const juce::File& file, std::initializer_list<const char*> extensions)
{
    // The extension only has to contain one of the entries, ignoring case, so "aif" accepts
    // ".AIFF" as well.
    const auto extension = file.getFileExtension();
    for (const char* e : extensions)
        if (extension.containsIgnoreCase(e))
            return true;
    return false;
}

// The clip an answer was asked for: its "id" field, or -1.
int clipIdOf(const API_Adaptor::Response& answer)
{
    const auto i = answer.url.getParameterNames().indexOf("id");
    return i >= 0 ? answer.url.getParameterValues()[i].getIntValue() : -1;
}
} // namespace

void TessarineUI::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // The two sources are handled differently on purpose: a processor change runs the full
    // refresh, which sends a request, while an answer from the client is only displayed. Calling
    // refreshUI() for an answer would ask again, and each answer would then trigger the next
    // request.
    if (source == processor)
    {
        refreshUI();
    }
    else if (source == &api && RefreshReadiness::isReady(*this, true))
    {
        // An answer arrived: the picture it names, if it is the current clip's.
        const int id = processor->getAssetId();
        if (id != -1)
            showLinkedThumbnail(id);
    }
}

void TessarineUI::clearPicture()
{
    // The picture may have been set by link or by file, so both are emptied.
    imageBox.setImageURL({});
    imageBox.setImageFile({});
}

void TessarineUI::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    // Set only after the readiness test, so a call that came too early leaves the timer polling.
    refreshedOnce = true;

    const int id = processor->getAssetId();
    if (id == -1)
    {
        // An asset id of -1 means there is no clip to ask about, so a picture left from the
        // previous preset is removed.
        clearPicture();
        return;
    }
    // Shows what is already at hand before the request goes out, so the editor need not stay
    // without a picture until the answer comes.
    if (! showLinkedThumbnail(id))
        showNamedThumbnail();
    // Asked again each time: the answer is kept only a few seconds, and its change message shows it.
    api.getClipInfo(id, false, false);
}

bool TessarineUI::showLinkedThumbnail(int assetId)
{
    const auto answer = api.getMostRecentResponseOfType(juce::URL(ServiceAddress::endpoint(clipInfoPath)));
    // The latest answer may belong to a clip shown earlier, so its id is compared with the current
    // one. An answer without an id gives -1, which cannot match because both callers rule out -1
    // beforehand.
    if (clipIdOf(answer) != assetId || ! answer.tree.isValid() || ! answer.tree.hasProperty("thumb_link"))
        return false;

    const auto link = answer.tree["thumb_link"].toString();
    const auto local = TessarineThumbnails::localFileForLink(link, downloadDirectory());
    if (local.existsAsFile())
    {
        imageBox.setImageFile(local);
        // The name of the local file is noted in the preset's metadata; the null argument means
        // that the change is not undoable.
        processor->getCurrentMetadata().setProperty("thumb_fileName", local.getFileName(), nullptr);
    }
    else
    {
        imageBox.setImageURL(link);
    }
    // True for a link without a local copy too, so refreshUI() does not replace it with the
    // thumbnail found by preset name.
    return true;
}

void TessarineUI::showNamedThumbnail()
{
    const auto name = processor->getCurrentMetadata()["preset_name"].toString();
    const auto file = TessarineThumbnails::namedThumbnail(name, TessarineThumbnails::thumbnailFolder());
    // namedThumbnail() returns an empty File when nothing fits, which does not exist and so leads
    // to clearing the old picture.
    if (file.existsAsFile())
        imageBox.setImageFile(file);
    else
        clearPicture();
}

void TessarineUI::loadImage(const juce::File& file)
{
    if (file == juce::File() || ! hasExtensionAmong(file, { "png", "jpg", "jpeg" }))
        return;
    imageBox.setImageURL(file.getFullPathName());

    const int assetId = processor->getAssetId();
    // The picture is shown in either case, but an upload needs a clip to attach it to. After
    // loadImpulseFile() the metadata has no "id", so a picture chosen then stays local until one
    // is set.
    if (processor->getCurrentMetadata().hasProperty("id") && assetId != -1)
        uploads.uploadAudioThumb(assetId, file, false);
}

//==== Responses from disk ============================================================================
void TessarineUI::loadImpulseFile(const juce::File& file)
{
    if (file == juce::File() || ! hasExtensionAmong(file, { "wav", "aif", "mp3", "aiff" }))
        return;
    // A file that does not load leaves the preset, its asset and the response playing as they were.
    if (processor->loadImpulseFromFile(file).failed())
        return;
    // The old picture belongs to the previous response and must not stay behind the new one.
    clearPicture();

    const auto name = file.getFileNameWithoutExtension();
    processor->newProgram();
    // Fetched after newProgram(), so the names go to the new preset. A ValueTree is a reference to
    // shared data, so changes made through meta reach the tree it was taken from.
    auto meta = processor->getCurrentMetadata();
    meta.setProperty("product_name", processor->getName(), nullptr);
    meta.setProperty("product_version", processor->getPlugVersion(), nullptr);
    meta.setProperty("name", name, nullptr);
    meta.setProperty("preset_name", name, nullptr);
    // An id left from an earlier preset would let loadImage() upload a picture to that preset's
    // clip.
    meta.removeProperty("id", nullptr);

    if (! sharedData->isUserAdmin())
        return;
    // Saving comes first because the search below looks for the preset on disk.
    processor->saveCurrentPreset();
    juce::File presetFile;
    // Searches subfolders too and takes the first .fx file whose name equals the response's, so
    // "Hall.wav" looks for "Hall.fx". With no match presetFile stays empty and the upload is still
    // called.
    for (const auto& found : processor->getUserPluginPresetFolder().findChildFiles(juce::File::findFiles, true, "*.fx"))
        if (found.getFileNameWithoutExtension() == name)
        {
            presetFile = found;
            break;
        }
    processor->getWebClient().uploadPreset(processor->getCurrentMetadata(), presetFile, false);
}

void TessarineUI::buttonClicked(juce::Button* button)
{
    if (button == &loadButton)
    {
        // Folders can be picked as well; one whose name lacks an audio extension is turned away by
        // loadImpulseFile().
        openChooser("*.wav;*.aif;*.aiff;*.mp3",
                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::canSelectDirectories,
                    [this](const juce::File& f) { loadImpulseFile(f); });
    }
    else if (button == &artButton)
    {
        openChooser("*.png;*.jpeg;*.jpg",
                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [this](const juce::File& f) { loadImage(f); });
    }
    else if (button == &controlsButton || button == &browserButton)
    {
        // The click has already flipped the toggle state, and resized() turns it into visibility.
        resized();
    }
}

void TessarineUI::openChooser(const juce::String& filter, int chooserFlags,
                              std::function<void(const juce::File&)> onChosen)
{
    // The chooser dies with the editor, and its callback with it.
    chooser = std::make_unique<juce::FileChooser>("Load Impulse Response", juce::File(), filter, true);
    // launchAsync() returns at once and the callback runs later, so the chooser has to be kept in
    // a member. On cancelling, getResult() is an empty File, which both load functions ignore.
    chooser->launchAsync(chooserFlags,
                         [onChosen = std::move(onChosen)](const juce::FileChooser& fc) { onChosen(fc.getResult()); });
}
