#pragma once

#include "framework/state/PresetTestFixture.h"
#include "online/LibraryManager.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/store/ExternalFileDrag.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

#include <initializer_list>
#include <utility>

// The store's components over the library of the test plug-in, a stand-in service and the style sheet as
// the default look-and-feel; the refresh rule is forced on and external file drags are recorded.
class StoreTest : public PresetTest
{
protected:
    StoreTest() : previousDrag(ExternalFileDrag::setPerformer([this](const juce::StringArray& f) { drags.add(f[0]); }))
    {
        StyleSheet::installAsDefault();
        EXPECT_TRUE(pumpMessagesUntil([this] { return library().loaded.load(); }));
    }

    ~StoreTest() override
    {
        pump(20);
        library().api.reset();
        ExternalFileDrag::setPerformer(std::move(previousDrag));
    }

    LibraryManager& library() { return *plugin.getSharedData().getLibrary(); }
    MySharedData& shared() { return plugin.getSharedData(); }

    void signIn(int id)
    {
        shared().getUserData().setProperty("id", id, nullptr);
        shared().getUserData().setProperty("email", "ann@example.com", nullptr);
    }

    // Once the client has nothing queued or running: the requests the stand-in received for path.
    int sentBy(API_Adaptor& client, const juce::String& path)
    {
        pump(20);
        EXPECT_TRUE(pumpMessagesUntil([&client] {
            return client.getNumQueuedRequests() == 0 && ! client.isThreadRunning() && ! client.isDownloading({});
        }));
        return service.count(path);
    }

    static juce::ValueTree item(std::initializer_list<std::pair<const char*, juce::var>> properties,
                                const juce::Identifier& type = "item")
    {
        juce::ValueTree tree(type);
        for (const auto& [key, value] : properties)
            tree.setProperty(key, value, nullptr);
        return tree;
    }

    // A mouse event on c at a point of c, pressed at downAt (at itself when not given).
    static juce::MouseEvent eventOn(juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {},
                                    int clicks = 1, juce::Point<int> downAt = { -1, -1 })
    {
        const auto down = downAt.x < 0 ? std::nullopt : std::optional<juce::Point<float>>(downAt.toFloat());
        return ToolkitEvents::at(c, at.toFloat(), mods, down, clicks);
    }

    // c drawn alone onto an opaque picture of the style sheet's background.
    static juce::Image render(juce::Component& c)
    {
        juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
        juce::Graphics g(image);
        g.fillAll(c.findColour(StyleSheet::backgroundColorId));
        c.paintEntireComponent(g, true);
        return image;
    }

    RefreshReadiness::ScopedForce ready;
    juce::StringArray drags;
    ExternalFileDrag::Performer previousDrag;
};
