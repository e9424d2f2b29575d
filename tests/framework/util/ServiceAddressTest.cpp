#include "framework/util/ServiceAddress.h"

#include <gtest/gtest.h>

TEST(ServiceAddress, OnlyHttpsOrPlainHttpOnThisMachineIsTrusted)
{
    const std::vector<std::pair<const char*, bool>> cases {
        { "https://api.quorvel.software/", true },
        { "https://10.0.0.5:8443/", true },
        { "http://127.0.0.1:8123/", true },
        { "http://localhost/", true },
        { "http://api.quorvel.localhost:9000/", true },
        { "HTTP://LOCALHOST:80/", true },
        { "http://example.com/", false },
        { "http://127.0.0.1.example.com/", false },
        { "http://localhost.example.com/", false },
        { "http://.localhost/", false },
        { "http://user@127.0.0.1/", false },
        { "http://127.0.0.1:80@example.com/", false },
        { "http://127.0.0.1:x/", false },
        { "file:///etc/", false },
        { "ftp://127.0.0.1/", false },
        { "https:///", false },
        { "127.0.0.1/", false },
        { "", false },
    };
    for (const auto& [address, trusted] : cases)
        EXPECT_EQ(ServiceAddress::isTrustedBaseAddress(address), trusted) << address;
}
