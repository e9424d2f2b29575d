/*
 * Checks three rules for web addresses: which ones may be the service's base address, which ones
 * the client may fetch from, and how an address is written to a log. The first and last tests pass
 * an address in and compare the answer. The fetch rule also depends on the configured base address
 * and download hosts, which are shared by the whole process, so its test sets them first and puts
 * the old values back at the end.
 */
#include "framework/util/ServiceAddress.h"

#include <gtest/gtest.h>

TEST(ServiceAddress, OnlyHttpsOrPlainHttpOnThisMachineIsTrusted)
{
    // Several refused entries start like an accepted one and differ further on: a longer host
    // name, text before an @, or a port that is empty or not a number.
    const std::vector<std::pair<const char*, bool>> cases {
        { "https://api.quorvel.software/", true },
        { "https://10.0.0.5:8443/", true },
        { "http://127.0.0.1:8123/", true },
        { "http://127.0.0.2/", true },
        { "http://[::1]:8123/", true },
        { "http://localhost/", true },
        { "HTTP://LOCALHOST:80/", true },
        // A name under ".localhost" leaves this machine whenever the resolver says so.
        { "http://api.quorvel.localhost:9000/", false },
        { "http://.localhost/", false },
        { "http://example.com/", false },
        { "http://127.0.0.1.example.com/", false },
        { "http://127.0.0.256/", false },
        { "http://localhost.example.com/", false },
        { "http://user@127.0.0.1/", false },
        { "http://127.0.0.1:80@example.com/", false },
        { "http://127.0.0.1:x/", false },
        { "http://127.0.0.1:/", false },
        { "https://api.quorvel.software?x=1/", false },
        { "file:///etc/", false },
        { "ftp://127.0.0.1/", false },
        { "https:///", false },
        { "127.0.0.1/", false },
        { "", false },
    };
    for (const auto& [address, trusted] : cases)
        EXPECT_EQ(ServiceAddress::isTrustedBaseAddress(address), trusted) << address;
}

TEST(ServiceAddress, AnswersMayOnlySendTheClientToTheServiceOrOverHttpsToADownloadHost)
{
    // Kept for the end of the test. The checks in between are EXPECTs, which carry on after a
    // failure, so the restoring lines are still reached.
    const auto previous = ServiceAddress::getBaseAddress();
    const auto previousHosts = ServiceAddress::getDownloadHosts();
    ServiceAddress::setBaseAddress("http://127.0.0.1:8123/");
    ServiceAddress::setDownloadHosts({ "cdn.example.test", "*.media.example.test" });

    // For plain http the scheme, host and port must all match the base address: 8123 passes and
    // 8124 doesn't. Over https the service's host or a listed download host is enough, whatever
    // the port.
    const std::vector<std::pair<const char*, bool>> cases {
        { "http://127.0.0.1:8123/files/a.zip?x=1", true }, // the service's own origin, even without https
        { "https://127.0.0.1:9443/files/a.zip", true },    // https to the service's host
        { "https://cdn.example.test/a.png", true },
        { "https://CDN.example.test:8443/a.png", true },
        { "https://eu.media.example.test/a.wav", true },
        { "http://127.0.0.1:8124/files/a.zip", false }, // another origin on this machine
        { "http://localhost:8123/files/a.zip", false },
        { "http://cdn.example.test/a.png", false },    // a download host, but in plain text
        { "https://media.example.test/a.wav", false }, // "*." means below the name only
        { "https://cdn.example.test.evil.example/a.png", false },
        { "https://evilcdn.example.test/a.png", false },
        { "https://cdn.example.test@evil.example/a.png", false },
        { "https://quorvel.software/a.png", false }, // the default hosts are replaced by the setting
        { "file:///etc/passwd", false },
        { "", false },
    };
    for (const auto& [address, trusted] : cases)
        EXPECT_EQ(ServiceAddress::isTrustedFetchAddress(address), trusted) << address;

    // An empty setting brings back the maker's domain; without a trusted service only https counts.
    ServiceAddress::setDownloadHosts({});
    // Plain http to another machine isn't acceptable as a base, so even an address on that same
    // origin is refused below.
    ServiceAddress::setBaseAddress("http://example.com/");
    EXPECT_TRUE(ServiceAddress::isTrustedFetchAddress("https://media.quorvel.software/a.png"));
    EXPECT_FALSE(ServiceAddress::isTrustedFetchAddress("http://example.com/a.png"));

    ServiceAddress::setBaseAddress(previous);
    ServiceAddress::setDownloadHosts(previousHosts);
}

TEST(ServiceAddress, ALogLineShowsNeitherUserInformationNorQueryNorAnotherLine)
{
    EXPECT_EQ(ServiceAddress::forLog("https://user:pw@example.com/a/b.zip?token=t#f"), "https://example.com/a/b.zip");
    // The line break characters are removed and the text around them joined, so one address can't
    // take up two log lines.
    EXPECT_EQ(ServiceAddress::forLog("http://example.com/a\r\nforged: line"), "http://example.com/aforged: line");
    // Text that doesn't parse as an address is still cut at the question mark.
    EXPECT_EQ(ServiceAddress::forLog("not an address?q=1"), "not an address");
}
