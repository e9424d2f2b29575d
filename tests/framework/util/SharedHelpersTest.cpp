#include <gtest/gtest.h>

#include "framework/util/SharedHelpers.h"

TEST (ToProperName, SplitsAndCapitalisesWords)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "",               "" },
        { "abc",            "Abc" },
        { "a__b",           "A B" },
        { "PresetOne",      "Preset One" },
        { "x_",             "X" },
        { "my_preset name", "My Preset Name" },
        { "myPresetName",   "My Preset Name" },
        { "_abc",           " Abc" },
        { "aB",             "AB" },
        { "ab_Cd",          "Ab Cd" },
        { "a \t b",         "A B" },
        { "Already Proper", "Already Proper" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (toProperName (name), expected) << "name: '" << name << "'";
}

TEST (ToProperName, IsStableOnItsOwnResult)
{
    for (auto name : { "my_preset name", "PresetOne", "deep__bass_2", "ab_Cd" })
        EXPECT_EQ (toProperName (toProperName (name)), toProperName (name)) << name;
}

TEST (CleanFilePath, TurnsWindowsPathsIntoLocalOnes)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "dir/name",          "dir/name" },
        { "dir\\name",         "dir/name" },
        { "C:\\Users\\a",      "/Users/a" },
        { "C:/Users/a",        "C:/Users/a" },   // no backslash: unchanged
        { "D:\\Music\\x.wav",  "D:/Music/x.wav" },
        { "",                  "" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (cleanFilePath (path), expected) << "path: '" << path << "'";
}
