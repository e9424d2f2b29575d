#pragma once

#include "framework/state/PresetTestFixture.h"
#include "online/LibraryManager.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/browser/SearchColsPackItem.h"
#include "ui/browser/SearchColsPresetItem.h"
#include "ui/browser/SearchLayout.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <memory>

// The browser's result area over the library's web client and a stand-in service: a search panel for
// the test plug-in, the style sheet as the default look-and-feel and the refresh rule forced on.
class BrowserTest : public PresetTest
{
protected:
    BrowserTest()
    {
        StyleSheet::installAsDefault();
        EXPECT_TRUE(pumpMessagesUntil([this] { return library().loaded.load(); }));
    }

    ~BrowserTest() override
    {
        layout.reset();
        pump(20);
        library().api.reset();
    }

    LibraryManager& library() { return *plugin.getSharedData().getLibrary(); }
    API_Adaptor& api() { return library().api; }

    SearchLayout& openLayout(InternalPlugin* p = nullptr, int w = 530, int h = 540)
    {
        layout = std::make_unique<SearchLayout>(p != nullptr ? p : &plugin);
        layout->setSize(w, h);
        return *layout;
    }

    SearchCols& cols() { return layout->getColumns(); }
    SearchCols::PackColumn& packs() { return cols().getPackColumn(); }
    SearchCols::PresetColumn& rows() { return cols().getPresetColumn(); }

    // The requests of the library's client, once it has sent all it had queued.
    int sent(const juce::String& path)
    {
        pump(20);
        EXPECT_TRUE(pumpMessagesUntil([this] {
            return api().getNumQueuedRequests() == 0 && ! api().isThreadRunning() && ! api().isDownloading({});
        }));
        return service.count(path);
    }

    static juce::ValueTree item(std::initializer_list<std::pair<const char*, juce::var>> properties,
                                const juce::Identifier& type = "preset")
    {
        juce::ValueTree tree(type);
        for (const auto& [key, value] : properties)
            tree.setProperty(key, value, nullptr);
        return tree;
    }

    // A mouse event as the result area's nested listener receives it: from c, at a point of c.
    static juce::MouseEvent eventOn(juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {},
                                    int clicks = 1, juce::Point<int> downAt = { -1, -1 })
    {
        const auto down = downAt.x < 0 ? std::nullopt : std::optional<juce::Point<float>>(downAt.toFloat());
        return ToolkitEvents::at(c, at.toFloat(), mods, down, clicks);
    }

    // Lets the posted refreshes run and the cards settle.
    void settle(int ms = 400)
    {
        pump(ms);
        cols().refreshUI();
        pump(ms);
    }

    // c drawn alone onto an opaque black picture.
    static juce::Image render(juce::Component& c)
    {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        c.paintEntireComponent(g, true);
        return image;
    }

    RefreshReadiness::ScopedForce ready;
    std::unique_ptr<SearchLayout> layout;
};
