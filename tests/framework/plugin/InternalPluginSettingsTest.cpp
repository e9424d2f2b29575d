/*
 * Checks how a plugin's settings travel between memory and disk. Tests start with temporary
 * folders, then build plugins under chosen product names and look either at the live object or at
 * the file it left behind. A plugin built as master asks for its settings in its constructor and
 * pumps messages until they arrive, so its values can be read at once; the tests about load order
 * build it without that and drive the steps themselves. Inner braces matter: they end a plugin's
 * life before its file is read or the next start is played.
 */
#include "framework/plugin/TestPlugin.h"
#include "framework/shared/SettingsFile.h"
#include "framework/util/ServiceAddress.h"
#include "support/MessagePump.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace
{
// A product of its own name: settings are kept per name.
class NamedPlugin : public TestPlugin
{
public:
    // The wait ends after three seconds either way, so a load that never finishes shows as failed
    // expectations and not as a hang. With master false nothing is requested, and the test decides
    // when the load begins.
    explicit NamedPlugin(juce::String productName, bool master = true) : TestPlugin(2), name(std::move(productName))
    {
        if (master)
        {
            // The settings load is posted, then runs on the load/save thread.
            setAsMasterProcessor(true);
            const auto end = juce::Time::getMillisecondCounter() + 3000;
            // Both conditions are needed: before the posted request has run, isLoading() can still
            // be false although nothing is loaded, and once the name is there the job may still be
            // finishing.
            while ((getSetting("pluginName").isVoid() || isLoading()) && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
    }

    // The load job calls settingsLoaded(), which here touches settingsLoads. The threads must end
    // in this destructor, while that member still exists; a base destructor would run too late.
    ~NamedPlugin() override { stopLoadThreads(); }

    const juce::String getName() const override { return name; }
    void settingsLoaded(juce::ValueTree) override { ++settingsLoads; }

    // Atomic because the load thread raises it while the test thread reads it.
    std::atomic<int> settingsLoads { 0 };

private:
    juce::String name;
};

// Uses the name exactly as given, so it finds a plugin's file only when the name holds no path
// characters. The test with such a name spells out the resulting file name by hand.
juce::File settingsFileOf(const juce::String& product) { return settingsDir().getChildFile(product + ".settings"); }

juce::ValueTree storedSettingsOf(const juce::String& product) { return SettingsFile::read(settingsFileOf(product)); }

// Files may not grow past a limit for the scope's life; a write beyond it fails (EFBIG), as on a full disk.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process. Both settings hold for the whole process, so writes from other threads are limited
    // too.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // Reverse order of the constructor: with the handler restored first, a write in between
        // could still kill the process.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler)(int) = nullptr;
};
} // namespace

TEST(InternalPluginSettings, FirstStartGivesTheNameTenEmptyFavouritesAndLiveOff)
{
    TemporaryMakerFolders folders;
    {
        NamedPlugin plugin("Vantorel");
        EXPECT_EQ(plugin.getSetting("pluginName").toString(), "Vantorel");
        for (int i = 0; i < InternalPlugin::numFavourites; ++i)
            EXPECT_EQ(plugin.getFavourite(i), "") << i;
        EXPECT_EQ(plugin.getLiveParam().getParamValue(), 0.0f);
        EXPECT_EQ(plugin.getEnabledParam().getButtonMode(), MidiParam::toggle);
        EXPECT_TRUE(plugin.getSharedData().isSettingsLoaded());
        EXPECT_EQ(plugin.getSharedData().getSettingsFor("Vantorel")["pluginName"].toString(), "Vantorel");
    }

    const auto stored = storedSettingsOf("Vantorel");
    // The product name is also the type of the stored root tree.
    ASSERT_TRUE(stored.hasType("Vantorel"));
    EXPECT_EQ(stored["pluginName"].toString(), "Vantorel");
    // Asks for the property itself, as a missing favourite and an empty one would both read as an
    // empty string.
    for (int i = 0; i < InternalPlugin::numFavourites; ++i)
        EXPECT_TRUE(stored.hasProperty("favorite" + juce::String(i))) << i;
}

TEST(InternalPluginSettings, LiveFavouritesAndParameterSettingsComeBackOnTheNextStart)
{
    TemporaryMakerFolders folders;
    {
        // Nothing calls saveSettings() here: the changes have to reach the disk without it by the
        // time the plugin is gone.
        NamedPlugin plugin("Vantorel");
        plugin.getLiveParam().setParamValue(1.0f);
        plugin.setFavourite(3, "Scratch Lead");
        plugin.getMidiParam(0)->setInverted(true);
        plugin.setSetting("width", 900);
    }
    {
        NamedPlugin plugin("Vantorel");
        EXPECT_EQ(plugin.getLiveParam().getParamValue(), 1.0f);
        // The button mode was not set by the first plugin. It follows from the restored live
        // value, so this shows that loading applies the value and does not merely store it.
        EXPECT_EQ(plugin.getEnabledParam().getButtonMode(), MidiParam::momentary);
        EXPECT_EQ(plugin.getFavourite(3), "Scratch Lead");
        // The neighbouring slot stays empty, which would catch an index that is off by one.
        EXPECT_EQ(plugin.getFavourite(2), "");
        EXPECT_TRUE(plugin.getMidiParam(0)->isInverted());
        EXPECT_EQ(static_cast<int>(plugin.getSetting("width")), 900);
    }
}

TEST(InternalPluginSettings, TwoProductsKeepTwoFiles)
{
    TemporaryMakerFolders folders;
    {
        NamedPlugin alpha("Alpha FX"), beta("Beta FX");
        alpha.setFavourite(0, "First");
        beta.setFavourite(0, "Second");
        // Both plugins live at the same time on one shared data object, so the separation has to
        // come from the product name and not from separate storage.
        EXPECT_EQ(&alpha.getSharedData(), &beta.getSharedData());
    }
    EXPECT_EQ(storedSettingsOf("Alpha FX")["favorite0"].toString(), "First");
    EXPECT_EQ(storedSettingsOf("Beta FX")["favorite0"].toString(), "Second");
}

TEST(InternalPluginSettings, UnreadableFileGivesAnEmptyTreeAndLosesNoOtherFile)
{
    TemporaryMakerFolders folders;
    const juce::String garbage("\x01\x7f\x7f\x7f\x7f truncated");
    // The files must be in place before the plugin exists, since its constructor already loads
    // them. No plugin has run yet to create the folder.
    settingsDir().createDirectory();
    ASSERT_TRUE(settingsFileOf("Alpha").replaceWithText(garbage));
    juce::ValueTree beta("Beta");
    beta.setProperty("favorite0", "Keep", nullptr);
    ASSERT_TRUE(SettingsFile::write(beta, settingsFileOf("Beta")));
    juce::MemoryBlock betaBefore;
    ASSERT_TRUE(settingsFileOf("Beta").loadFileAsData(betaBefore));

    {
        NamedPlugin alpha("Alpha");
        EXPECT_EQ(alpha.getSetting("pluginName").toString(), "Alpha");
        EXPECT_EQ(alpha.getFavourite(0), "");
        // No plugin named Beta was created, so the load must have read the other product's file as
        // well as its own.
        EXPECT_EQ(alpha.getSharedData().getSettingsFor("Beta")["favorite0"].toString(), "Keep");
    }

    juce::MemoryBlock betaAfter;
    ASSERT_TRUE(settingsFileOf("Beta").loadFileAsData(betaAfter));
    EXPECT_EQ(storedSettingsOf("Beta")["favorite0"].toString(), "Keep");
    // Beta was written with a single property. A count of one shows that Alpha's start added no
    // defaults, such as a name or further favourites, to a file it does not own.
    EXPECT_EQ(SettingsFile::read(settingsFileOf("Beta")).getNumProperties(), 1);
    // The unreadable content is kept under a second name, so starting with fresh settings does not
    // destroy what the user had.
    EXPECT_EQ(settingsDir().getChildFile("Alpha.settings.unreadable").loadFileAsString(), juce::String(garbage));
    EXPECT_EQ(storedSettingsOf("Alpha")["pluginName"].toString(), "Alpha"); // readable again
}

TEST(InternalPluginSettings, FailedWriteLeavesThePreviousFileIntact)
{
    TemporaryMakerFolders folders;
    {
        NamedPlugin plugin("Vantorel");
        plugin.setFavourite(0, "Old");
        plugin.saveSettings();
    }
    juce::MemoryBlock before;
    ASSERT_TRUE(settingsFileOf("Vantorel").loadFileAsData(before));

    NamedPlugin plugin("Vantorel");
    plugin.setFavourite(0, "New");
    // 256 KiB of text against the 64 KiB limit below: the file can be opened, but writing it has
    // to fail partway.
    plugin.setSetting("bulk", juce::String::repeatedString("x", 256 * 1024));
    {
        const FileSizeLimit limit(64 * 1024);
        plugin.saveSettings();
        // saveSettings() is used above without a result, so the save is repeated through the
        // shared data, which reports the failure.
        EXPECT_FALSE(plugin.getSharedData().saveSettingsForProduct("Vantorel",
                                                                   plugin.getSharedData().getSettingsFor("Vantorel")));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE(settingsFileOf("Vantorel").loadFileAsData(after));
    // The snapshot was taken before "New" was set, so equality also requires that the setters
    // alone write nothing to disk.
    EXPECT_EQ(after, before);
    juce::StringArray names;
    for (const auto& f : settingsDir().findChildFiles(juce::File::findFiles, false))
        names.add(f.getFileName());
    // Sorting is case-sensitive, which puts the capital V before the small u. Ignoring case would
    // give the opposite order and break the comparison.
    names.sort(false);
    EXPECT_EQ(names.joinIntoString(","), "Vantorel.settings,user"); // no temporary file, nothing under another name
}

TEST(InternalPluginSettings, ASaveOfUnchangedSettingsLeavesTheFileAsItIs)
{
    TemporaryMakerFolders folders;
    NamedPlugin plugin("Vantorel");
    // Brings the file up to date first, so that the next save has nothing new to write.
    plugin.saveSettings();
    const auto file = settingsFileOf("Vantorel");
    // Months count from zero, so this is the first of January. A date far in the past makes any
    // rewrite visible without sleeping, however coarse the file system's time stamps are.
    const juce::Time longAgo(2001, 0, 1, 0, 0);
    ASSERT_TRUE(file.setLastModificationTime(longAgo));

    plugin.saveSettings();
    EXPECT_EQ(file.getLastModificationTime(), longAgo) << "rewritten unchanged";

    // The counterpart: a real change must still be written, or a save that never writes would pass
    // the check above.
    plugin.setFavourite(0, "Changed");
    plugin.saveSettings();
    EXPECT_NE(file.getLastModificationTime(), longAgo);
    EXPECT_EQ(storedSettingsOf("Vantorel")["favorite0"].toString(), "Changed");
}

TEST(InternalPluginSettings, OnlyLoadedTreesAreWrittenAndOnlyUnderTheObjectsOwnName)
{
    TemporaryMakerFolders folders;
    {
        NamedPlugin notLoaded("Gamma", false);
        // The settings were never requested, so there is only an unloaded tree. Writing it could
        // replace a good file with an empty one.
        notLoaded.saveSettings();
        EXPECT_FALSE(settingsFileOf("Gamma").exists());

        NamedPlugin master("../../Escape");
        // The stored name is a plain setting that can be changed. It must not decide where the
        // file goes; only getName() does.
        master.setSetting("pluginName", "../../../Stored Name");
        master.saveSettings();
    }
    // Checked again after the scope, because the end of the plugin's life must not write the
    // unloaded tree either.
    EXPECT_FALSE(settingsFileOf("Gamma").exists());
    for (const auto& file : folders.getRoot().findChildFiles(juce::File::findFiles, true, "*.settings"))
        EXPECT_EQ(file.getParentDirectory(), settingsDir()) << file.getFullPathName();
    // The separators are dropped and the dots stay: "../../Escape" becomes "....Escape", a plain
    // name inside the settings folder.
    EXPECT_TRUE(settingsDir().getChildFile("....Escape.settings").existsAsFile());
}

TEST(InternalPluginSettings, LoadOncePerObjectWhetherTheJobOrAStateLoadComesFirst)
{
    TemporaryMakerFolders folders;
    juce::MemoryBlock state;
    {
        NamedPlugin source("Vantorel");
        EXPECT_EQ(source.settingsLoads.load(), 1);
        source.getStateInformation(state);
        source.setAsMasterProcessor(true); // every preparation asks again
        // Gives a second load, had one been posted, time to run before the count is read again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_EQ(source.settingsLoads.load(), 1);
    }

    NamedPlugin plugin("Vantorel", false);
    // Only posts the request. No message is pumped before the state is handed over on the next
    // line, so the state load can start before the settings job does.
    plugin.setAsMasterProcessor(true);
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_TRUE(waitForStateLoad(plugin));
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while ((plugin.getSetting("pluginName").isVoid() || plugin.isLoading())
           && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    // Whichever of the two loaded the settings, the other must notice and not load them again.
    EXPECT_EQ(plugin.settingsLoads.load(), 1);
    EXPECT_EQ(plugin.getSetting("pluginName").toString(), "Vantorel");
}

TEST(InternalPluginSettings, ASettingsRequestWhileAStateLoadsLeavesTheStateToFinish)
{
    // Each preparation asks for the settings, and a host prepares while its restored state loads: the
    // state's load must not be stopped for them, as nothing would ask for the state again.
    TemporaryMakerFolders folders;
    juce::MemoryBlock state;
    {
        NamedPlugin source("Vantorel", false);
        source.getMidiParam(0)->setParamValue(0.625f);
        source.getStateInformation(state);
    }

    NamedPlugin plugin("Vantorel", false);
    {
        // The load job waits for the metadata lock, so it still runs when the settings are asked for.
        const juce::ScopedLock holdsTheLoad(plugin.getMetadataLock());
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        plugin.setAsMasterProcessor(true);
        bool asked = false;
        // Posted after the settings request, so once it has run the request has been handled too,
        // while the state's job is still held up by the lock.
        juce::MessageManager::callAsync([&asked] { asked = true; });
        ASSERT_TRUE(pumpMessagesUntil([&asked] { return asked; }, 30000));
    }

    ASSERT_TRUE(waitForStateLoad(plugin, 10000));
    EXPECT_FLOAT_EQ(plugin.getMidiParam(0)->getParamValue(), 0.625f);
    // The settings must not be lost for having given way: they still have to arrive once the state
    // is done.
    EXPECT_TRUE(
        pumpMessagesUntil([&plugin] { return plugin.settingsLoads.load() > 0 && ! plugin.isLoading(); }, 30000));
    EXPECT_EQ(plugin.getSetting("pluginName").toString(), "Vantorel");
}

TEST(InternalPluginSettings, ServiceSettingsComeFromTheProductsSettings)
{
    TemporaryMakerFolders folders;
    // The address is static and outlives the plugin, so it is remembered here and put back at the
    // end for the tests that follow.
    const auto previousAddress = ServiceAddress::getBaseAddress();
    juce::ValueTree stored("Vantorel");
    stored.setProperty("serviceAddress", "http://127.0.0.1:8765", nullptr);
    stored.setProperty("googleClientId", "client-123", nullptr);
    stored.setProperty("adminIdentities", "boss@example.com, Chief@Example.com", nullptr);
    stored.setProperty("placeholderEmail", "nobody@example.com", nullptr);
    stored.setProperty("accountSiteAddress", "https://account.example.com", nullptr);
    ASSERT_TRUE(SettingsFile::write(stored, settingsFileOf("Vantorel")));

    {
        NamedPlugin plugin("Vantorel");
        auto& shared = plugin.getSharedData();
        // Stored without a closing slash and returned with one; the account site address below is
        // treated the same way.
        EXPECT_EQ(ServiceAddress::getBaseAddress(), "http://127.0.0.1:8765/");
        EXPECT_EQ(shared.getServiceSettings().getGoogleClientId(), "client-123");
        // The products address was not stored, so the built-in default applies; so does the style
        // sheet address.
        EXPECT_EQ(shared.getServiceSettings().getProductsAddress(), ServiceSettings::defaultProductsAddress);
        EXPECT_EQ(shared.getServiceSettings().getAccountSiteAddress(), "https://account.example.com/");
        EXPECT_EQ(shared.getServiceSettings().getStyleSheetAddress(), ServiceSettings::defaultStyleSheetAddress);

        // Nobody signed in: the placeholder stands in, and it names no user.
        EXPECT_EQ(shared.getEmail(), "nobody@example.com");
        EXPECT_FALSE(shared.hasRealEmail());

        juce::ValueTree answer("userData");
        answer.setProperty("email", "chief@example.com", nullptr);
        shared.update_QV_UserData(answer);
        // The address signed in with is the second list entry in different capitals, after a comma
        // and a space. The match therefore has to trim the entries and ignore case.
        EXPECT_TRUE(shared.isUserAdmin());
    }
    ServiceAddress::setBaseAddress(previousAddress);
    ServiceAddress::setPlaceholderEmail({});
    EXPECT_FALSE(storedSettingsOf("Vantorel")["serviceAddress"].isVoid()); // kept as the user set it
}

// A settings load takes the settings lock and, under it, may need the message thread (a chain that grows its
// slots takes the message manager's lock). The message thread asking for the settings meanwhile must not
// wait for that lock, or neither thread ever goes on.
TEST(InternalPluginSettings, AskingAgainWhileALoadWaitsForTheMessageThreadDoesNotWait)
{
    TemporaryMakerFolders folders;
    class NeedsMessageThread : public NamedPlugin
    {
    public:
        NeedsMessageThread() : NamedPlugin("Vantorel", false) {}
        void settingsLoaded(juce::ValueTree tree) override
        {
            // Stored before inLoad is set, so whoever sees the flag can rely on the thread
            // pointer.
            loadThread.store(juce::Thread::getCurrentThread());
            inLoad.store(true);
            // Gives up when its thread is told to exit: the watchdog below ends a deadlock that way.
            const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
            NamedPlugin::settingsLoaded(tree);
        }
        std::atomic<juce::Thread*> loadThread { nullptr };
        std::atomic<bool> inLoad { false };
    } plugin;

    plugin.setAsMasterProcessor(true);
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! plugin.inLoad.load() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    ASSERT_TRUE(plugin.inLoad.load());

    std::atomic<bool> asked { false };
    // Waits up to 300 times 10 ms, about three seconds. If the request is still stuck then, the
    // load thread is told to exit, gives up the message lock and lets go of the settings lock. The
    // test then fails on the measured time instead of hanging.
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && ! asked.load(); ++i)
            juce::Thread::sleep(10);
        if (! asked.load())
            if (auto* t = plugin.loadThread.load())
                t->signalThreadShouldExit();
    });
    const auto before = juce::Time::getMillisecondCounterHiRes();
    // Called on the message thread with no pumping around it, so a load waiting for that thread
    // cannot move on during the call.
    plugin.loadSettingsIfNeeded();
    const auto waited = juce::Time::getMillisecondCounterHiRes() - before;
    asked.store(true);
    watchdog.join();
    EXPECT_LT(waited, 1000.0);

    // Pumping again lets the load thread have the message lock, so the load that was held up can
    // finish.
    const auto loaded = juce::Time::getMillisecondCounter() + 5000;
    while ((plugin.settingsLoads.load() == 0 || plugin.isLoading()) && juce::Time::getMillisecondCounter() < loaded)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    // The request made in the meantime must not have queued a second load.
    EXPECT_EQ(plugin.settingsLoads.load(), 1);
}
