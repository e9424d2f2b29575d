#pragma once

#include "framework/shared/MySharedData.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/Folders.h"
#include "online/API_Adaptor.h"
#include "support/CapturedMessageWindows.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

// The account screens against the stand-in service, on the real shared data in temporary maker folders:
// nobody signed in at the start, the "user" file written as in a started plug-in, message windows and
// browser launches captured.
class AccountTest : public ::testing::Test
{
protected:
    AccountTest()
    {
        shared->setSettingsLoaded();
        shared->logout();
        API_Adaptor::setUserData(shared->getUserData());
        previousOpener = std::exchange(shared->openUrl, [this](const juce::URL& url) {
            opened.add(url);
            return true;
        });
    }

    ~AccountTest() override
    {
        shared->openUrl = previousOpener;
        shared->logout();
    }

    void signIn(int id, const juce::String& email = "ann@example.com")
    {
        auto user = shared->getUserData();
        user.setProperty("id", id, nullptr);
        user.setProperty("userId", id, nullptr);
        user.setProperty("email", email, nullptr);
    }

    static juce::File userFile() { return settingsDir().getChildFile(MySharedData::userFileName); }
    static juce::ValueTree storedUser() { return SettingsFile::read(userFile()); }

    // A PNG of one colour, for pictures the service serves or a download left on disk.
    static juce::MemoryBlock pngOf(juce::Colour colour, int w = 40, int h = 40)
    {
        juce::Image image(juce::Image::ARGB, w, h, false);
        image.clear(image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(image, out);
        return out.getMemoryBlock();
    }

    static void writeFile(const juce::File& file, const juce::MemoryBlock& data)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData(data.getData(), data.getSize());
    }

    TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    LoopbackWebService service;
    CapturedMessageWindows windows;
    RefreshReadiness::ScopedForce ready;
    juce::Array<juce::URL> opened;
    std::function<bool(const juce::URL&)> previousOpener;
};
