// The player's scene node "samplePlayer", its settings node and the file an unsaved recording is written
// to when the scene is saved.
#include "sampler/player/SamplePlayer.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"

namespace
{
const juce::Identifier sceneId { "samplePlayer" }, playModeId { "playMode" }, linkedId { "linkedTT" },
    entranceId { "entranceType" }, soloEntranceId { "soloEntranceType" }, tempoEntranceId { "tempoEntranceType" },
    packId { "pack" }, titleId { "title" };

juce::Identifier cueKey(int i) { return "playPoint" + juce::String(i); }
juce::Identifier loopKey(int i) { return "loopPoint" + juce::String(i); }

// A stored cue: a fraction of the clip, or -1 for an empty cue; anything else is no cue of ours.
bool isStorableCue(double v) { return std::isfinite(v) && (v == -1.0 || (v >= 0.0 && v <= 1.0)); }

double finiteOr(const juce::var& value, double fallback)
{
    const double v = value;
    return std::isfinite(v) ? v : fallback;
}

// Cues 0 to 3 fall back to the quarters of the clip; the others stay empty.
float defaultCue(int i) { return i < 4 ? (float) i / 4.0f : -1.0f; }
} // namespace

//==== Saving =========================================================================================
void SamplePlayer::saveScene(juce::ValueTree parent)
{
    auto node = parent.getOrCreateChildWithName(sceneId, nullptr);
    if (auto* host = getEffectsHost())
        host->saveEffectsChain(node);
    envelope->saveScene(node);
    node.setProperty(playModeId, (int) getPlayMode(), nullptr);

    if (hasSamples() && clip->getFile() == juce::File())
        if (const auto target = getUnsavedRecordingFile(); target != juce::File())
            clip->saveClipToFile(target);

    // Queued: saving a state never waits on the network.
    uploadAssets(false);

    clip->saveScene(node);
    auto* deck = getLinkedTurntable();
    node.setProperty(linkedId, deck != nullptr ? deck->getDeckIndex() + 1 : 0, nullptr);
    for (int i = cues.getNumCues(); --i >= 0;)
        node.setProperty(cueKey(i), cues.getCuePoint(i), nullptr);
    for (int i = 1; i >= 0; --i)
        node.setProperty(loopKey(i), (double) loopPoints[i]->getParamValue(), nullptr);
    node.setProperty(entranceId, entranceType.load(), nullptr);
    node.setProperty(soloEntranceId, soloEntranceType, nullptr);
    node.setProperty(tempoEntranceId, tempoEntranceType, nullptr);

    // The library's item of the file remembers the player's cues, loop points and modes.
    // Without a file there is no item: an empty path must not match an item that has none.
    const auto file = clip->getFile();
    if (auto* library = getSharedData().getLibrary(); library != nullptr && file.existsAsFile())
    {
        if (auto item = library->getItemWithPath(file.getFullPathName()); item.isValid())
        {
            const juce::ScopedLock sl(library->getLock());
            item.copyPropertiesFrom(node, nullptr);
        }
    }
}

juce::File SamplePlayer::getUnsavedRecordingFile()
{
    const auto metadata = getCurrentMetadata();
    auto pack = toLegalPathComponent(metadata[packId].toString());
    auto title = toLegalPathComponent(metadata[titleId].toString());
    if (pack.isEmpty())
        pack = userPackName;
    if (title.isEmpty())
        title = "untitled";

    const auto media = mediaDirectory();
    const auto folder = media.getChildFile(juce::String(getSharedData().getUserId())).getChildFile(pack);
    const auto file = folder.getChildFile(title).withFileExtension("wav");
    return file.isAChildOf(media) ? file : juce::File();
}

//==== Loading ========================================================================================
void SamplePlayer::loadScene(juce::ValueTree parent)
{
    clip->clear();
    if (juce::Thread::currentThreadShouldExit())
        return;
    loopEntered = false;
    loopOn = false;
    auto node = parent.getOrCreateChildWithName(sceneId, nullptr);

    // Older files kept the output node here; newer ones in "outNode", which the framework restored.
    auto& out = getOutputNode();
    bool holdsOutNode = true;
    for (auto* p : { &out.volume, &out.pan, &out.mute, &out.solo })
        holdsOutNode = holdsOutNode && node.getChildWithName(p->getNodeId()).isValid();
    if (holdsOutNode)
        out.loadScene(node);
    if (auto* host = getEffectsHost())
        host->loadEffectsChain(node);
    envelope->loadScene(node);

    for (int i = cues.getNumCues(); --i >= 0;)
    {
        double v = node.getProperty(cueKey(i), cues.getCuePoint(i));
        if (! isStorableCue(v))
            v = defaultCue(i);
        if (v < 0.0 && i < 4)
            v = defaultCue(i);
        cues.setCuePoint(i, v);
    }
    for (int i = 1; i >= 0; --i)
        loopPoints[i]->setParamValue((float) juce::jlimit(0.0, 1.0, finiteOr(node.getProperty(loopKey(i), 0.0), 0.0)));

    entranceType = (int) node.getProperty(entranceId, entranceType.load());
    soloEntranceType = node.getProperty(soloEntranceId, false);
    tempoEntranceType = node.getProperty(tempoEntranceId, tempoEntranceType);

    // A restored state never presses a pad: the buttons are up and no recorded press is left to play. The
    // list is emptied before the release, as a later press in it would stand over the release.
    if (auto* record = getMidiParam(recordParam))
        record->setParamValue(0.0f);
    juce::Array<int> pads { launchParam, playParam };
    for (int i = 0; i < cues.getNumCues(); ++i)
        pads.add(firstCueParam + i);
    const bool keepLaunch = launchValueKept.exchange(false);
    for (int i : pads)
        if (auto* p = getMidiParam(i))
        {
            p->getParam()->clearRealTimeData(-1.0e12, 1.0e12);
            if (i == launchParam && keepLaunch)
                continue;
            p->setParamValue(0.0f);
            p->getParam()->clearRealTimeData(-1.0e12, 1.0e12);
        }

    if (const int mode = node.getProperty(playModeId, (int) getPlayMode()); mode >= Loop && mode <= Track)
        setPlayMode((PlayMode) mode);
    refreshMode();
    refreshState();

    if (clip->getSampleRate() <= 0.0f)
        clip->setSampleRate(internalRate());
    clip->loadScene(node);

    if (getAssetId() == -1)
    {
        const auto name =
            cleanFilePath(node[AudioClip::pathProperty].toString()).fromLastOccurrenceOf("/", false, false);
        if (name.isNotEmpty())
            if (const auto answer = getWebClient().getClipInfoForFilename(name, true, {}); answer.tree.isValid())
                addAssetMetaData(answer.tree, false);
    }
    loadAssetOrDownload();
    requestStateMessage();
}

void SamplePlayer::loadAssetOrDownload()
{
    if (const auto assetFile = getAssetFile(); assetFile.existsAsFile())
    {
        if (! recording.load() && (clip->isThreadRunning() || ! isLoaded()))
            clip->loadFileToClip(assetFile, false);
    }
    else if (const auto url = getAssetURL(); ! url.isEmpty())
    {
        getWebClient().download(url);
    }
}

//==== Settings =======================================================================================
void SamplePlayer::saveSettings(juce::ValueTree settingsTree)
{
    auto node = settingsTree.getOrCreateChildWithName(sceneId.toString() + juce::String(index), nullptr);
    getOutputNode().saveSettings(node);
    if (auto* host = getEffectsHost())
        host->saveMap(node);
    for (auto* p : getParamArray())
        p->saveSettings(node);
}

bool SamplePlayer::growChainForSettings(const juce::ValueTree& settingsTree)
{
    auto* host = getEffectsHost();
    return host == nullptr || host->growToMap(settingsTree.getChildWithName(sceneId.toString() + juce::String(index)));
}

void SamplePlayer::loadSettings(juce::ValueTree settingsTree)
{
    auto node = settingsTree.getOrCreateChildWithName(sceneId.toString() + juce::String(index), nullptr);
    getOutputNode().loadSettings(node);
    if (auto* host = getEffectsHost())
        host->loadMap(node);
    for (auto* p : getParamArray())
        p->loadSettings(node);
}
