/*
 * Feeds stored settings trees to ServiceSettings and checks which addresses it takes over. A tree
 * is built under the root type and property identifiers the settings use, applyFrom reads it, and
 * the getters show the result. The service address goes on to the process-wide ServiceAddress, so
 * the test that changes it also puts the old one back.
 */
#include <gtest/gtest.h>

#include "framework/shared/ServiceSettings.h"
#include "framework/util/ServiceAddress.h"
#include "support/CapturedMessageWindows.h"

// A key that is present but refused brings the default back, while a missing key leaves the
// current address alone.
TEST(ServiceSettings, TheSiteAddressTakesOnlyAnHttpsAddressFromTheSettings)
{
    ServiceSettings settings;
    EXPECT_EQ(settings.getSiteAddress(), "https://quorvel.software/");

    struct Case
    {
        const char* stored;
        const char* taken;
    };
    // Blanks around an address are trimmed off, but a blank inside it gets it refused, as does an
    // address with no host.
    const Case cases[] = {
        { "  https://maker.example.test/about/ ", "https://maker.example.test/about/" },
        { "", "https://quorvel.software/" },
        { "file:///etc/passwd", "https://quorvel.software/" },
        { "javascript:alert(1)", "https://quorvel.software/" },
        { "http://maker.example.test/", "https://quorvel.software/" },
        { "https://", "https://quorvel.software/" },
        { "https://maker.example.test/a b", "https://quorvel.software/" },
    };
    for (const auto& c : cases)
    {
        // One settings object serves all the cases. The first leaves the maker address in place,
        // so the next ones also prove that a refused value replaces an earlier accepted one.
        juce::ValueTree tree("Vantorel");
        tree.setProperty(ServiceSettings::siteAddressId, c.stored, nullptr);
        settings.applyFrom(tree);
        EXPECT_EQ(settings.getSiteAddress(), c.taken) << c.stored;
    }

    juce::ValueTree configured("Vantorel");
    configured.setProperty(ServiceSettings::siteAddressId, "https://maker.example.test/", nullptr);
    settings.applyFrom(configured);
    settings.applyFrom(juce::ValueTree("Vantorel")); // a tree without the key keeps the current address
    EXPECT_EQ(settings.getSiteAddress(), "https://maker.example.test/");
}

TEST(ServiceSettings, TheProductsPageIsTakenOnlyWhereTheServiceCouldBe)
{
    ServiceSettings settings;
    // Plain http passes for the loopback address with a port and is refused for a named host. A
    // user name in front of the host is refused even with https.
    for (const auto& [stored, taken] : std::vector<std::pair<juce::String, juce::String>> {
             { "https://shop.example.test/plugins/", "https://shop.example.test/plugins/" },
             { "http://127.0.0.1:8000/shop/", "http://127.0.0.1:8000/shop/" },
             { "http://shop.example.test/", ServiceSettings::defaultProductsAddress },
             { "javascript:alert(1)", ServiceSettings::defaultProductsAddress },
             { "file:///etc/passwd", ServiceSettings::defaultProductsAddress },
             { "https://user@shop.example.test/", ServiceSettings::defaultProductsAddress },
             { "", ServiceSettings::defaultProductsAddress } })
    {
        juce::ValueTree tree("Vantorel");
        tree.setProperty(ServiceSettings::productsAddressId, stored, nullptr);
        settings.applyFrom(tree);
        EXPECT_EQ(settings.getProductsAddress(), taken) << stored;
    }
}

TEST(ServiceSettings, AnUntrustedServiceAddressIsSaidOnceAndNotUsed)
{
    const CapturedMessageWindows messages;
    // The base address is static and would outlive this test, so it is kept here and set again
    // before the checks that can end the test early.
    const auto previous = ServiceAddress::getBaseAddress();
    ServiceSettings settings;
    juce::ValueTree tree("Vantorel");
    tree.setProperty(ServiceSettings::serviceAddressId, "http://service.example.test/?key=k", nullptr);
    settings.applyFrom(tree);
    settings.applyFrom(tree); // every object loads the same settings
    EXPECT_EQ(ServiceAddress::getTrustedBaseAddress(), "");

    tree.setProperty(ServiceSettings::serviceAddressId, "https://service.example.test/", nullptr);
    settings.applyFrom(tree);
    // A host that can never resolve switches the service off on purpose: nothing to tell the user.
    tree.setProperty(ServiceSettings::serviceAddressId, "http://offline.invalid/", nullptr);
    settings.applyFrom(tree);
    ServiceAddress::setBaseAddress(previous);

    const auto shown = messages.getMessages();
    // Four calls to applyFrom leave one message: the repeat of the refused address adds none, and
    // neither do the https address and the offline host.
    ASSERT_EQ(shown.size(), 1);
    // The text has to stay on one line and must not repeat the refused address.
    EXPECT_FALSE(shown[0].containsAnyOf("\r\n"));
    EXPECT_FALSE(shown[0].contains("example.test"));
}
