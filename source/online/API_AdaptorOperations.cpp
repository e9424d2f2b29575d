/*
 * Maps preset, clip, user and usage operations to service calls. Most go through makeAPICall with
 * the caller's wait flag; uploads that need not wait are queued with addRequest, and files go
 * through addDownload or download. Where a call needs the user's e-mail or id, it is read from the
 * stored user data at that moment. Operations that depend on the reply, such as a purchase or a
 * clip download, wait for it whatever the caller does.
 */
#include "online/API_Adaptor.h"

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"

// One operation per endpoint: each builds its address below the service's base address with its form
// fields in a fixed order, then waits for the answer, queues the request or queues a download.

namespace
{
juce::URL endpointURL(const char* path) { return juce::URL(ServiceAddress::endpoint(path)); }

// Read anew for each form and not cached, so a change of user shows in the next call. A missing
// property gives an empty text, and the field is then sent empty.
juce::String userEmail() { return API_Adaptor::getUserData()["email"].toString(); }
} // namespace

juce::ValueTree API_Adaptor::getUserInfo(const juce::String& email, bool wait)
{
    const auto url = endpointURL("registration/get_user_info/").withParameter("user_email", email);
    const auto response = makeAPICall(url, wait);
    juce::ValueTree userData("userData");
    // Copies the contents but keeps the type "userData". An empty answer therefore still gives a
    // valid tree: callers must look for properties and not rely on isValid(). The nullptr means
    // that no undo manager records the copy.
    userData.copyPropertiesAndChildrenFrom(response.tree, nullptr);
    return userData;
}

void API_Adaptor::pingUsageStats(const juce::String& productName, float version)
{
    // The version always has two decimals: 2.1 is sent as "2.10".
    const auto url = endpointURL("usage/start_session/")
                         .withParameter("product_name", productName)
                         .withParameter("version", juce::String(version, 2))
                         .withParameter("user_email", userEmail())
                         .withParameter("os", juce::SystemStats::getOperatingSystemName())
                         .withParameter("region", juce::SystemStats::getUserRegion());
    makeAPICall(url, false);
}

API_Adaptor::Response API_Adaptor::getPreset(int presetId, bool wait)
{
    const auto url = endpointURL("presets/get_preset/")
                         .withParameter("preset_id", juce::String(presetId))
                         .withParameter("user_email", userEmail());
    return makeAPICall(url, wait);
}

// Product comes before name in the signature, while the form lists the name first. Both are
// strings, so a swapped call compiles and asks for the wrong preset.
API_Adaptor::Response API_Adaptor::getPreset(const juce::String& product, const juce::String& name, bool wait)
{
    const auto url = endpointURL("presets/get_preset/")
                         .withParameter("preset_name", name)
                         .withParameter("product_name", product)
                         .withParameter("user_email", userEmail());
    return makeAPICall(url, wait);
}

void API_Adaptor::checkOnlineForPresets(const juce::String& product)
{
    // Asks for the first page only; further pages need searchForPresets with a "page" field.
    makeAPICall(endpointURL("presets/get_presets/").withParameter("product_name", product).withParameter("page", "1"),
                false);
}

// Each property becomes a form field under its own name, so the caller's property names must be
// those the service expects. Properties page = 2 and tag = "bass" add page=2 and tag=bass; empty
// values are sent too, and no page is added if the tree has none.
void API_Adaptor::searchForPresets(const juce::String& product, const juce::ValueTree& fields)
{
    auto url = endpointURL("presets/get_presets/").withParameter("product_name", product);
    for (int i = 0; i < fields.getNumProperties(); ++i)
        url = url.withParameter(fields.getPropertyName(i).toString(), fields[fields.getPropertyName(i)].toString());
    makeAPICall(url, false);
}

// Queues a preset for the Presets folder, in a subfolder for its product and, if one is given, for
// its pack.
void API_Adaptor::downloadPreset(const juce::String& name, const juce::String& product, const juce::String& pack)
{
    const auto proper = toProperName(name);
    // Drops three characters, the space included: "QV Synth" becomes "Synth", while "QVSynth"
    // stays as it is. The short name is used both in the form and for the folder.
    const auto productName = product.startsWith("QV ") ? product.substring(3) : product;
    const auto url = endpointURL("presets/download_preset/")
                         .withParameter("preset_name", proper)
                         .withParameter("product_name", productName);

    // toPathComponentName is applied to the parts of the path only; the form above keeps the names
    // as they are. Product "QV Synth" with pack "Bass" leads to a Synth folder with a Bass folder
    // inside it.
    auto folder = presetDir().getChildFile(toPathComponentName(productName));
    if (pack.isNotEmpty())
        folder = folder.getChildFile(toPathComponentName(pack));
    // The ".fx" ending matters beyond the name: startDownload skips a target that already exists
    // unless it has this ending, so a preset can be fetched again over its older copy.
    addDownload(url, folder.getChildFile(toPathComponentName(proper) + ".fx"));
}

bool API_Adaptor::purchase_preset(int presetId)
{
    const auto url = endpointURL("presets/purchase/")
                         .withParameter("user_id", getUserData()["id"].toString())
                         .withParameter("preset_id", juce::String(presetId));
    // Has to wait: both the message and the return value are taken from this answer.
    const auto response = makeAPICall(url, true);

    // A failed answer carries "error_message"; an empty one means no answer came.
    const bool bought = response.tree.getNumProperties() > 0 && ! response.tree.hasProperty("error_message");
    // An error_message is shown as the service wrote it; the fixed text "Purchase Failed" appears
    // only when the answer has none, as with an empty tree.
    displayMessageWindow(bought ? juce::String("Purchase Complete")
                                : response.tree.getProperty("error_message", "Purchase Failed").toString());
    return bought;
}

void API_Adaptor::uploadPreset(const juce::ValueTree& metadata, const juce::File& presetFile, bool wait)
{
    auto url = endpointURL("presets/upload_preset/");
    // Values that are objects are skipped, as a form field holds only text. Children of the
    // metadata tree are not visited.
    for (int i = 0; i < metadata.getNumProperties(); ++i)
        if (const auto& v = metadata[metadata.getPropertyName(i)]; ! v.isObject())
            url = url.withParameter(metadata.getPropertyName(i).toString(), v.toString());
    url = url.withParameter("user_email", userEmail());
    // Without an existing file the form still goes out, with its text fields alone.
    if (presetFile.existsAsFile())
        url = url.withFileToUpload("preset_file", presetFile, "txt");

    // The answer is dropped in both cases; wait decides only whether the call goes through
    // makeAPICall or the queue.
    if (wait)
        makeAPICall(url, true);
    else
        addRequest(url, RequestType::upload, {});
}

API_Adaptor::Response API_Adaptor::uploadAudio(const juce::File& file, const juce::String& pack, bool wait)
{
    auto url = endpointURL("clip/upload_audio/").withParameter("pack", pack).withParameter("user_email", userEmail());
    if (file.existsAsFile())
        url = url.withFileToUpload("audio_file", file, "audio/wav");

    if (wait)
        return makeAPICall(url, true);
    // The empty response below only means that the upload was queued. A caller that needs the
    // answer must pass wait.
    addRequest(url, RequestType::upload, {});
    return {};
}

API_Adaptor::Response API_Adaptor::getClipInfo(int clipId, bool wait, bool owned)
{
    auto url = endpointURL("clip/get_audio_info/").withParameter("clip_id", juce::String(clipId));
    // The service sees "owned" as "1" or not at all, so false and a missing field are the same to
    // it.
    if (owned)
        url = url.withParameter("owned", "1");
    return makeAPICall(url, wait);
}

API_Adaptor::Response API_Adaptor::getClipInfoForFilename(const juce::String& fileName, bool wait,
                                                          const juce::String& pack)
{
    // Both fields are sent as given, even when pack is empty.
    const auto url =
        endpointURL("clip/get_audio_info/").withParameter("file_name", fileName).withParameter("pack", pack);
    return makeAPICall(url, wait);
}

void API_Adaptor::downloadAudio(int clipId, const juce::String& pack, bool owned)
{
    // Waits although the download itself is only queued, because the file's address is known only
    // from this answer.
    const auto info = getClipInfo(clipId, true, owned).tree;
    juce::ignoreUnused(pack);
    // The preview is used only if download_link is absent. If both are missing the text is empty
    // and nothing is fetched.
    const auto link = info.hasProperty("download_link") ? info["download_link"].toString()
                                                        : info["preview_link"].toString();
    // An error_message stops the download even when the answer also carries a link.
    if (link.isNotEmpty() && ! info.hasProperty("error_message"))
        download(juce::URL(link));
}
