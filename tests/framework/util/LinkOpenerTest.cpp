// Links handed to the browser: judged, percent-encoded and started with an argument vector, never a shell.
#include "framework/shared/MySharedData.h"
#include "framework/util/LinkOpener.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
// A stand-in for the browser opener: a script that appends its argument count and each argument, one
// line each, to a record file (renamed into place, so a reader never sees half a record).
struct StandInBrowser
{
    explicit StandInBrowser(const juce::File& folder)
        : script(folder.getChildFile("browser.sh")), record(folder.getChildFile("argv.txt")),
          previous(LinkOpener::setBrowserProgram(script.getFullPathName()))
    {
        const auto part = record.getFullPathName() + ".part";
        script.replaceWithText("#!/bin/sh\n"
                               "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                                   + part + "'\nmv '" + part + "' '" + record.getFullPathName() + "'\n",
                               false, false, "\n");
        script.setExecutePermission(true);
    }

    ~StandInBrowser() { LinkOpener::setBrowserProgram(previous); }

    // The lines the script recorded, once it has run (an empty list when it never did).
    juce::StringArray waitForRecord() const
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep(10);
        juce::StringArray lines;
        record.readLines(lines);
        lines.removeEmptyStrings(false);
        return lines;
    }

    juce::File script, record;
    juce::String previous;
};
} // namespace

TEST(LinkOpener, OnlyWebLinksWithAPlainHostAreTakenAndEverythingElseIsEscaped)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "https://example.com/a b", "https://example.com/a%20b" },
        { " HTTPS://Example.COM:8443/x?q=1&r=a+b,c#top ", "https://example.com:8443/x?q=1&r=a+b,c#top" },
        { "https://example.invalid/$(touch m)`id`;'\"!*\\",
          "https://example.invalid/%24%28touch%20m%29%60id%60%3B%27%22%21%2A%5C" },
        { "https://example.com/100%25/%zz%4", "https://example.com/100%25/%25zz%254" },
        { juce::String(juce::CharPointer_UTF8("https://example.com/caf\xc3\xa9")), "https://example.com/caf%C3%A9" },
        { "https://example.com/a\nb\tc", "https://example.com/a%0Ab%09c" },
        { "http://[::1]:8080/", "http://[::1]:8080/" },
        { "https://example.com", "https://example.com" },
        { "https://example.com?q=1", "https://example.com?q=1" },
        // Refused: not a web address, no host, user information, a host that is not plain.
        { "", "" },
        { "example.com/page", "" },
        { "javascript:alert(1)", "" },
        { "file:///etc/passwd", "" },
        { "ftp://example.com/", "" },
        { "https://", "" },
        { "https:///path", "" },
        { "https://user:secret@example.com/", "" },
        { "https://example.com\\@evil.example/", "" },
        { "https://exa mple.com/", "" },
        { "https://$(id).example.com/", "" },
        { "https://example.com:99999/", "" },
        { "https://example.com:/", "" },
        { "https://-x.example/", "" },
        { "https://[::1/", "" },
    };
    for (const auto& [link, browserLink] : cases)
        EXPECT_EQ(LinkOpener::toBrowserLink(link), browserLink) << link;
}

TEST(LinkOpener, TheOpenHookStartsTheBrowserWithTheEscapedLinkAsItsOneArgumentAndNoShell)
{
    const TemporaryMakerFolders folders;
    const auto root = folders.getRoot();
    const StandInBrowser browser(root);
    MySharedData shared("VantorelTests");

    // Each would create its marker if a shell ever read the link.
    const auto marker = [&root](int n) { return root.getChildFile("marker" + juce::String(n)); };
    const auto link = "https://example.invalid/a b/$(touch " + marker(1).getFullPathName() + ");touch "
                      + marker(2).getFullPathName() + ";`touch " + marker(3).getFullPathName() + "`/'\"x\"'";

    for (const auto* refused : { "javascript:alert(1)", "file:///etc/passwd", "https://user@example.invalid/" })
        EXPECT_FALSE(shared.openUrl(juce::URL(refused))) << refused;
    EXPECT_FALSE(browser.record.exists());

    ASSERT_TRUE(shared.openUrl(juce::URL(link)));
    const auto record = browser.waitForRecord();
    ASSERT_EQ(record.size(), 2) << record.joinIntoString("\n");
    EXPECT_EQ(record[0], "1");
    EXPECT_EQ(record[1], LinkOpener::toBrowserLink(link));
    EXPECT_TRUE(record[1].startsWith("https://example.invalid/a%20b/%24%28touch%20")) << record[1];
    EXPECT_FALSE(record[1].containsAnyOf(" $`;'\"()")) << record[1];
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(marker(n).exists()) << n;
}

TEST(LinkOpener, AMissingBrowserProgramIsAFailureNotACrash)
{
    const TemporaryMakerFolders folders;
    const auto previous = LinkOpener::setBrowserProgram(
        folders.getRoot().getChildFile("no-such-browser").getFullPathName());
    EXPECT_FALSE(LinkOpener::open("https://example.invalid/"));
    LinkOpener::setBrowserProgram(previous);
}
