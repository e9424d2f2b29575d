/*
 * Gives each account, profile and reporting call a form address and picks how it is sent. Calls
 * whose answer the caller needs go through waitForTree; calls that can go on without one are
 * queued with addRequest, and those that return a tree then return an empty one. Profile changes
 * and uploads use ownPost, and only the image upload reads the reply. Two process-wide atomic
 * flags limit the session ping and the crash report to one attempt. The crash report has two
 * halves: the form is built on the calling thread, and the file is sent and deleted on the message
 * thread.
 */
#include "online/API_Adaptor.h"

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"
#include "online/RequestFields.h"
#include "online/WebRequest.h"

// Account, profile, marketing, update and diagnostics endpoints.

using namespace RequestFields;

namespace
{
// Whichever client of the process gets there first reports; set once, never cleared (but by tests).
std::atomic<bool> pinged { false }, uploadingCrash { false };

// A juce::ValueTree needs a valid type before it can hold properties, so answers are read into a
// tree of this type and not into a default-made one.
const juce::Identifier responseType { "response" };

// The suffix describes the operating system and not this build: a 32-bit process on a 64-bit
// system still reports " (64)".
juce::String operatingSystemText()
{
    return juce::SystemStats::getOperatingSystemName()
           + (juce::SystemStats::isOperatingSystem64Bit() ? " (64)" : " (32)");
}

// A juce::File is only a path, so the log need not exist; uploadCrashLog checks before it sends.
juce::File crashLogFile() { return appDir().getChildFile("crashLog"); }
} // namespace

//==== Log-in and registration ========================================================================
juce::ValueTree API_Adaptor::customer_Login(const juce::String& email, const juce::String& password)
{
    const auto url = endpoint("customer/login/").withParameter("email", email).withParameter("password", password);
    return waitForTree(url, loginTimeoutMs, responseType, true);
}

juce::ValueTree API_Adaptor::loginWithGoogle(const juce::String& code, const juce::String& redirectUri)
{
    const auto url =
        endpoint("customer/google_login/").withParameter("code", code).withParameter("redirect_uri", redirectUri);
    return waitForTree(url, loginTimeoutMs, responseType, true);
}

// All three arguments are strings, so a call that swaps the user name and the password still
// compiles. The form below lists them in another order than the signature.
juce::ValueTree API_Adaptor::customerRegistration(const juce::String& email, const juce::String& userName,
                                                  const juce::String& password)
{
    const auto url = endpoint("customer/register/")
                         .withParameter("email", email)
                         .withParameter("password", password)
                         .withParameter("user_name", userName);
    return waitForTree(url, 6000, responseType, true);
}

//==== Profile ========================================================================================
juce::ValueTree API_Adaptor::getUserInfo(int userId, bool wait)
{
    // Ids of 0 and below, such as -1, end here without a request.
    if (userId < 1)
        return {};
    const auto url = endpoint("registration/get_user_info/").withParameter("user_id", juce::String(userId));
    if (wait)
        return waitForTree(url, 5000, "userData", false);
    // The answer does not come back through this call: the empty tree below says nothing about
    // whether the user exists.
    addRequest(url, RequestType::apiCall, {});
    return {};
}

juce::ValueTree API_Adaptor::getUserInfo(const juce::String& address, bool wait)
{
    const auto url = endpoint("registration/get_user_info/").withParameter("user_email", address);
    if (wait)
        return waitForTree(url, 6000, "userData", false);
    addRequest(url, RequestType::apiCall, {});
    return {};
}

// Turns each property of the tree into a form field under its own name, beside the user's e-mail.
// Only properties are read, so children of the tree are not sent.
void API_Adaptor::setUserInfo(const juce::ValueTree& fields)
{
    auto url = endpoint("registration/set_user_info/").withParameter("user_email", email());
    for (int i = 0; i < fields.getNumProperties(); ++i)
    {
        const auto name = fields.getPropertyName(i);
        const auto text = fields[name].toString();
        // Empty texts do not meet the condition: a tree with user_name "Ann" and an empty city
        // adds user_name only, so this call cannot blank out a stored value.
        url = withFieldIf(url, text.isNotEmpty(), name.toString(), text);
    }
    ownPost(url, 3000, true);
}

void API_Adaptor::getUserImage(int userId)
{
    // The id is a folder of its own, so one file name serves all users: id 42 asks for
    // API/Users/42/profile_image below the Downloads folder.
    const auto target = downloadDirectory()
                            .getChildFile("API")
                            .getChildFile("Users")
                            .getChildFile(juce::String(userId))
                            .getChildFile("profile_image");
    if (! target.exists())
        addDownload(endpoint("registration/get_profile_image/").withParameter("user_id", juce::String(userId)), target);
}

// Sends the picture and reports the outcome in a message window. The caller gets no result, and a
// path that is not an existing file ends the call without a message.
void API_Adaptor::uploadProfileImage(const juce::File& image)
{
    if (! image.existsAsFile())
        return;
    // The field is sent even when no address is known, then with the text "none".
    const auto userEmail = hasEmail() ? email() : juce::String("none");
    const auto url = endpoint("registration/upload_profile_image/")
                         .withFileToUpload("profile_image", image, "image/jpeg")
                         .withParameter("user_email", userEmail);

    juce::ValueTree tree(responseType);
    JsonToJuceReader reader;
    // Three outcomes: a reply that cannot be read counts as a connection error, a reply with
    // "errorMessage" shows the service's own text, and anything else counts as success, even if it
    // has no fields.
    if (! reader.ReadJsonSynchronous(ownPost(url, 10000, true), tree))
    {
        displayMessageWindow("connection error");
        sendEmail("ERROR", "connection error trying to upload preset");
    }
    else if (tree.hasProperty("errorMessage"))
    {
        const auto error = tree["errorMessage"].toString();
        displayMessageWindow(error);
        sendEmail("ERROR", "connection error " + error);
    }
    else
    {
        displayMessageWindow("Profile Updated");
    }
}

void API_Adaptor::sendEmail(const juce::String& subject, const juce::String& message)
{
    // Without a base address the report is dropped silently, so callers cannot rely on it having
    // been sent.
    if (ServiceAddress::getTrustedBaseAddress().isEmpty())
        return;
    const auto url = endpoint("send_error_email/").withParameter("subject", subject).withParameter("message", message);
    OpenStreams own;
    WebRequest::post(url, 5000, own);
}

//==== Marketing, updates and diagnostics =============================================================
void API_Adaptor::pingUsageStats(const juce::String& productName, float version)
{
    // exchange reads and sets the flag in one step. If two threads arrive together, only one sees
    // false and goes on; a separate test and set could let both through. The flag is set before
    // the request is queued, so a failed ping is not repeated.
    if (pinged.exchange(true))
        return;
    // The version is written with two decimals: 1.5 is sent as "1.50".
    const auto url = endpoint("usage/start_session/")
                         .withParameter("user_email", email())
                         .withParameter("product_name", productName)
                         .withParameter("version", juce::String(version, 2))
                         .withParameter("OS", operatingSystemText())
                         .withParameter("region", juce::SystemStats::getUserRegion() + " "
                                                      + juce::SystemStats::getDisplayLanguage());
    addRequest(url, RequestType::apiCall, {});
}

juce::ValueTree API_Adaptor::get_PluginAPI_Ad()
{
    const auto tree = waitForTree(endpoint("marketing/get_plugin_ad/"), 4000, responseType, false);
    // A failed or empty answer has no image_url and fetches nothing. The image is only queued, so
    // the caller may hold the tree before the picture is on disk.
    if (tree.hasProperty("image_url"))
        getImage(juce::URL(tree["image_url"].toString()));
    return tree;
}

void API_Adaptor::getAllCurrentVersions()
{
    addRequest(endpoint("updates/get_all_current_versions/").withParameter("OS", "OSX"), RequestType::apiCall, {});
}

// The order of the two tests matters: without a base address the right side is not evaluated, the
// flag stays clear and a later call can still try.
void API_Adaptor::sendCrashLog()
{
    // Without a trusted service nothing could be sent: the log stays for a later process.
    if (! hasBaseAddress() || uploadingCrash.exchange(true))
        return;

    const auto userEmail = email();
    const auto url = endpoint("crashlogs/report_crash/")
                         .withParameter("product_name", "API")
                         .withParameter("version", "1")
                         .withParameter("OS", operatingSystemText())
                         .withParameter("user_email",
                                        userEmail.isNotEmpty() ? userEmail : ServiceAddress::getPlaceholderEmail());
    // The object may be deleted before the message runs. The weak reference is then null, nothing
    // is sent and the log stays on disk. The address is captured by value, because the local one
    // is gone by then.
    juce::WeakReference<API_Adaptor> weak(this);
    juce::MessageManager::callAsync([weak, url] {
        if (auto* self = weak.get())
            self->uploadCrashLog(url);
    });
}

void API_Adaptor::uploadCrashLog(const juce::URL& url)
{
    const auto file = crashLogFile();
    if (! file.existsAsFile())
        return;
    // The upload needs the file, so it may be deleted only after this call has returned.
    ownPost(url.withFileToUpload("crash_file", file, "text/plain"), crashLogTimeoutMs);
    // Not kept after a failed attempt: the next crash writes a new one.
    file.deleteFile();
}

// The flags belong to the process and not to one object, so this rearms both reports for all
// clients at once.
void API_Adaptor::rearmOncePerProcessReports()
{
    pinged = false;
    uploadingCrash = false;
}
