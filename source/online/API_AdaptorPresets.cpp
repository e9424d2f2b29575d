/*
 * Builds the preset and pack requests as URLs, one parameter per field, and hands them on by
 * several routes. Methods that return a Response go through makeAPICall with the caller's wait
 * flag, most of the others queue with addRequest, and preset files and pack images go to
 * addDownload and download. The two public purchase methods only build an address; purchase then
 * posts it, reads the JSON reply, stores the new balance in the user data and notifies listeners.
 * A juce::URL is never changed in place: its with... methods return a copy, so a result that is
 * not assigned or passed on is lost.
 */
#include "online/API_Adaptor.h"

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "framework/util/SharedHelpers.h"
#include "online/RequestFields.h"

// Preset and preset-pack endpoints, and the purchase flow the clip packs share.

using namespace RequestFields;

namespace
{
// The address is read once into a local, so the value that isRealEmail judges is the value that is
// sent. When the test fails, the request goes out without the field.
juce::URL withRealEmail(const juce::URL& url, const juce::String& field)
{
    const auto address = email();
    return withFieldIf(url, isRealEmail(address), field, address);
}

// One field per property of a preset description, in property order, skipping empty names and values and
// the excluded names.
juce::URL withDescription(juce::URL url, const juce::ValueTree& description, bool stateMatchesExactly)
{
    // Only the tree's own properties are walked. A child node such as "asset" is not seen here,
    // which is why uploadPreset reads its id separately.
    for (int i = 0; i < description.getNumProperties(); ++i)
    {
        const auto name = description.getPropertyName(i).toString();
        const auto text = description[description.getPropertyName(i)].toString();
        // The flag changes only how the state property is recognised. A property spelled "State"
        // is skipped for uploadPreset, which passes false, but sent for updatePreset, which passes
        // true. "owned" is skipped in any spelling of upper and lower case.
        const bool isState = stateMatchesExactly ? name == "state" : name.equalsIgnoreCase("state");
        if (isState || name.equalsIgnoreCase("owned") || name.isEmpty() || text.isEmpty())
            continue;
        url = url.withParameter(name, text);
    }
    return url;
}
} // namespace

//==== Presets ========================================================================================
API_Adaptor::Response API_Adaptor::getPreset(int presetId, bool wait)
{
    const auto url = endpoint("presets/get_preset/").withParameter("preset_id", juce::String(presetId));
    return makeAPICall(withRealEmail(url, "user_email"), wait);
}

API_Adaptor::Response API_Adaptor::getPreset(const juce::String& product, const juce::String& name, bool wait)
{
    const auto url =
        endpoint("presets/get_preset/").withParameter("preset_name", name).withParameter("product_name", product);
    return makeAPICall(withRealEmail(url, "user_email"), wait);
}

void API_Adaptor::checkOnlineForPresets(const juce::String& product)
{
    const auto url = endpoint("presets/get_presets/")
                         .withParameter("product_name", withoutProductPrefix(product))
                         .withParameter("page", "1");
    addRequest(url, RequestType::apiCall, {});
}

void API_Adaptor::searchForPresets(const juce::String& product, const juce::ValueTree& fields)
{
    auto url =
        endpoint("presets/get_presets/").withParameter("product_name", product).withParameter("user_email", email());
    // Each property becomes a field of the same name. An empty value is left out, so a filter
    // nobody filled in does not reach the server as a blank one.
    for (int i = 0; i < fields.getNumProperties(); ++i)
    {
        const auto name = fields.getPropertyName(i);
        const auto text = fields[name].toString();
        url = withFieldIf(url, text.isNotEmpty(), name.toString(), text);
    }
    addRequest(url, RequestType::apiCall, {});
}

API_Adaptor::Response API_Adaptor::uploadPreset(const juce::ValueTree& description, const juce::File& presetFile,
                                                bool wait)
{
    auto url = withDescription(endpoint("presets/upload_preset/"), description, false);
    // Without an "asset" child, getChildWithName gives an invalid tree and getProperty falls back
    // to -1, so the same test covers a missing child and a missing id.
    const int assetId = description.getChildWithName("asset").getProperty("id", -1);
    url = withFieldIf(url, assetId != -1, "asset_id", juce::String(assetId));
    // A file that does not exist does not stop the upload; the description then goes out alone.
    if (presetFile.existsAsFile())
        url = url.withFileToUpload("preset_file", presetFile, "txt");
    url = url.withParameter("user_email", email());
    return makeAPICall(url, wait);
}

API_Adaptor::Response API_Adaptor::updatePreset(int presetId, const juce::ValueTree& description, bool wait)
{
    auto url = withRealEmail(endpoint("presets/update/").withParameter("preset_id", juce::String(presetId)),
                             "user_email");
    return makeAPICall(withDescription(url, description, true), wait);
}

void API_Adaptor::setPresetPurchased(int assetId)
{
    const auto url = endpoint("presets/MR_asset_purchased/")
                         .withParameter("user_id", juce::String(userId()))
                         .withParameter("id", juce::String(assetId));
    addRequest(url, RequestType::apiCall, {});
}

// Works out where a downloaded preset is stored: the preset folder, then the product, then the
// pack if one is given, then the name with ".fx". With an empty pack the file lies directly in the
// product's folder. An empty File means that no target could be formed, and callers must test for
// it.
juce::File API_Adaptor::presetDownloadTarget(const juce::String& name, const juce::String& product,
                                             const juce::String& pack)
{
    const auto proper = toProperName(name);
    const auto productName = withoutProductPrefix(product);
    // Checked before any path is built: a name or product with no legal characters left would have
    // no file or folder name of its own.
    if (toLegalPathComponent(proper).isEmpty() || toLegalPathComponent(productName).isEmpty())
        return {};

    auto folder = presetDir().getChildFile(toPathComponentName(productName));
    if (pack.isNotEmpty())
        folder = folder.getChildFile(toPathComponentName(pack));
    const auto target = folder.getChildFile(toPathComponentName(proper) + ".fx");
    // Tests the finished path as a whole, whatever its parts were, and gives up any target that is
    // not below the preset folder.
    return target.isAChildOf(presetDir()) ? target : juce::File();
}

void API_Adaptor::downloadPreset(const juce::String& name, const juce::String& product, const juce::String& pack)
{
    const auto target = presetDownloadTarget(name, product, pack);
    // No target means no request at all, and the caller is not told.
    if (target == juce::File())
        return;
    // The server is asked with the same toProperName and withoutProductPrefix forms that the
    // target was built from, but without the path conversion, which matters only on disk. The pack
    // decides the folder alone and is not sent.
    const auto url = endpoint("presets/download_preset/")
                         .withParameter("preset_name", toProperName(name))
                         .withParameter("product_name", withoutProductPrefix(product));
    addDownload(url, target);
}

void API_Adaptor::checkOnlineForMidiMap(const juce::String&) {}

//==== Packs ==========================================================================================
void API_Adaptor::getPresetPackInfo(int packId)
{
    addRequest(endpoint("presets/get_pack/").withParameter("id", juce::String(packId)), RequestType::apiCall, {});
}

void API_Adaptor::getPresetPackInfo(const juce::String& product, const juce::String& pack)
{
    const auto url =
        endpoint("presets/get_pack/").withParameter("product_name", product).withParameter("pack_name", pack);
    addRequest(url, RequestType::apiCall, {});
}

API_Adaptor::Response API_Adaptor::getPackList(const juce::String& product, bool wait)
{
    return makeAPICall(endpoint("presets/list_packs/").withParameter("product", withoutProductPrefix(product)), wait);
}

void API_Adaptor::getPackImage(int packId)
{
    download(endpoint("presets/get_pack_image/").withParameter("id", juce::String(packId)));
}

void API_Adaptor::addPresetToPack(int presetId, int packId)
{
    const auto url = endpoint("presets/add_preset_to_pack/")
                         .withParameter("preset_id", juce::String(presetId))
                         .withParameter("pack_id", juce::String(packId));
    // Posted directly, as purchase does, rather than queued with addRequest. The 4000 stands where
    // purchase passes purchaseTimeoutMs.
    ownPost(url, 4000);
}

//==== Purchases ======================================================================================
bool API_Adaptor::purchase_preset(int presetId)
{
    return purchase(endpoint("presets/purchase/")
                        .withParameter("user_id", juce::String(userId()))
                        .withParameter("preset_id", juce::String(presetId)),
                    true);
}

bool API_Adaptor::purchasePresetPack(int packId)
{
    return purchase(endpoint("presets/purchase_pack/")
                        .withParameter("user_id", juce::String(userId()))
                        .withParameter("pack_id", juce::String(packId)),
                    false);
}

// Posts the purchase and returns whether the user now has the item. alreadyOwnedIsSuccess is true
// for single presets and false for packs, so buying an owned preset again succeeds while an owned
// pack reports the server's message.
bool API_Adaptor::purchase(const juce::URL& url, bool alreadyOwnedIsSuccess)
{
    // An id of -1 means nobody is logged in. Both callers have already put it into the url, so
    // this test must come before the post.
    if (userId() == -1)
    {
        displayMessageWindow("Not Logged In!");
        return false;
    }

    const auto text = ownPost(url, purchaseTimeoutMs);
    saveResponse(url, text);

    // Starts without properties, so a reply that yields neither "balance" nor "error_message"
    // falls through both tests to the general failure at the end.
    juce::ValueTree tree("tree");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(text, tree);

    // The balance is looked at first: a reply that carries both properties counts as a completed
    // purchase.
    if (tree.hasProperty("balance"))
    {
        // Kept as the number it is: a balance of 12.5 stays 12.5.
        getUserData().setProperty("balance", static_cast<double>(tree["balance"]), nullptr);
        displayMessageWindow("Purchase Complete!");
        // Sent after the balance is stored, so a listener that reads it on this message finds the
        // new value.
        sendChangeMessage();
        return true;
    }
    if (tree.hasProperty("error_message"))
    {
        const auto reason = tree["error_message"].toString();
        // The text must match exactly, including case. This success shows no message, leaves the
        // stored balance alone and sends no change message.
        if (alreadyOwnedIsSuccess && reason == "Already Owned")
            return true;
        displayMessageWindow(reason);
        return false;
    }
    displayMessageWindow("Purchase Failed!");
    return false;
}
