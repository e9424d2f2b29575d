// The library's dispatch over the stored answers of its own web client, newest first.
#include "online/LibraryManager.h"

#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
// Checks what the library does with web answers that are already stored when its client announces
// a change. The fixture loads a library in temporary folders, store() puts JSON on the client
// under an endpoint address, and announce() sends the client's message and runs the message loop.
// The tests then look at the pack and asset trees, and at how many messages the library itself
// sent, which the counter here adds up.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

class LibraryDispatch : public ::testing::Test
{
protected:
    LibraryDispatch()
    {
        pumpMessagesUntil([this] { return library->loaded.load(); });
        // The reader's own announcement is out once it has let go of the lock.
        {
            const juce::ScopedLock sl(library->getLock());
        }
        // Delivers the load announcement before the counter is registered, so that announce()
        // cannot count it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        library->addChangeListener(&changes);
    }
    ~LibraryDispatch() override
    {
        // The counter is declared after the library and so destroyed first; the library must not
        // keep a pointer to it.
        library->removeChangeListener(&changes);
        library->api.shutDown();
    }

    // Stores an answer on the library's client as its worker would, without announcing it.
    void store(const juce::String& path, const juce::String& json, const juce::StringPairArray& fields = {})
    {
        auto url = service.endpoint(path);
        // The request's fields travel in the address: a pack list names no product in its JSON, so
        // product P has to come from here.
        for (const auto& key : fields.getAllKeys())
            url = url.withParameter(key, fields[key]);
        library->api.saveResponse(url, json);
    }

    // Announces the stored answers and delivers what follows.
    void announce()
    {
        changes.count = 0;
        library->api.sendChangeMessage();
        // A fixed wait, since one test must see that no message comes at all.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    juce::ValueTree packOf(const juce::String& plugin, int id)
    {
        return library->packs.getChildWithName(plugin).getChildWithProperty("id", id);
    }

    TemporaryMakerFolders folders;
    LoopbackWebService service;
    std::unique_ptr<LibraryManager> library = std::make_unique<LibraryManager>();
    ChangeCounter changes;
};

TEST_F(LibraryDispatch, PackAnswersAreMergedAndABoughtClipBecomesOwned)
{
    store("presets/get_pack/", R"({"plugin":"P","id":3,"name":"Three","presets":["A"]})");
    announce();
    EXPECT_EQ(packOf("P", 3)["name"].toString(), "Three");
    EXPECT_EQ(changes.count, 1);

    // The same pack again, renamed: updated in place.
    store("presets/get_pack/", R"({"plugin":"P","id":3,"name":"Three Again"})");
    announce();
    EXPECT_EQ(library->packs.getChildWithName("P").getNumChildren(), 1);
    EXPECT_EQ(packOf("P", 3)["name"].toString(), "Three Again");

    // Without "plugin" the pack belongs to nobody: nothing changes.
    const auto before = library->packs.createCopy();
    store("presets/get_pack/", R"({"id":4,"name":"Four"})");
    announce();
    // A deep copy is compared, because a plain ValueTree assignment would share the data and match
    // whatever changed.
    EXPECT_TRUE(library->packs.isEquivalentTo(before));

    store("clip/get_pack_info/", R"({"id":5,"name":"Clip Pack"})");
    announce();
    EXPECT_EQ(library->audioPacks.getChildWithProperty("id", 5)["name"].toString(), "Clip Pack");

    library->addOrUpdateAsset(juce::ValueTree("sample").setProperty("id", 12, nullptr));
    store("clip/purchase/", R"({"clip_id":12})", [] {
        juce::StringPairArray f;
        f.set("clip_id", "12");
        return f;
    }());
    announce();
    EXPECT_EQ(library->getAsset(12)["owned"], juce::var(1));
}

TEST_F(LibraryDispatch, AListOfPacksWithoutItsProductEndsThePassWithoutAChangeMessage)
{
    store("clip/get_pack_info/", R"({"id":6,"name":"Older"})");
    store("presets/list_packs/", R"({"packs":[{"id":1,"name":"One"}]})");
    announce();
    // Newest first, the list without a product is reached before pack 6 and stops the pass there.
    EXPECT_FALSE(library->audioPacks.getChildWithProperty("id", 6).isValid());
    EXPECT_EQ(changes.count, 0);

    juce::StringPairArray product;
    product.set("product", "P");
    store("presets/list_packs/", R"({"packs":[{"id":1,"name":"One"},{"id":2,"name":"Two"}]})", product);
    announce();
    EXPECT_EQ(packOf("P", 1)["name"].toString(), "One");
    EXPECT_EQ(packOf("P", 2)["name"].toString(), "Two");
    // Pack 6 stayed stored through the stopped pass and is merged by this one.
    EXPECT_TRUE(library->audioPacks.getChildWithProperty("id", 6).isValid());
    EXPECT_EQ(changes.count, 1);
}
