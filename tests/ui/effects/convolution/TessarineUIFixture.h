/*
 * Gives the editor tests a complete setting: temporary folders, a loopback web service, the effect
 * and, after open(), its editor. A test prepares metadata, files, replies and the user's rights
 * first and opens the editor afterwards. Effect and service live for the whole test, while
 * TearDown removes the editor ahead of them.
 */
#pragma once

#include "effects/convolution/ImpulseFiles.h"
#include "support/CapturedMessageWindows.h"
#include "support/LoopbackWebService.h"
#include "support/MessagePump.h"
#include "support/TemporaryMakerFolders.h"

#include "effects/convolution/TessarineProcessor.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/Folders.h"
#include "ui/effects/convolution/TessarineFeedbackAlert.h"
#include "ui/effects/convolution/TessarineParamPanel.h"
#include "ui/effects/convolution/TessarineUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <memory>

// Temporary maker folders, the stand-in web service, the reverb and its editor, forced ready.
class TessarineUITest : public ::testing::Test
{
protected:
    static inline const juce::String adminEmail { "admin@example.com" };

    // The order matters. Held replies are released first so that pending requests can finish, then
    // the editor goes while the effect it points to still exists, and the pump delivers messages
    // left behind. The rights are reset last, through the effect, which is destroyed after
    // TearDown.
    void TearDown() override
    {
        service.releaseHeld();
        ui.reset();
        pump(20);
        setAdmin(false, false);
    }

    // Runs for the full time given, with no early end. Where there is a condition to wait for,
    // pumpMessagesUntil is quicker.
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // A user counts as administrator when the address in the user data is among the admin
    // identities, so both are given the same one. Passing false empties the identities but leaves
    // the user data as it was.
    void setAdmin(bool admin, bool debug)
    {
        auto& shared = effect.getSharedData();
        shared.getServiceSettings().setAdminIdentities(admin ? juce::StringArray { adminEmail } : juce::StringArray {});
        if (admin)
        {
            juce::ValueTree answer("userData");
            answer.setProperty("email", adminEmail, nullptr);
            shared.update_QV_UserData(answer);
        }
        shared.debugMode = debug;
    }

    // A second call replaces the editor, and references to the first one become invalid.
    TessarineUI& open()
    {
        ui = std::make_unique<TessarineUI>(&effect);
        return *ui;
    }

    // A key that isn't set gives a void var, whose toString() is empty.
    juce::var meta(const char* key) { return effect.getCurrentMetadata()[key]; }
    void setMeta(const char* key, const juce::var& value)
    {
        effect.getCurrentMetadata().setProperty(key, value, nullptr);
    }

    // A picture file of the given size, so that a test can tell which one is shown.
    static juce::File writeImage(const juce::File& file, int w, int h)
    {
        file.getParentDirectory().createDirectory();
        // A FileOutputStream appends to an existing file, so an old picture has to be removed or
        // its bytes would stay in front.
        file.deleteFile();
        juce::Image image(juce::Image::RGB, w, h, true);
        juce::FileOutputStream out(file);
        const bool jpeg = file.hasFileExtension("jpg;jpeg;JPG");
        if (jpeg)
            juce::JPEGImageFormat().writeImageToStream(image, out);
        else
            juce::PNGImageFormat().writeImageToStream(image, out);
        return file;
    }

    juce::File unitImpulse(const juce::String& name)
    {
        return ImpulseFiles::write(folders.getRoot().getChildFile(name), ImpulseFiles::unitImpulse(64), 48000.0);
    }

    // Members are destroyed in reverse order, so the effect goes before the readiness, the service
    // and the folders it may still use.
    CapturedMessageWindows messageWindows;
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    const RefreshReadiness::ScopedForce ready;
    TessarineProcessor effect;
    std::unique_ptr<TessarineUI> ui;
};
