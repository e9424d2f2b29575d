/*
 * Looks up, buys, uploads and downloads clips, packs and producer data. Most methods build a form
 * and either wait for the answer or queue it, as their wait argument says; a queued call returns
 * the same empty response as a refused one. Downloads take two steps: a blocking look-up yields a
 * link, and that link is then queued as a download. Ids, file sizes and the log-in are checked
 * before a form is built where a method needs them, so a refused call causes no traffic.
 */
#include "online/API_Adaptor.h"

#include "framework/util/JsonToJuceReader.h"
#include "framework/util/SharedHelpers.h"
#include "online/RequestFields.h"

// Clip, clip-pack and producer endpoints, clip uploads and clip downloads. Their e-mail field is "email";
// each row of the service's table says when it is sent.

using namespace RequestFields;

namespace
{
// retainCharacters drops everything not listed here and puts nothing in its place: "Kick#1
// (wet).wav" becomes "Kick1 wet.wav".
const juce::String allowedFileNameCharacters {
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:/=+- ."
};

// The limit itself is still accepted. A folder or a missing file fails the first test, so its size
// is not asked for.
bool fitsUpload(const juce::File& file, juce::int64 limit) { return file.existsAsFile() && file.getSize() <= limit; }

// The full download wins over the preview. The test is for presence and not for content: an empty
// download_link is returned as it is, without trying preview_link, and callers take an empty link
// as nothing to fetch.
juce::String linkOf(const juce::ValueTree& lookup)
{
    if (lookup.hasProperty("download_link"))
        return lookup["download_link"].toString();
    if (lookup.hasProperty("preview_link"))
        return lookup["preview_link"].toString();
    return {};
}

// Also returned after a request has been queued, so an empty tree does not prove that nothing was
// sent.
API_Adaptor::Response refused()
{
    API_Adaptor::Response response;
    response.tree = {};
    return response;
}
} // namespace

//==== Purchases and pack information =================================================================
void API_Adaptor::purchaseAudioClip(int clipId)
{
    // Only -1 stands for "no clip" here; getClipInfo is stricter and refuses everything below 1.
    if (clipId == -1)
        return;
    // A purchase needs a user id, and -1 means that there is none. The user is told, because this
    // method has no return value to show it.
    if (userId() == -1)
    {
        displayMessageWindow("Not Logged In!");
        return;
    }
    const auto url = endpoint("clip/purchase/")
                         .withParameter("user_id", juce::String(userId()))
                         .withParameter("clip_id", juce::String(clipId));
    addRequest(url, RequestType::apiCall, {});
}

// Unlike purchaseAudioClip, which only queues its request, this returns the result of purchase()
// to the caller.
bool API_Adaptor::purchaseAudioPack(int packId)
{
    return purchase(endpoint("clip/purchase_pack/")
                        .withParameter("user_id", juce::String(userId()))
                        .withParameter("pack_id", juce::String(packId)),
                    true);
}

void API_Adaptor::getAudioPackInfo(int packId)
{
    addRequest(endpoint("clip/get_pack_info/").withParameter("id", juce::String(packId)), RequestType::apiCall, {});
}

void API_Adaptor::getAudioPackInfo(const juce::String& packName)
{
    addRequest(endpoint("clip/get_pack_info/").withParameter("name", packName), RequestType::apiCall, {});
}

void API_Adaptor::getCustomerPurchases()
{
    addRequest(endpoint("customer/get_purchases/").withParameter("email", email()), RequestType::apiCall, {});
}

void API_Adaptor::setClipPurchased(int clipId)
{
    const auto url = endpoint("audioclip/set_audio_owned/")
                         .withParameter("email", email())
                         .withParameter("clip_id", juce::String(clipId));
    addRequest(url, RequestType::apiCall, {});
}

//==== Look-ups =======================================================================================
API_Adaptor::Response API_Adaptor::getClipInfo(int clipId, bool wait, bool owned)
{
    if (clipId < 1)
        return refused();
    auto url = endpoint("clip/get_audio_info/").withParameter("id", juce::String(clipId));
    // The field is either "1" or absent; a clip that is not owned is not sent as "0".
    url = withFieldIf(url, owned, "owned", "1");
    url = withFieldIf(url, email().isNotEmpty(), "email", email());
    if (wait)
        return waitAndStore(url, queuedCallTimeoutMs, false);
    addRequest(url, RequestType::apiCall, {});
    return refused();
}

API_Adaptor::Response API_Adaptor::getClipInfoForFilename(const juce::String& fileName, bool wait,
                                                          const juce::String& pack)
{
    if (fileName.isEmpty())
        return refused();
    auto url = withFieldIf(endpoint("clip/get_audio_info/"), pack.isNotEmpty(), "pack", pack);
    url = withFieldIf(url, hasEmail(), "email", email());
    // Only the name in the form is reduced to the allowed characters. The emptiness test above
    // looks at the name as given, so one made up wholly of other characters passes it and is sent
    // empty.
    url = url.withParameter("filename", fileName.retainCharacters(allowedFileNameCharacters));
    if (wait)
        return waitAndStore(url, queuedCallTimeoutMs, true);
    addRequest(url, RequestType::apiCall, {});
    return refused();
}

juce::ValueTree API_Adaptor::getProducerInfo(int producerId, bool wait)
{
    const auto url = endpoint("producer/get_producer_info/").withParameter("id", juce::String(producerId));
    if (wait)
        return waitForTree(url, queuedCallTimeoutMs, "producerData", false);
    addRequest(url, RequestType::apiCall, {});
    return {};
}

void API_Adaptor::getProducerImage(int producerId)
{
    // No target is given, so download() derives the local file from this address, id included.
    download(endpoint("producer/get_producer_image/").withParameter("id", juce::String(producerId)));
}

//==== Uploads ========================================================================================
API_Adaptor::Response API_Adaptor::uploadAudio(const juce::File& file, const juce::String& pack, bool wait)
{
    // Both tests come before the form is built, and a refusal shows no message: a caller sees only
    // an empty tree.
    if (! fitsUpload(file, maxClipUploadBytes) || userId() == -1)
        return refused();

    auto url = endpoint("clip/upload_audio/")
                   .withParameter("user_id", juce::String(userId()))
                   .withParameter("title", toProperName(file.getFileNameWithoutExtension()));
    url = withFieldIf(url, pack.isNotEmpty(), "pack", pack).withFileToUpload("audio_file", file, "audio/wav");
    if (wait)
        return waitAndStore(url, 40000, false);
    // Queued as an upload and not as an apiCall. The new clip's data cannot be returned here;
    // callers that need it must pass wait.
    addRequest(url, RequestType::upload, {});
    return refused();
}

void API_Adaptor::uploadAudioThumb(int clipId, const juce::File& image, bool wait)
{
    if (! fitsUpload(image, maxThumbUploadBytes))
        return;
    const auto url = endpoint("clip/set_audio_thumbnail/")
                         .withParameter("id", juce::String(clipId))
                         .withFileToUpload("thumb_file", image, "image/png");
    // Neither branch reports an outcome: the waiting one drops the reply, the other returns before
    // there is one.
    if (wait)
        ownPost(url, 20000);
    else
        addRequest(url, RequestType::upload, {});
}

//==== Downloads ======================================================================================
void API_Adaptor::downloadAudio(const juce::String& fileName, const juce::String& pack)
{
    if (fileName.isEmpty())
        return;
    auto url = withFieldIf(endpoint("clip/get_audio_info/"), pack.isNotEmpty(), "pack", pack);
    url = url.withParameter("file", fileName);
    url = withFieldIf(url, email().isNotEmpty(), "email", email());

    juce::ValueTree lookup("resp");
    JsonToJuceReader reader;
    // The reader's result is not checked: if no link was read, linkOf returns an empty text and
    // the method ends below.
    reader.ReadJsonSynchronous(ownPost(url, 20000), lookup);
    const auto link = linkOf(lookup);
    if (link.isEmpty())
        return;

    // Stored by the link's own path; getLocalFileForDownload keeps every component inside Downloads.
    const juce::URL linkURL(link);
    // The query is left out and escapes are decoded, so a link ending in
    // "/clips/My%20Kick.wav?t=5" gives "clips/My Kick.wav".
    const auto path = juce::URL::removeEscapeChars(linkURL.getSubPath(false));
    // The localhost address is never contacted. It only carries the path into
    // getLocalFileForDownload, so that the link's host plays no part in the file's place; the data
    // comes from linkURL.
    addDownload(linkURL, getLocalFileForDownload(juce::URL("https://localhost/" + path)));
}

// Same two steps as the file name form, but the link goes to download() whole, which derives the
// local file from the link itself.
void API_Adaptor::downloadAudio(int clipId, const juce::String& pack, bool owned)
{
    if (clipId == -1)
        return;
    auto url = endpoint("clip/get_audio_info/").withParameter("id", juce::String(clipId));
    url = withFieldIf(url, hasEmail(), "email", email());
    url = withFieldIf(url, pack.isNotEmpty(), "pack", pack);
    url = withFieldIf(url, owned, "owned", "1");

    juce::ValueTree lookup("resp");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(ownPost(url, 10000), lookup);
    const auto link = linkOf(lookup);
    if (link.isNotEmpty())
        download(juce::URL(link));
}
