#include "online/API_Adaptor.h"

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"

namespace
{
struct TransportStore
{
    juce::CriticalSection lock;
    std::shared_ptr<API_Adaptor::Transport> transport;
};

TransportStore& transportStore()
{
    static TransportStore store;
    return store;
}

std::shared_ptr<API_Adaptor::Transport> currentTransport()
{
    auto& store = transportStore();
    const juce::ScopedLock sl(store.lock);
    return store.transport;
}

API_Adaptor::Request makeRequest(const juce::String& path, bool wait)
{
    API_Adaptor::Request r;
    r.path = path;
    r.wait = wait;
    return r;
}

juce::String userEmail() { return API_Adaptor::getUserData()["email"].toString(); }

constexpr juce::int64 responseLifetimeMs = 5000;
} // namespace

juce::URL API_Adaptor::Request::getURL() const
{
    juce::URL url(ServiceAddress::endpoint(path));
    for (int i = 0; i < fields.size(); ++i)
        url = url.withParameter(fields.getAllKeys()[i], fields.getAllValues()[i]);
    return url;
}

std::shared_ptr<API_Adaptor::Transport> API_Adaptor::setTransport(std::shared_ptr<Transport> transport)
{
    auto& store = transportStore();
    const juce::ScopedLock sl(store.lock);
    std::swap(store.transport, transport);
    return transport;
}

API_Adaptor::API_Adaptor() : juce::Thread("API connection") {}

API_Adaptor::~API_Adaptor() { stopThread(10000); }

juce::ValueTree& API_Adaptor::sharedUserData()
{
    static juce::ValueTree tree { "userData" };
    return tree;
}

//==== Sending ========================================================================================
API_Adaptor::Response API_Adaptor::send(const Request& request)
{
    const auto transport = currentTransport();
    if (transport == nullptr)
        return {};

    juce::String text;
    if (! transport->answer(request, text))
    {
        const juce::ScopedLock sl(downloadLock);
        deferred.add(request);
        return {};
    }
    auto response = finish(request, text);
    return request.wait ? response : Response {};
}

API_Adaptor::Response API_Adaptor::finish(const Request& request, const juce::String& text)
{
    Response response;
    response.time = juce::Time::getCurrentTime();

    if (request.downloadTarget != juce::File())
    {
        // The ".tmp" file takes the final name only once it is complete.
        // An empty answer is a failed download: nothing is written or stored.
        if (text.isEmpty())
            return {};
        const auto target = request.downloadTarget;
        const auto temporary = target.withFileExtension(".tmp");
        target.getParentDirectory().createDirectory();
        if (! temporary.replaceWithText(text, false, false, nullptr) || ! temporary.moveFileTo(target))
            return {};
        response.url = juce::URL(target);
        response.text = target.getFullPathName();
    }
    else
    {
        response.url = request.getURL();
        response.text = text;
        JsonToJuceReader reader;
        reader.ReadJsonSynchronous(text, response.tree);
    }

    saveResponse(response);
    return response;
}

void API_Adaptor::completeDeferred()
{
    juce::Array<Request> pending;
    {
        const juce::ScopedLock sl(downloadLock);
        pending.swapWith(deferred);
    }
    const auto transport = currentTransport();
    for (const auto& request : pending)
    {
        juce::String text;
        if (transport != nullptr && transport->answer(request, text))
            finish(request, text);
    }
}

bool API_Adaptor::isDownloading(const juce::File& file) const
{
    const juce::ScopedLock sl(downloadLock);
    for (const auto& r : deferred)
        if (r.downloadTarget != juce::File() && (file == juce::File() || r.downloadTarget == file))
            return true;
    return false;
}

API_Adaptor::Response API_Adaptor::makeAPICall(const Request& request) { return send(request); }

API_Adaptor::Response API_Adaptor::makeAPICall(const juce::URL& url, bool wait)
{
    auto request = makeRequest(
        url.toString(false).fromFirstOccurrenceOf(ServiceAddress::getBaseAddress(), false, false), wait);
    const auto& names = url.getParameterNames();
    for (int i = 0; i < names.size(); ++i)
        request.fields.set(names[i], url.getParameterValues()[i]);
    return send(request);
}

//==== Operations =====================================================================================
juce::ValueTree API_Adaptor::getUserInfo(const juce::String& email, bool wait)
{
    auto request = makeRequest("registration/get_user_info/", wait);
    request.fields.set("user_email", email);
    const auto response = send(request);
    juce::ValueTree userData("userData");
    userData.copyPropertiesAndChildrenFrom(response.tree, nullptr);
    return userData;
}

void API_Adaptor::pingUsageStats(const juce::String& productName, float version)
{
    auto request = makeRequest("usage/start_session/", false);
    request.fields.set("product_name", productName);
    request.fields.set("version", juce::String(version, 2));
    request.fields.set("user_email", userEmail());
    request.fields.set("os", juce::SystemStats::getOperatingSystemName());
    request.fields.set("region", juce::SystemStats::getUserRegion());
    send(request);
}

API_Adaptor::Response API_Adaptor::getPreset(int presetId, bool wait)
{
    auto request = makeRequest("presets/get_preset/", wait);
    request.fields.set("preset_id", juce::String(presetId));
    request.fields.set("user_email", userEmail());
    return send(request);
}

API_Adaptor::Response API_Adaptor::getPreset(const juce::String& product, const juce::String& name, bool wait)
{
    auto request = makeRequest("presets/get_preset/", wait);
    request.fields.set("preset_name", name);
    request.fields.set("product_name", product);
    request.fields.set("user_email", userEmail());
    return send(request);
}

void API_Adaptor::checkOnlineForPresets(const juce::String& product)
{
    auto request = makeRequest("presets/get_presets/", false);
    request.fields.set("product_name", product);
    request.fields.set("page", "1");
    send(request);
}

void API_Adaptor::searchForPresets(const juce::String& product, const juce::ValueTree& fields)
{
    auto request = makeRequest("presets/get_presets/", false);
    request.fields.set("product_name", product);
    for (int i = 0; i < fields.getNumProperties(); ++i)
        request.fields.set(fields.getPropertyName(i).toString(), fields[fields.getPropertyName(i)].toString());
    send(request);
}

void API_Adaptor::downloadPreset(const juce::String& name, const juce::String& product, const juce::String& pack)
{
    const auto proper = toProperName(name);
    const auto productName = product.startsWith("QV ") ? product.substring(3) : product;

    auto request = makeRequest("presets/download_preset/", false);
    request.fields.set("preset_name", proper);
    request.fields.set("product_name", productName);

    auto folder = presetDir().getChildFile(toPathComponentName(productName));
    if (pack.isNotEmpty())
        folder = folder.getChildFile(toPathComponentName(pack));
    request.downloadTarget = folder.getChildFile(toPathComponentName(proper) + ".fx");
    send(request);
}

bool API_Adaptor::purchase_preset(int presetId)
{
    auto request = makeRequest("presets/purchase/", true);
    request.fields.set("user_id", getUserData()["id"].toString());
    request.fields.set("preset_id", juce::String(presetId));
    const auto response = send(request);

    // A failed answer carries "error_message"; an empty one means no answer came.
    const bool bought = response.tree.getNumProperties() > 0 && ! response.tree.hasProperty("error_message");
    displayMessageWindow(bought ? juce::String("Purchase Complete")
                                : response.tree.getProperty("error_message", "Purchase Failed").toString());
    return bought;
}

void API_Adaptor::uploadPreset(const juce::ValueTree& metadata, const juce::File& presetFile, bool wait)
{
    auto request = makeRequest("presets/upload_preset/", wait);
    for (int i = 0; i < metadata.getNumProperties(); ++i)
        if (const auto& v = metadata[metadata.getPropertyName(i)]; ! v.isObject())
            request.fields.set(metadata.getPropertyName(i).toString(), v.toString());
    request.fields.set("user_email", userEmail());
    request.uploadFile = presetFile;
    request.filePartName = "preset_file";
    send(request);
}

API_Adaptor::Response API_Adaptor::uploadAudio(const juce::File& file, const juce::String& pack, bool wait)
{
    auto request = makeRequest("clip/upload_audio/", wait);
    request.fields.set("pack", pack);
    request.fields.set("user_email", userEmail());
    request.uploadFile = file;
    request.filePartName = "audio_file";
    return send(request);
}

API_Adaptor::Response API_Adaptor::getClipInfo(int clipId, bool wait, bool owned)
{
    auto request = makeRequest("clip/get_audio_info/", wait);
    request.fields.set("clip_id", juce::String(clipId));
    if (owned)
        request.fields.set("owned", "1");
    return send(request);
}

API_Adaptor::Response API_Adaptor::getClipInfoForFilename(const juce::String& fileName, bool wait,
                                                          const juce::String& pack)
{
    auto request = makeRequest("clip/get_audio_info/", wait);
    request.fields.set("file_name", fileName);
    request.fields.set("pack", pack);
    return send(request);
}

void API_Adaptor::download(const juce::URL& url)
{
    Request request;
    request.path = url.toString(false).fromFirstOccurrenceOf(ServiceAddress::getBaseAddress(), false, false);
    request.downloadTarget = getLocalFileForDownload(url);
    send(request);
}

void API_Adaptor::downloadAudio(int clipId, const juce::String& pack, bool owned)
{
    const auto info = getClipInfo(clipId, true, owned).tree;
    juce::ignoreUnused(pack);
    const auto link = info.hasProperty("download_link") ? info["download_link"].toString()
                                                        : info["preview_link"].toString();
    if (link.isNotEmpty() && ! info.hasProperty("error_message"))
        download(juce::URL(link));
}

//==== Stored answers =================================================================================
int API_Adaptor::getNumResponses() const
{
    const juce::ScopedLock sl(responseLock);
    return responses.size();
}

API_Adaptor::Response API_Adaptor::getNewestResponse() const
{
    const juce::ScopedLock sl(responseLock);
    return responses.isEmpty() ? Response {} : responses.getLast();
}

juce::Array<API_Adaptor::Response> API_Adaptor::getResponses() const
{
    const juce::ScopedLock sl(responseLock);
    return responses;
}

void API_Adaptor::removeOldResponses()
{
    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds(responseLifetimeMs);
    const juce::ScopedLock sl(responseLock);
    responses.removeIf([oldest](const Response& r) { return r.time < oldest; });
}

void API_Adaptor::removeResponse(const Response& response)
{
    const juce::ScopedLock sl(responseLock);
    responses.removeIf([&response](const Response& r) { return r.url == response.url; });
}

void API_Adaptor::saveResponse(Response response)
{
    {
        const juce::ScopedLock sl(responseLock);
        responses.removeIf([&response](const Response& r) { return r.url == response.url; });
        responses.add(response);
    }
    if (onResponse)
        onResponse();
}

void API_Adaptor::run()
{
    while (! threadShouldExit())
        wait(100);
}
