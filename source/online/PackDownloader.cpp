#include "online/PackDownloader.h"

#include "online/LibraryManager.h"

namespace
{
const juce::Identifier idId { "id" }, nameId { "name" }, pluginId { "plugin" }, presetsId { "presets" },
    packIdId { "pack_id" }, packNameId { "pack" }, assetIdId { "asset_id" };

// The final part of the name of a sample download that brings a preset with it. The download writes a
// space where the service's name has "_", so both forms are taken.
const juce::StringArray sampleSuffixes { "_sample.flac", " sample.flac" };
constexpr int sampleSuffixLength = 12;
} // namespace

PackDownloader::PackDownloader(LibraryManager* owner) : juce::Thread("Pack Downloader"), library(owner)
{
    client.addChangeListener(this);
}

PackDownloader::~PackDownloader()
{
    stop(-1);
    client.removeChangeListener(this);
    client.shutDown();
}

void PackDownloader::setPack(juce::ValueTree packNode, const juce::String& fallbackPlugin)
{
    jassert(! isThreadRunning());
    pack = packNode;
    plugin = pack.getProperty(pluginId, fallbackPlugin).toString();
    if (plugin.isEmpty())
        plugin = fallbackPlugin;
    packId = static_cast<int>(pack.getProperty(idId, -1));
    presetNames = pack.getChildWithName(presetsId).createCopy();
}

bool PackDownloader::stop(int timeoutMs)
{
    if (! isThreadRunning())
        return true;
    signalThreadShouldExit();
    notify(); // ends a poll sleep at once
    const auto start = juce::Time::getMillisecondCounter();
    while (isThreadRunning())
    {
        // Repeated: a request that opens just after one cancel is caught by the next.
        client.cancelOpenRequests();
        if (timeoutMs >= 0 && juce::Time::getMillisecondCounter() - start >= static_cast<juce::uint32>(timeoutMs))
            return false;
        waitForThreadToExit(10);
    }
    return true;
}

bool PackDownloader::isDownloading(int id) const { return isThreadRunning() && packId.load() == id; }

int PackDownloader::getNumOutstanding() const
{
    return client.getNumQueuedRequests() + client.getNumUnfinishedDownloads();
}

bool PackDownloader::waitWhile(const std::function<bool()>& condition)
{
    while (condition())
    {
        if (threadShouldExit())
            return false;
        wait(pollMs);
    }
    return ! threadShouldExit();
}

void PackDownloader::run()
{
    if (! pack.isValid())
        return;

    progress = 0.0f;
    const auto n = presetNames.getNumChildren();
    bool stopped = false;
    for (int i = 0; i < n && ! stopped; ++i)
    {
        progress = static_cast<float>(i) / static_cast<float>(n);
        if (threadShouldExit())
        {
            stopped = true;
            break;
        }
        fetchPreset(presetNames.getChild(i)[nameId].toString());
        stopped = ! waitWhile([this] { return getNumOutstanding() >= maxOutstanding; });
    }

    // Until everything queued for the pack has arrived: the library's listeners then find all of it.
    // The worker counts while it hands a queued download to its task.
    stopped = stopped || ! waitWhile([this] { return getNumOutstanding() > 0 || client.isThreadRunning(); });

    if (stopped)
    {
        client.reset();
        return;
    }
    library->sendChangeMessage();
}

void PackDownloader::fetchPreset(const juce::String& name)
{
    const auto answer = client.getPreset(plugin, name, true);
    if (threadShouldExit())
        return; // the answer of a cancelled request is empty

    const auto info = answer.tree.getChild(0);
    const int presetPack = info.getProperty(packIdId, 0);
    const auto packName = info[packNameId].toString();
    const int assetId = info.getProperty(assetIdId, -1);

    // A preset the service places in another pack is not this pack's; one whose names would not make a
    // file inside the presets folder is not fetched at all.
    if (presetPack != packId.load() || API_Adaptor::presetDownloadTarget(name, plugin, packName) == juce::File())
        return;
    client.downloadPreset(name, plugin, packName);
    client.downloadAudio(assetId, {}, false);
}

void PackDownloader::changeListenerCallback(juce::ChangeBroadcaster*)
{
    for (const auto& answer : client.getRecentResponsesNewestFirst())
    {
        if (! answer.url.toString(false).startsWith("file"))
            continue;
        const auto fileName = answer.text.fromLastOccurrenceOf("/", false, false);
        for (const auto& suffix : sampleSuffixes)
        {
            if (! fileName.endsWith(suffix) || fileName.length() <= sampleSuffixLength)
                continue;
            client.downloadPreset(fileName.dropLastCharacters(sampleSuffixLength), "SFZ", "User");
            // Handled: a later pass must not fetch the preset again.
            client.removeResponse(answer);
            break;
        }
    }
}
