#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The settings that tie this build to its maker's services: the web service's base address, its
// placeholder e-mail and the hosts its downloads may come from, the Google sign-in client identifier, the maker's products page, web site, account
// site and sign-in page style sheet, and the administrator identities. Each
// has a default; a product's settings tree may override it (read when the master loads its settings,
// never written back, so a later default still reaches users who never changed it).
// Safe from any thread except the audio thread.
class ServiceSettings
{
public:
    static inline const juce::Identifier serviceAddressId { "serviceAddress" };
    static inline const juce::Identifier googleClientIdId { "googleClientId" };
    static inline const juce::Identifier productsAddressId { "productsAddress" };
    static inline const juce::Identifier siteAddressId { "siteAddress" };
    static inline const juce::Identifier adminIdentitiesId { "adminIdentities" }; // e-mails, "," or white space between
    static inline const juce::Identifier placeholderEmailId { "placeholderEmail" };
    static inline const juce::Identifier accountSiteAddressId { "accountSiteAddress" };
    static inline const juce::Identifier styleSheetAddressId { "styleSheetAddress" };
    // Hosts besides the service's own that its answers may send downloads to (ServiceAddress).
    static inline const juce::Identifier downloadHostsId { "downloadHosts" };

    // Shown once per process when the settings name a service address the client will not use.
    static inline const juce::String untrustedServiceAddressNotice {
        "The service address in the settings is not secure: online features are off"
    };

    static inline const juce::String defaultProductsAddress { "https://quorvel.software/products/" };
    static inline const juce::String defaultGoogleClientId {};
    static inline const juce::String defaultSiteAddress { "https://quorvel.software/" };
    static inline const juce::String defaultAccountSiteAddress { "https://quorvel.software/" };
    static inline const juce::String defaultStyleSheetAddress { "https://quorvel.software/static/plugin-login.css" };

    ServiceSettings();

    // Takes every key the tree has; a missing key keeps the current value.
    void applyFrom(const juce::ValueTree& settings);

    juce::String getGoogleClientId() const;
    // The maker's products page; like the service address, only https (or http to this machine) is taken
    // from a settings file.
    juce::String getProductsAddress() const;
    // The maker's web site, which the about box links to. Only an https address is taken from a settings
    // file: anything else there keeps the default, so a damaged or planted file cannot make the link open
    // a local file or run another scheme's handler.
    juce::String getSiteAddress() const;
    // The account site's base, ending in "/"; like the web site, only an https address is taken.
    juce::String getAccountSiteAddress() const;
    juce::String getStyleSheetAddress() const;
    // The address that means nobody is signed in (kept with the service address, for the web client).
    juce::String getPlaceholderEmail() const;
    juce::StringArray getAdminIdentities() const;
    void setAdminIdentities(const juce::StringArray& emails);

    // True when the e-mail equals one of the administrator identities, ignoring case.
    bool isAdminIdentity(const juce::String& email) const;

private:
    juce::CriticalSection lock;
    juce::String googleClientId { defaultGoogleClientId }, productsAddress { defaultProductsAddress },
        siteAddress { defaultSiteAddress };
    juce::String accountSiteAddress { defaultAccountSiteAddress }, styleSheetAddress { defaultStyleSheetAddress };
    juce::StringArray adminIdentities;

    JUCE_DECLARE_NON_COPYABLE(ServiceSettings)
};
