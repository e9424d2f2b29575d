/*
 * Checks text helpers for display names and paths, the mapping from a download address to a local
 * file, and a text dump of a ValueTree. The mapping depends on the configured service address: a
 * preset download on that service goes to a product folder, and other addresses go below the
 * downloads folder. Its tests therefore build addresses from the current setting, and the one that
 * changes the setting restores it. They compare paths and don't download anything.
 */
#include <gtest/gtest.h>

#include "framework/util/SharedHelpers.h"

TEST(ToProperName, SplitsAndCapitalisesWords)
{
    // A run of separators becomes one space, and so does a separator followed by a capital. A
    // leading underscore leaves a leading space, a trailing one leaves nothing, and a capital
    // after a single letter starts no new word: aB gives AB.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "", "" },
        { "abc", "Abc" },
        { "a__b", "A B" },
        { "PresetOne", "Preset One" },
        { "x_", "X" },
        { "my_preset name", "My Preset Name" },
        { "myPresetName", "My Preset Name" },
        { "_abc", " Abc" },
        { "aB", "AB" },
        { "ab_Cd", "Ab Cd" },
        { "a \t b", "A B" },
        { "Already Proper", "Already Proper" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ(toProperName(name), expected) << "name: '" << name << "'";
}

TEST(ToProperName, IsStableOnItsOwnResult)
{
    // Names may pass through the function more than once, so a second pass must not add spaces or
    // change letters.
    for (auto name : { "my_preset name", "PresetOne", "deep__bass_2", "ab_Cd" })
        EXPECT_EQ(toProperName(toProperName(name)), toProperName(name)) << name;
}

TEST(CleanFilePath, TurnsWindowsPathsIntoLocalOnes)
{
    // A backslash is what triggers the conversion. In these cases the prefix C: is then dropped,
    // while D: stays.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "dir/name", "dir/name" },
        { "dir\\name", "dir/name" },
        { "C:\\Users\\a", "/Users/a" },
        { "C:/Users/a", "C:/Users/a" }, // no backslash: unchanged
        { "D:\\Music\\x.wav", "D:/Music/x.wav" },
        { "", "" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ(cleanFilePath(path), expected) << "path: '" << path << "'";
}

//==============================================================================
#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "support/TemporaryMakerFolders.h"

namespace
{
// Builds the address from the setting in force at the time of the call, so a test that changes the
// base address must do so first. withParameter() takes plain text; escaping happens when the URL
// is turned into a string.
juce::URL presetDownload(const juce::String& product, const juce::String& preset)
{
    return juce::URL(ServiceAddress::endpoint("presets/download_preset/"))
        .withParameter("product_name", product)
        .withParameter("preset_name", preset);
}

// The base address ends in a slash, so path is given without a leading one. The path goes in as it
// stands, which lets a test supply its own percent escapes.
juce::URL media(const juce::String& path) { return juce::URL(ServiceAddress::getBaseAddress() + path); }
} // namespace

class LocalFileForDownload : public ::testing::Test
{
protected:
    // googletest creates a new fixture object for each test, so this member is set up before the
    // test body and destroyed after it.
    TemporaryMakerFolders folders;
};

TEST_F(LocalFileForDownload, PresetDownloadLandsInTheProductFolder)
{
    EXPECT_EQ(getLocalFileForDownload(presetDownload("P", "My Set"), false),
              presetDir().getChildFile("P").getChildFile("My Set.fx"));

    // Parameters arrive escaped in a URL string as well.
    const juce::URL typed(ServiceAddress::getBaseAddress()
                          + "presets/download_preset/?product_name=Deck%20FX&preset_name=Warm+Tape");
    // Both %20 and + in the query stand for a space.
    EXPECT_EQ(getLocalFileForDownload(typed), presetDir().getChildFile("Deck FX/Warm Tape.fx"));
}

TEST_F(LocalFileForDownload, OtherAddressesLandBelowDownloads)
{
    // The expected path differs from the address in two places: the folder 5462 becomes 1, and the
    // underscore in the file name becomes a space.
    EXPECT_EQ(getLocalFileForDownload(media("API/Media/5462/a_b.mp3")),
              downloadDirectory().getChildFile("API/Media/1/a b.mp3"));
    EXPECT_TRUE(getLocalFileForDownload(media("API/Media/x.wav")).isAChildOf(mediaDirectory()));
    EXPECT_EQ(getLocalFileForDownload(media("dir%20one/a+b.wav")), downloadDirectory().getChildFile("dir one/a b.wav"));

    // The download address of another host, or the preset path with another base, is not a preset download.
    EXPECT_TRUE(getLocalFileForDownload(juce::URL("https://elsewhere.example/presets/download_preset/?product_name=P"))
                    .isAChildOf(downloadDirectory()));
    // Working out a path for the foreign address must not have created a product folder either.
    EXPECT_FALSE(presetDir().getChildFile("P").exists());
}

TEST_F(LocalFileForDownload, FollowsTheConfiguredServiceAddress)
{
    const auto previous = ServiceAddress::getBaseAddress();
    ServiceAddress::setBaseAddress("http://127.0.0.1:8123");
    // The setting was given without a final slash and gets one, which addresses built by joining a
    // path to it rely on.
    EXPECT_EQ(ServiceAddress::getBaseAddress(), "http://127.0.0.1:8123/");
    EXPECT_EQ(getLocalFileForDownload(presetDownload("P", "X")), presetDir().getChildFile("P/X.fx"));

    // An empty setting selects the default address again.
    ServiceAddress::setBaseAddress({});
    EXPECT_EQ(ServiceAddress::getBaseAddress(), ServiceAddress::defaultBaseAddress);
    ServiceAddress::setBaseAddress(previous);
}

TEST_F(LocalFileForDownload, HostileAddressesStayInsideTheirFolder)
{
    // The same steps out of the folder in several spellings: plain, with escaped dots, with
    // escaped slashes, with backslashes, in mixed case, and with a home directory sign. A check
    // made before unescaping would miss some of them.
    const juce::StringArray hostilePaths { "../../etc/passwd",
                                           "%2e%2e/%2e%2e/etc/passwd",
                                           "..%2f..%2fetc%2fpasswd",
                                           "a/../../../b",
                                           "..\\..\\windows\\x",
                                           "%5c..%5c..%5cx",
                                           "%2f%2fetc/passwd",
                                           "~/x",
                                           "%7e/x",
                                           "./././",
                                           "",
                                           "a/%2E%2E/%2e./.%2e/b",
                                           "%00/../x" };

    for (const auto& path : hostilePaths)
    {
        const auto file = getLocalFileForDownload(media(path));
        // The folder itself is allowed as a result, because a path such as the empty one leaves no
        // name to put below it.
        EXPECT_TRUE(file == downloadDirectory() || file.isAChildOf(downloadDirectory()))
            << path << " -> " << file.getFullPathName();
        EXPECT_FALSE(file.getFullPathName().contains("/../")) << path;
    }

    // Pairs of product and preset. Each is meant to end up as a single name, whatever separators
    // it contains.
    const std::vector<std::pair<juce::String, juce::String>> hostileNames {
        { "../x", "x" },      { "..", ".." },    { "P", "../../../../etc/passwd" },
        { "a\\..\\..", "b" }, { "C:", "..\\x" }, { "~", "x" },
        { "/abs", "/abs" },   { "", "" },        { ".", "." },
    };

    for (const auto& [product, preset] : hostileNames)
    {
        const auto file = getLocalFileForDownload(presetDownload(product, preset));
        EXPECT_TRUE(file.isAChildOf(presetDir())) << product << " / " << preset << " -> " << file.getFullPathName();
        EXPECT_TRUE(file.getFileName().endsWith(".fx")) << file.getFullPathName();
        // At most one folder lies between the presets folder and the file, so a slash inside a
        // name must not add a level.
        EXPECT_TRUE(file.getParentDirectory() == presetDir()
                    || file.getParentDirectory().getParentDirectory() == presetDir())
            << file.getFullPathName();
    }

    // Separators inside a name turn into underscores: ../x becomes .._x and a/b becomes a_b.
    EXPECT_EQ(getLocalFileForDownload(presetDownload("../x", "a/b")), presetDir().getChildFile(".._x/a_b.fx"));
    // A product that is nothing but two dots would mean the parent folder, so it becomes an
    // underscore.
    EXPECT_EQ(getLocalFileForDownload(presetDownload("..", "y")), presetDir().getChildFile("_/y.fx"));

    // Control characters (a line break, an escape sequence for a terminal) never reach a file name.
    EXPECT_EQ(getLocalFileForDownload(media("API/Media/a%0Ab%1B[31m%7F%C2%9Bc.png")),
              mediaDirectory().getChildFile("ab[31mc.png"));
    EXPECT_EQ(getLocalFileForDownload(presetDownload("P\r\n", "x\ty")), presetDir().getChildFile("P/xy.fx"));
    // A folder name made of nothing but control characters is empty once they are removed, and
    // that level disappears.
    EXPECT_EQ(getLocalFileForDownload(media("API/Media/%0A%0D/x.wav")), mediaDirectory().getChildFile("x.wav"));
}

//==============================================================================
TEST(DumpValueTree, WritesIndentedTagsAndPropertiesWithCrLf)
{
    const TemporaryMakerFolders folders;
    auto file = folders.getRoot().getChildFile("dump.txt");

    juce::ValueTree tree("A");
    tree.setProperty("x", 1, nullptr);
    tree.appendChild(juce::ValueTree("B"), nullptr);

    dumpValueTree(tree, file, 0);
    // Children and properties are indented by two spaces more than their parent's tag, and each
    // line, including the last, ends with CR LF.
    EXPECT_EQ(file.loadFileAsString(), "<A>\r\n  x [isObject: 0] = 1\r\n  <B>\r\n  </B>\r\n</A>\r\n");

    // It appends, and a depth indents every line.
    juce::ValueTree nested("C");
    // The var shares ownership of the new object by reference counting, so nothing here deletes
    // it.
    nested.setProperty("o", juce::var(new juce::DynamicObject()), nullptr);
    dumpValueTree(nested, file, 1);
    // Splitting at LF leaves the CR on each line. The first dump gives 5 lines and the second 3,
    // and the final line end adds an empty one: 9, with the second dump starting at index 5.
    const auto lines = juce::StringArray::fromTokens(file.loadFileAsString(), "\n", {});
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[5], "  <C>\r");
    EXPECT_TRUE(lines[6].startsWith("    o [isObject: 1] = ")) << lines[6];
    EXPECT_EQ(lines[7], "  </C>\r");
}
