#include "framework/shared/ServiceSettings.h"

#include "framework/util/ServiceAddress.h"
#include "framework/util/SharedHelpers.h"

namespace
{
bool isWebSiteAddress(const juce::String& address)
{
    return address.startsWithIgnoreCase("https://") && address.length() > 8 && juce::URL(address).isWellFormed()
           && ! address.containsAnyOf(" \t\r\n");
}

// A service address the client will not use is said once per process, to the user and to the log, so
// that the web service's silence has a reason; the address itself stays out of both. Every object loads
// the same settings, so the same address arrives many times.
void reportUntrustedServiceAddress(const juce::String& address)
{
    if (address.isEmpty() || ServiceAddress::isTrustedBaseAddress(address))
        return;
    static juce::CriticalSection reportedLock;
    static juce::StringArray reported;
    {
        const juce::ScopedLock sl(reportedLock);
        if (reported.contains(address))
            return;
        reported.add(address);
    }
    juce::Logger::writeToLog("Service address refused: only https, or http to this machine, is used");
    // A host under ".invalid", which never resolves, switches the service off on purpose: nothing to tell.
    const auto host = juce::URL(address).getDomain().toLowerCase();
    if (host != "invalid" && ! host.endsWith(".invalid"))
        displayMessageWindow(ServiceSettings::untrustedServiceAddressNotice);
}
} // namespace

ServiceSettings::ServiceSettings() = default;

void ServiceSettings::applyFrom(const juce::ValueTree& settings)
{
    if (! settings.isValid())
        return;

    if (settings.hasProperty(serviceAddressId))
    {
        const auto address = settings[serviceAddressId].toString().trim();
        ServiceAddress::setBaseAddress(address);
        reportUntrustedServiceAddress(address);
    }
    if (settings.hasProperty(downloadHostsId))
        ServiceAddress::setDownloadHosts(
            juce::StringArray::fromTokens(settings[downloadHostsId].toString(), ", \t\r\n", {}));
    if (settings.hasProperty(placeholderEmailId))
        ServiceAddress::setPlaceholderEmail(settings[placeholderEmailId].toString());

    const juce::ScopedLock sl(lock);
    if (settings.hasProperty(googleClientIdId))
        googleClientId = settings[googleClientIdId].toString().trim();
    if (settings.hasProperty(productsAddressId))
    {
        // Opened in the browser by a command: taken only when the service address would be.
        const auto address = settings[productsAddressId].toString().trim();
        productsAddress = ServiceAddress::isTrustedBaseAddress(address) ? address : defaultProductsAddress;
    }
    if (settings.hasProperty(siteAddressId))
    {
        const auto address = settings[siteAddressId].toString().trim();
        siteAddress = isWebSiteAddress(address) ? address : defaultSiteAddress;
    }
    // The sign-in page hands the token to the account site: only an https address is taken.
    if (settings.hasProperty(accountSiteAddressId))
    {
        auto address = settings[accountSiteAddressId].toString().trim();
        if (! isWebSiteAddress(address))
            address = defaultAccountSiteAddress;
        accountSiteAddress = address.endsWithChar('/') ? address : address + "/";
    }
    if (settings.hasProperty(styleSheetAddressId))
    {
        const auto address = settings[styleSheetAddressId].toString().trim();
        styleSheetAddress = isWebSiteAddress(address) ? address : defaultStyleSheetAddress;
    }
    if (settings.hasProperty(adminIdentitiesId))
    {
        adminIdentities = juce::StringArray::fromTokens(settings[adminIdentitiesId].toString(), ", \t\r\n", {});
        adminIdentities.removeEmptyStrings();
    }
}

juce::String ServiceSettings::getGoogleClientId() const
{
    const juce::ScopedLock sl(lock);
    return googleClientId;
}

juce::String ServiceSettings::getProductsAddress() const
{
    const juce::ScopedLock sl(lock);
    return productsAddress;
}

juce::String ServiceSettings::getSiteAddress() const
{
    const juce::ScopedLock sl(lock);
    return siteAddress;
}

juce::String ServiceSettings::getAccountSiteAddress() const
{
    const juce::ScopedLock sl(lock);
    return accountSiteAddress;
}

juce::String ServiceSettings::getStyleSheetAddress() const
{
    const juce::ScopedLock sl(lock);
    return styleSheetAddress;
}

juce::String ServiceSettings::getPlaceholderEmail() const { return ServiceAddress::getPlaceholderEmail(); }

juce::StringArray ServiceSettings::getAdminIdentities() const
{
    const juce::ScopedLock sl(lock);
    return adminIdentities;
}

void ServiceSettings::setAdminIdentities(const juce::StringArray& emails)
{
    const juce::ScopedLock sl(lock);
    adminIdentities = emails;
    adminIdentities.trim();
    adminIdentities.removeEmptyStrings();
}

bool ServiceSettings::isAdminIdentity(const juce::String& email) const
{
    const auto wanted = email.trim();
    if (wanted.isEmpty())
        return false;
    const juce::ScopedLock sl(lock);
    return adminIdentities.contains(wanted, true);
}
