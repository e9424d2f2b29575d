#include "framework/shared/ServiceSettings.h"

#include "framework/util/ServiceAddress.h"

namespace
{
bool isWebSiteAddress(const juce::String& address)
{
    return address.startsWithIgnoreCase("https://") && address.length() > 8 && juce::URL(address).isWellFormed()
           && ! address.containsAnyOf(" \t\r\n");
}
} // namespace

ServiceSettings::ServiceSettings() = default;

void ServiceSettings::applyFrom(const juce::ValueTree& settings)
{
    if (! settings.isValid())
        return;

    if (settings.hasProperty(serviceAddressId))
        ServiceAddress::setBaseAddress(settings[serviceAddressId].toString());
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
