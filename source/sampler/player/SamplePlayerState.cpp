// What the player does when its clip, its store metadata, the library's web client or its effects chain
// change, and the colour and icon its pad shows.
#include "sampler/player/SamplePlayer.h"

#include "online/LibraryManager.h"
#include "sampler/player/LoopRecordHelper.h"

namespace
{
// A function-local static is built on first use, so a caller that runs during another source
// file's static initialisation still finds a constructed slot.
SamplePlayer::IconSource& iconSource()
{
    static SamplePlayer::IconSource source;
    return source;
}

const juce::Identifier assetId { "asset" }, idId { "id" };
constexpr int baseColourId = 10000, highlightColourId = 10001;

// Asks whether the id is registered first, because findColour() asserts on an unknown id in debug
// builds; a look without the palette gets dark grey.
juce::Colour paletteColour(int id)
{
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    return laf.isColourSpecified(id) ? laf.findColour(id) : juce::Colours::darkgrey;
}
} // namespace

// Hands the old source back so a caller can restore it later. With an empty source, iconFor()
// gives null and getStatePath() an empty path.
SamplePlayer::IconSource SamplePlayer::setIconSource(IconSource source)
{
    auto previous = std::move(iconSource());
    iconSource() = std::move(source);
    return previous;
}

std::unique_ptr<juce::DrawablePath> SamplePlayer::iconFor(Icon which)
{
    if (auto& source = iconSource())
        return source(which);
    return {};
}

bool SamplePlayer::isLoading() { return InternalPlugin::isLoading() || clip->isLoading() || clip->isThreadRunning(); }

//==== Change routing =================================================================================
void SamplePlayer::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback(source);
    auto* library = getSharedData().getLibrary();

    if (source == recordHelper.get())
    {
        recordFinished();
    }
    else if (source == clip.get())
    {
        // A change sent while the clip's thread still runs is passed over, as is one from an empty
        // clip.
        if (! clip->isThreadRunning() && isLoaded())
            loadClipFinished();
    }
    else if (library != nullptr && source == &library->api)
    {
        // Both tests are needed: a preview that isn't owned stays a preview, and a full clip isn't
        // fetched again.
        if (isAssetOwned() && loadedAudioIsPreview())
            getWebClient().downloadAudio(getAssetId(), {}, false);
    }
    else if (source == getEffectsHost())
    {
        sendChangeMessage();
    }
}

void SamplePlayer::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    InternalPlugin::valueTreePropertyChanged(tree, property);
    // Only an asset node directly under the current metadata counts, and only once it has an id;
    // -1 stands for none.
    if (! tree.hasType(assetId) || tree.getParent() != getCurrentMetadata()
        || static_cast<int>(tree.getProperty(idId, -1)) == -1)
        return;

    const bool ownedChanged = property.toString().equalsIgnoreCase("owned");
    // Always later, never from inside this call: a load replaces the metadata tree whose listeners are being
    // called now. Metadata also changes on the load/save thread and the web client's, and loads start on the
    // message thread.
    juce::WeakReference<InternalPlugin> weak(this);
    juce::MessageManager::callAsync([weak, ownedChanged] {
        // The player may be deleted before the message runs; the weak reference is then null, the
        // cast gives null and nothing happens.
        if (auto* self = dynamic_cast<SamplePlayer*>(weak.get()))
            self->handleAssetChange(ownedChanged);
    });
}

// Ownership comes first because checkOwnership() acts only on a loaded clip, which the next test
// turns away.
void SamplePlayer::handleAssetChange(bool ownedChanged)
{
    if (ownedChanged)
        checkOwnership();
    if (recording.load() || isLoaded() || isLoading())
        return;
    // A file already on disk wins over a download; a finished download comes back through
    // API_DownloadFinished(), which loads it.
    if (const auto file = getAssetFile(); file.existsAsFile())
        loadAudio(file);
    else if (const auto url = getAssetURL(); ! url.isEmpty())
        getWebClient().download(url);
}

//==== The pad ========================================================================================
bool SamplePlayer::isPlayingForDisplay() const
{
    const bool helperIdle = ! recordHelper->isBusy();
    // Read once, so both bounds test the same value even if the state changes in between.
    const int s = playState.load();
    return hasSamples() && helperIdle && s >= 2 && s <= 4;
}

// The first match wins: a loaded, idle clip keeps its highlight while a download runs. A playing
// pad brightens with the output level, from 0.2 at silence to 0.5 at level 1. Once the position
// reaches the clip's end, the playing colour no longer applies.
juce::Colour SamplePlayer::getStateColourBeforeBlend()
{
    const auto base = paletteColour(baseColourId);
    juce::Colour c = base;
    if (recording.load() || stacking.load())
        c = base.interpolatedWith(juce::Colours::red, 0.66f);
    else if (isPlayingForDisplay() && playPosition.load() < clipLength())
        c = (getPlayMode() == Loop ? juce::Colours::yellowgreen : juce::Colours::green)
                .withBrightness(0.2f + 0.3f * getOutputNode().getOutputLevel(-1));
    else if (! clip->isThreadRunning() && isLoaded())
        c = base.interpolatedWith(paletteColour(highlightColourId), 0.66f);
    else if (isLoadingOrSaving())
        c = base.interpolatedWith(juce::Colours::orange, 0.66f);
    else if (isDownloading())
        c = base.interpolatedWith(juce::Colours::skyblue, 0.66f);

    // Applied last, so focus shifts whichever state colour was chosen; brightness 0.2 becomes 0.4.
    if (isFocused())
        c = c.withMultipliedBrightness(2.0f).withRotatedHue(0.08f);
    return c;
}

juce::Colour SamplePlayer::getStateColour()
{
    return getStateColourBeforeBlend().interpolatedWith(paletteColour(highlightColourId).withBrightness(0.5f), 0.33f);
}

std::pair<SamplePlayer::Icon, bool> SamplePlayer::getStateIcon() const
{
    if (recording.load())
        return { Icon::record, false };
    // Tested before the play state, so a clip whose thread still runs shows as not ready even if
    // it already holds samples.
    if (clip->isThreadRunning() || ! isLoaded())
        return { armToRecord ? Icon::recordArmed : Icon::folder, false };
    const bool playing = isPlayingForDisplay();
    if (getPlayMode() == Loop)
    {
        if (stacking.load())
            return { Icon::record, false };
        return { playing ? Icon::loopPlaying : Icon::loopIdle, false };
    }
    // Loop mode has returned by now, so this is stacking in the other modes.
    if (stacking.load())
        return { Icon::loopPlaying, true };
    if (playing)
        return { isTrack() ? Icon::track : Icon::playing, false };
    return { Icon::idle, false };
}

juce::Path SamplePlayer::getStatePath()
{
    const auto [which, darkRedOutline] = getStateIcon();
    auto icon = iconFor(which);
    if (icon == nullptr)
        return {};
    // Outlined on the copy: the style sheet's icon stays as every other painter draws it.
    if (darkRedOutline)
        icon->setStrokeFill(juce::Colours::darkred);
    // Returned by value, as the drawable is destroyed when this call ends.
    return icon->getPath();
}
