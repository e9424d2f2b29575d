/*
 * Exercises the data that the plug-in objects of a process share: its lifetime and registration,
 * the user and settings files, the account, the commands, the measure length and the generated
 * images. Tests of sharing reach it through SharedResourcePointer or a plug-in object; the others
 * build one directly from an executable name, which also decides whether it runs reduced. What is
 * stored depends on order: setSettingsLoaded() has to come before an account update for that
 * update to reach the user file. Persistence is therefore checked by letting one object go and
 * then reading the file or building another.
 */
#include "framework/plugin/TestPlugin.h"
#include "framework/shared/SettingsFile.h"
#include "online/LibraryManager.h"
#include "sampler/AudioPlayer.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/toolkit/StyleSheet.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A name isValidatorName() turns down, so shared data built with it is complete, with
// look-and-feel, commands and registry.
constexpr const char* testExecutable = "VantorelTests";

juce::File userFile() { return settingsDir().getChildFile("user"); }

// An answer with four account fields, two secrets and one child. Both secret values contain the
// word "secret", so one text search over the stored file covers them, and the child shows how
// often an answer has been applied.
juce::ValueTree accountAnswer(const juce::String& email)
{
    juce::ValueTree answer("userData");
    answer.setProperty("id", 7, nullptr);
    answer.setProperty("email", email, nullptr);
    answer.setProperty("name", "Someone", nullptr);
    answer.setProperty("balance", 12, nullptr);
    answer.setProperty("sso_token", "token-secret", nullptr);
    answer.setProperty("password", "password-secret", nullptr);
    answer.appendChild(juce::ValueTree("purchases"), nullptr);
    return answer;
}

// Counts deliveries, not changes: a JUCE broadcaster merges changes made before the message loop
// runs, so a test must pump between two changes it wants to tell apart.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST(MySharedData, OneInstanceIsSharedAndEveryObjectRegistersOnce)
{
    TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    // Taken as a baseline because the shared object may already have registrations; the checks
    // below look only at the difference.
    const auto before = shared->getNumRegistered();
    {
        TestPlugin a, b;
        EXPECT_EQ(&a.getSharedData(), &shared.get());
        a.setAsMasterProcessor(true); // registers again: still once
        EXPECT_EQ(shared->getNumRegistered(), before + 2);
        // Lets messages posted by the two objects be delivered while both still exist.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    // The destructors of both plug-ins have to take their registrations back, or the shared data
    // would keep pointers to dead objects.
    EXPECT_EQ(shared->getNumRegistered(), before);
}

TEST(MySharedData, LastHolderWritesTheUserFileAndOneSettingsFilePerProduct)
{
    TemporaryMakerFolders folders;
    {
        // This scope decides when the file is written: the shared object is destroyed with its
        // last pointer. The inner one going leaves first as holder, so nothing is torn down there.
        juce::SharedResourcePointer<MySharedData> first;
        {
            juce::SharedResourcePointer<MySharedData> second;
            EXPECT_EQ(&first.get(), &second.get());
        }
        first->getSettingsFor("Alpha").setProperty("key", 1, nullptr);
        first->getSettingsFor("Beta").setProperty("key", 2, nullptr);
        first->setSettingsLoaded();
        EXPECT_FALSE(settingsDir().getChildFile("Alpha.settings").exists()); // only when it goes
    }

    const auto alpha = SettingsFile::read(settingsDir().getChildFile("Alpha.settings"));
    const auto beta = SettingsFile::read(settingsDir().getChildFile("Beta.settings"));
    // The root of a settings file carries the product's name as its type, here Alpha for
    // Alpha.settings.
    EXPECT_TRUE(alpha.hasType("Alpha"));
    EXPECT_EQ(static_cast<int>(alpha["key"]), 1);
    EXPECT_EQ(static_cast<int>(beta["key"]), 2);
    // The user file is written as well, although no account was ever set.
    EXPECT_TRUE(SettingsFile::read(userFile()).hasType("userData"));

    // Through temporary files: nothing but the three targets is left behind.
    auto names = juce::StringArray();
    for (const auto& f : settingsDir().findChildFiles(juce::File::findFilesAndDirectories, false))
        names.add(f.getFileName());
    // The order of a directory listing is not fixed. The sort is case-sensitive, which puts the
    // capitals ahead of "user".
    names.sort(false);
    EXPECT_EQ(names.joinIntoString(","), "Alpha.settings,Beta.settings,user");
}

TEST(MySharedData, ValidatorNamesRunReduced)
{
    // The name only has to contain "auval", in any case and at any position; the hyphen in
    // "au-val" below already breaks the match.
    for (const auto* name : { "auval", "AUVALTOOL", "auvaltool", "My auVal host" })
        EXPECT_TRUE(MySharedData::isValidatorName(name)) << name;
    for (const auto* name : { "VantorelTests", "Vantorel", "au-val" })
        EXPECT_FALSE(MySharedData::isValidatorName(name)) << name;
}

TEST(MySharedData, UnderAuvaltoolNoLookAndFeelCommandsOrRegistryButTheRestIsBuilt)
{
    TemporaryMakerFolders folders;
    // Clears what an earlier test may have installed; otherwise isDefault() could be true without
    // this object's doing.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    {
        MySharedData reduced("AUVALTOOL");
        EXPECT_TRUE(reduced.isReduced());
        EXPECT_FALSE(StyleSheet::isDefault());
        // An explicit refresh must not install the style sheet by the back door either.
        reduced.refreshStyleSheet();
        EXPECT_FALSE(StyleSheet::isDefault());
        EXPECT_EQ(reduced.getCommandManager().getNumCommands(), 0);

        EXPECT_NE(reduced.getLibrary(), nullptr);
        EXPECT_NE(reduced.getPreviewPlayer(), nullptr);
        EXPECT_TRUE(userFile().existsAsFile());
        EXPECT_EQ(reduced.getEdgeFadeMask().getWidth(), 128);
        EXPECT_EQ(reduced.getGreyNoise().getWidth(), 256);
        // Two seconds at 44100 Hz: four beats of half a second each.
        EXPECT_EQ(reduced.getMeasureLengthSamples(), 88200);

        TestPlugin plugin; // holds a shared data of its own
        // In reduced mode registering is accepted but has no effect, so the count stays at zero.
        reduced.registerInstance(&plugin);
        EXPECT_EQ(reduced.getNumRegistered(), 0);
    }
    {
        // The counterpart: with an ordinary name the same constructor installs the style sheet and
        // both commands.
        MySharedData full(testExecutable);
        EXPECT_FALSE(full.isReduced());
        EXPECT_TRUE(StyleSheet::isDefault());
        EXPECT_EQ(full.getCommandManager().getNumCommands(), 2);
    }
}

TEST(MySharedData, CommandsAreManageAndDownloadPluginsInGeneral)
{
    TemporaryMakerFolders folders;
    MySharedData shared(testExecutable);

    juce::Array<juce::CommandID> ids;
    shared.getAllCommands(ids);
    EXPECT_EQ(ids, (juce::Array<juce::CommandID> { 204, 208 }));

    const struct
    {
        int id;
        const char* name;
        const char* description;
    } expected[] = { { 204, "Manage Plugins", "Manage the plugin list" }, { 208, "Download Plugins", "" } };
    for (const auto& e : expected)
    {
        const auto* info = shared.getCommandManager().getCommandForID(e.id);
        ASSERT_NE(info, nullptr) << e.id;
        EXPECT_EQ(info->shortName, e.name);
        EXPECT_EQ(info->description, e.description);
        EXPECT_EQ(info->categoryName, "General");
        // Zero means that no flag is set, so neither command is shown as disabled or ticked.
        EXPECT_EQ(info->flags, 0);
    }

    juce::StringArray opened;
    // Replaces the real opening of an address, so the test records it and no browser starts.
    shared.openUrl = [&opened](const juce::URL& url) {
        opened.add(url.toString(false));
        return true;
    };
    bool listOpened = false;
    shared.openPluginList = [&listOpened] { listOpened = true; };

    // The first run goes through the command manager, which proves that the command is wired to
    // this target; false makes it run before the call returns. The later ones call perform()
    // directly.
    EXPECT_TRUE(shared.getCommandManager().invokeDirectly(208, false));
    juce::ValueTree configured("Vantorel");
    configured.setProperty(ServiceSettings::productsAddressId, "https://shop.example.test/plugins/", nullptr);
    // The address is looked up when the command runs, so the same object opens the default one
    // first and the configured one after this.
    shared.getServiceSettings().applyFrom(configured);
    EXPECT_TRUE(shared.perform(juce::ApplicationCommandTarget::InvocationInfo(208)));
    EXPECT_EQ(opened.joinIntoString(" "),
              ServiceSettings::defaultProductsAddress + " https://shop.example.test/plugins/");

    EXPECT_TRUE(shared.perform(juce::ApplicationCommandTarget::InvocationInfo(204)));
    EXPECT_TRUE(listOpened);
    // Neighbours on both sides and between the two ids must be refused, and the size check below
    // shows that none of them opened an address.
    for (int other : { 0, 203, 205, 207, 209 })
        EXPECT_FALSE(shared.perform(juce::ApplicationCommandTarget::InvocationInfo(other))) << other;
    EXPECT_EQ(opened.size(), 2);
}

// The length is beats times 60 / bpm times the rate, with the numerator held between 2 and 20. 3/4
// at 90 bpm and 48000 Hz gives 3 * 0.6667 s = 2 s, so 96000 samples. Without a position, a time
// signature or a positive rate the answer is a flat 44100, whatever the rate was.
TEST(MySharedData, MeasureLengthFollowsTempoAndTimeSignature)
{
    using Position = juce::AudioPlayHead::PositionInfo;
    // An empty numerator leaves the time signature unset and an empty bpm leaves the tempo unset,
    // which differs from having no position at all, the bare {} among the cases.
    auto position = [](juce::Optional<int> numerator, juce::Optional<double> bpm) {
        Position p;
        if (numerator.hasValue())
            p.setTimeSignature(juce::AudioPlayHead::TimeSignature { *numerator, 4 });
        p.setBpm(bpm);
        return juce::Optional<Position>(p);
    };
    const struct
    {
        double rate;
        juce::Optional<Position> position;
        int expected;
    } cases[] = {
        { 48000.0, position(4, 120.0), 96000 },
        { 48000.0, position(4, {}), 96000 },      // no tempo: half a second per beat
        { 48000.0, position(1, 120.0), 48000 },   // the numerator counts as 2 at least
        { 48000.0, position(32, 120.0), 480000 }, // ... and as 20 at most
        { 48000.0, position(3, 90.0), 96000 },
        { 48000.0, position({}, 120.0), 44100 }, // no time signature
        { 48000.0, {}, 44100 },
        { 0.0, position(4, 120.0), 44100 },
        { 48000.0, position(4, 1.0e-9), std::numeric_limits<int>::max() }, // a near-zero tempo saturates
    };
    // The last case would come to about 1.15e16 samples, far beyond an int, so the value has to be
    // limited before it is converted.
    for (const auto& c : cases)
        EXPECT_EQ(MySharedData::measureLengthSamples(c.rate, c.position), c.expected) << c.rate;

    TemporaryMakerFolders folders;
    MySharedData shared(testExecutable);
    EXPECT_FLOAT_EQ(shared.getInternalSampleRate(), 44100.0f); // before any preparation
    EXPECT_EQ(shared.getMeasureLengthSamples(), 88200);        // 44100 Hz, 4/4, 120 bpm
    // The device rate alone moves the measure length: 4 * 0.5 s * 48000 = 96000. The internal rate
    // has a setter of its own.
    shared.setDeviceSampleRate(48000.0);
    EXPECT_EQ(shared.getMeasureLengthSamples(), 96000);
    shared.setInternalSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(shared.getInternalSampleRate(), 96000.0f);
}

TEST(MySharedData, UserFileKeepsOnlyTheAccountFieldsAndOnlyOnceSettingsLoaded)
{
    TemporaryMakerFolders folders;
    {
        MySharedData shared(testExecutable);
        shared.update_QV_UserData(accountAnswer("someone@example.com"));
        // File::getSize() gives 0 for a missing file as well as an empty one, so either state
        // passes.
        EXPECT_EQ(userFile().getSize(), 0); // a start that never loaded settings writes nothing

        shared.setSettingsLoaded();
        shared.update_QV_UserData(accountAnswer("someone@example.com"));
        EXPECT_EQ(shared.getUserData()["sso_token"].toString(), "token-secret"); // kept in memory only
        EXPECT_EQ(shared.getUserData().getNumChildren(), 2); // an answer applied twice appends twice
    }

    const auto stored = SettingsFile::read(userFile());
    ASSERT_TRUE(stored.hasType("userData"));
    EXPECT_EQ(static_cast<int>(stored["id"]), 7);
    EXPECT_EQ(stored["email"].toString(), "someone@example.com");
    EXPECT_EQ(stored["name"].toString(), "Someone");
    EXPECT_EQ(static_cast<int>(stored["balance"]), 12);
    EXPECT_TRUE(stored.hasProperty("directory"));
    // Five are id, email, name and balance from the answer, plus the directory, which the shared
    // data adds itself. The count catches a further field slipping through under a name that isn't
    // checked here.
    EXPECT_EQ(stored.getNumProperties(), 5);
    EXPECT_EQ(stored.getNumChildren(), 2);

    juce::MemoryBlock bytes;
    ASSERT_TRUE(userFile().loadFileAsData(bytes));
    EXPECT_FALSE(bytes.toString().contains("secret"));

    // Built after the first object has gone, so all it knows of the account comes from the file;
    // the token isn't needed to count as logged in.
    MySharedData again(testExecutable);
    EXPECT_EQ(again.getUserId(), 7);
    EXPECT_TRUE(again.is_Logged_In());
    EXPECT_EQ(again.getUserName(), "Someone");
    EXPECT_FLOAT_EQ(again.getUserBalance(), 12.0f);
}

TEST(MySharedData, TheUserFileHoldsNoTokenPasswordSessionOrKeyAtAnyDepth)
{
    TemporaryMakerFolders folders;
    // An answer as the service may nest it: secrets at the top, in a child and in a grandchild, under
    // names no fixed list would know. Every secret value holds "secret".
    juce::ValueTree answer("userData");
    answer.setProperty("id", 7, nullptr);
    answer.setProperty("userId", 7, nullptr);
    answer.setProperty("email", "someone@example.com", nullptr);
    answer.setProperty("id_token", "secret-1", nullptr);
    answer.setProperty("jwt", "secret-2", nullptr);
    answer.setProperty("apiKey", "secret-3", nullptr);
    juce::ValueTree session("session");
    session.setProperty("access_token", "secret-4", nullptr);
    session.setProperty("id", "secret-5", nullptr); // a session's id is the session
    answer.appendChild(session, nullptr);
    juce::ValueTree profile("profile");
    profile.setProperty("name", "Someone", nullptr);
    profile.setProperty("refreshToken", "secret-6", nullptr);
    juce::ValueTree auth("credentials");
    auth.setProperty("password", "secret-7", nullptr);
    profile.appendChild(auth, nullptr);
    juce::ValueTree keys("keys");
    keys.setProperty("client_secret", "secret-8", nullptr);
    keys.setProperty("signing_key", "secret-9", nullptr);
    keys.setProperty("sso", "secret-10", nullptr); // not named like a secret, and no account field either
    profile.appendChild(keys, nullptr);
    answer.appendChild(profile, nullptr);

    {
        // The file is read only after this scope has closed, so the search below covers the write
        // at destruction as well as the one made by the update.
        MySharedData shared(testExecutable);
        shared.setSettingsLoaded();
        shared.update_QV_UserData(answer);
        shared.setSavedBounds("Plugin List", { 0, 0, 300, 200 });
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE(userFile().loadFileAsData(bytes));
    EXPECT_FALSE(bytes.toString().contains("secret"));

    // The account fields and window sizes are still there, at their depths.
    const auto stored = SettingsFile::read(userFile());
    EXPECT_EQ(static_cast<int>(stored["id"]), 7);
    EXPECT_EQ(static_cast<int>(stored["userId"]), 7); // read back before a profile may be edited
    EXPECT_EQ(stored["email"].toString(), "someone@example.com");
    // A session is dropped whole, its plain-looking id included, because removing only the
    // token-like names would leave that id behind.
    EXPECT_FALSE(stored.getChildWithName("session").isValid());
    EXPECT_EQ(stored.getChildWithName("profile")["name"].toString(), "Someone");
    // Here the child goes but its parent stays, so filtering has to work level by level and not
    // stop at the first match.
    EXPECT_FALSE(stored.getChildWithName("profile").getChildWithName("credentials").isValid());
    // None of the three properties survives: two are named like secrets, and "sso" is not on the
    // list of account fields. An absent child would count 0 here too.
    EXPECT_EQ(stored.getChildWithName("profile").getChildWithName("keys").getNumProperties(), 0);
    // Saved sizes live in the same tree as the account, so the filter must let them through. The
    // child is named after the window, without the space.
    EXPECT_EQ(static_cast<int>(stored.getChildWithName("PluginList")["width"]), 300);
}

// Stricter than a direct update_QV_UserData(), which keeps a token in memory: on this path secrets
// must not even enter the user data.
TEST(MySharedData, APluginObjectsAccountRefreshLeavesTheAnswersSecretsOutOfTheUserData)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    // The secrets sit at three depths, at the top, in a child and in a grandchild, the last beside
    // a harmless device name that has to survive.
    service.setReply(
        "registration/get_user_info/",
        LoopbackWebService::Reply::json(R"({"id":7,"email":"someone@example.com","jwt":"secret-1",)"
                                        R"("session":{"access_token":"secret-2"},)"
                                        R"("profile":{"device":{"name":"laptop","refresh_token":"secret-3"}}})"));
    TestPlugin plugin;
    auto& shared = plugin.getSharedData();
    shared.setSettingsLoaded();
    // The refresh starts from an account that has an email but no id, so the 7 read afterwards can
    // only come from the reply.
    shared.update_QV_UserData(juce::ValueTree("userData").setProperty("email", "someone@example.com", nullptr));

    // The checks follow without pumping messages, so this call has to be finished with the reply
    // when it returns.
    plugin.refreshUserMeta(true);

    EXPECT_EQ(shared.getUserId(), 7);
    // The XML text includes the children, so one search covers the whole tree.
    EXPECT_FALSE(shared.getUserData().toXmlString().contains("secret")) << shared.getUserData().toXmlString();
    EXPECT_EQ(shared.getUserData().getChildWithName("profile").getChildWithName("device")["name"].toString(), "laptop");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(userFile().loadFileAsData(bytes));
    EXPECT_FALSE(bytes.toString().contains("secret"));
}

TEST(MySharedData, UnreadableUserFileGivesEmptyUserDataAndIsKeptAside)
{
    TemporaryMakerFolders folders;
    settingsDir().createDirectory();
    ASSERT_TRUE(userFile().replaceWithText("\x05\x7f\x7f\x7f\x7f garbage"));
    MySharedData shared(testExecutable);
    EXPECT_TRUE(shared.getUserData().hasType("userData"));
    // Not even a default directory is added, so a caller must cope with each field being absent.
    EXPECT_EQ(shared.getUserData().getNumProperties(), 0);
    EXPECT_FALSE(shared.is_Logged_In());
    EXPECT_FLOAT_EQ(shared.getUserBalance(), 0.0f);
    // The bytes are copied, not moved: both files hold the same text once the object has been
    // built.
    EXPECT_EQ(settingsDir().getChildFile("user.unreadable").loadFileAsString(), userFile().loadFileAsString());
}

// Three things must hold together: there is an email, the service has confirmed it, and it is
// among the configured identities, compared without regard to case. Each step below takes one of
// them away or gives it back.
TEST(MySharedData, AdministratorNeedsAnEmailConfirmedByTheServiceAndConfigured)
{
    TemporaryMakerFolders folders;
    juce::ValueTree fromFile("userData");
    fromFile.setProperty("email", "boss@example.com", nullptr);
    ASSERT_TRUE(SettingsFile::write(fromFile, userFile()));

    MySharedData shared(testExecutable);
    shared.getServiceSettings().setAdminIdentities({ "Boss@Example.com" });
    EXPECT_EQ(shared.getEmail(), "boss@example.com");
    EXPECT_FALSE(shared.isUserAdmin()); // the local file alone grants nothing

    shared.update_QV_UserData(accountAnswer("BOSS@example.com"));
    EXPECT_TRUE(shared.isUserAdmin());

    shared.update_QV_UserData(accountAnswer("someone@example.com"));
    EXPECT_FALSE(shared.isUserAdmin());

    shared.update_QV_UserData(accountAnswer("boss@example.com"));
    // Clearing the list acts at once on an account that is already confirmed, so the right must
    // not be remembered from an earlier answer.
    shared.getServiceSettings().setAdminIdentities({});
    EXPECT_FALSE(shared.isUserAdmin());

    // The identity is restored first, so that only the logout can explain the refusal that
    // follows.
    shared.getServiceSettings().setAdminIdentities({ "boss@example.com" });
    shared.logout();
    EXPECT_FALSE(shared.isUserAdmin());
    EXPECT_EQ(shared.getUserData().getNumProperties(), 0);
}

TEST(MySharedData, SavedBoundsAndFocusedSource)
{
    TemporaryMakerFolders folders;
    MySharedData shared(testExecutable);
    // Asking for an unknown window gives an empty rectangle but also creates its child. The name
    // loses the space and the exclamation mark, which don't fit a tree type.
    EXPECT_TRUE(shared.getSavedBounds("Plugin List!").isEmpty());
    EXPECT_TRUE(shared.getUserData().getChildWithName("PluginList").isValid());
    shared.setSavedBounds("Plugin List!", { 10, 20, 300, 200 });
    // Only the size is kept: 10, 20 comes back as 0, 0.
    EXPECT_EQ(shared.getSavedBounds("Plugin List!"), juce::Rectangle<int>(0, 0, 300, 200));

    ChangeCounter counter;
    shared.addChangeListener(&counter);
    juce::ReferenceCountedObjectPtr<AutoMod> source(new AutoMod());
    shared.setFocusedMod(source.get());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    // Focusing the same source again must stay silent. The pump between the calls matters, since
    // two merged changes would also count as one.
    shared.setFocusedMod(source.get());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(shared.getFocusedMod(), source.get());
    // The counter is destroyed before the shared data, being declared later, so it has to be taken
    // off the list first.
    shared.removeChangeListener(&counter);
}

TEST(MySharedData, CrashHandlerWritesTheBacktraceToCrashLog)
{
    // Without a back-trace the handler would have no text to write, so the checks on the log would
    // say nothing.
    if (juce::SystemStats::getStackBacktrace().trim().isEmpty())
        GTEST_SKIP() << "no back-trace on this system";
    TemporaryMakerFolders folders;
    appDir().createDirectory();
    ASSERT_TRUE(appDir().getChildFile("crashLog").replaceWithText("an older crash"));
    // Called as a plain function with a null argument, so no real crash is needed. The older text
    // shows that the log is replaced, not appended to.
    MySharedData::myCrashHandlerFunction(nullptr);
    const auto log = appDir().getChildFile("crashLog").loadFileAsString();
    EXPECT_FALSE(log.contains("an older crash"));
    EXPECT_TRUE(log.contains("\r\n"));
}

TEST(MySharedData, PreviewPlayerIsMadeOnFirstRequest)
{
    TemporaryMakerFolders folders;
    MySharedData shared(testExecutable);
    // Asking for the existing player must not create one; that lets a caller check for it without
    // the cost. After the first getPreviewPlayer() both calls give the same object.
    EXPECT_EQ(shared.getExistingPreviewPlayer(), nullptr);
    auto* player = shared.getPreviewPlayer();
    EXPECT_EQ(shared.getPreviewPlayer(), player);
    EXPECT_EQ(shared.getExistingPreviewPlayer(), player);
}

TEST(MySharedData, StoredWorkingFolderIsTakenOnlyWhileItExists)
{
    TemporaryMakerFolders folders;
    const auto chosen = folders.getRoot().getChildFile("Chosen");
    ASSERT_TRUE(chosen.createDirectory());
    const juce::String stored[] = { chosen.getFullPathName(), folders.getRoot().getChildFile("Gone").getFullPathName(),
                                    "relative/path", "" };
    for (const auto& directory : stored)
    {
        juce::ValueTree user("userData");
        user.setProperty("directory", directory, nullptr);
        // Written before each object is built, because the folder is taken from the file at
        // construction. A missing folder, a relative path and an empty text all fall back to the
        // desktop.
        ASSERT_TRUE(SettingsFile::write(user, userFile()));
        MySharedData shared(testExecutable);
        const auto expected = directory == chosen.getFullPathName()
                                  ? chosen
                                  : juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
        EXPECT_EQ(shared.getWorkingFolder(), expected) << directory;
    }
}

TEST(MySharedData, EdgeFadeMaskIsFaintAtTheRimAndFullInTheMiddle)
{
    TemporaryMakerFolders folders;
    MySharedData shared(testExecutable);
    const auto& mask = shared.getEdgeFadeMask();
    ASSERT_EQ(mask.getFormat(), juce::Image::SingleChannel);
    const auto alphaAt = [&mask](int x, int y) { return mask.getPixelAt(x, y).getAlpha(); };
    EXPECT_EQ(alphaAt(64, 64), 255);
    EXPECT_EQ(alphaAt(0, 0), 0);   // outside the outer ring's rounded corner
    // 0.01 of 255 is about 2.6, well under the limit. Further in, at 8 and 14, more rings overlap
    // and the alpha has to rise with each step.
    EXPECT_LT(alphaAt(1, 64), 16); // the outer ring alone: 0.1 squared
    EXPECT_LT(alphaAt(1, 64), alphaAt(8, 64));
    EXPECT_LT(alphaAt(8, 64), alphaAt(14, 64));

    const auto& noise = shared.getGreyNoise();
    ASSERT_EQ(noise.getWidth(), 256);
    // The extremes start the wrong way round, so the first pixel sets both.
    int low = 255, high = 0;
    for (int x = 0; x < 256; ++x)
    {
        low = juce::jmin(low, static_cast<int>(noise.getPixelAt(x, 7).getAlpha()));
        high = juce::jmax(high, static_cast<int>(noise.getPixelAt(x, 7).getAlpha()));
    }
    // One row must reach the lowest and the highest eighth of the range. If the values are evenly
    // spread, the chance that 256 pixels all miss one of these is (7/8)^256, practically nil.
    EXPECT_LT(low, 32);
    EXPECT_GT(high, 223);
}

TEST(MySharedData, OneDeviceManagerPerProcessThatOpensNoAudioDevice)
{
    juce::SharedResourcePointer<MySharedData> a, b;
    // Both pointers reach one shared object, so the manager is the same through either. Merely
    // asking for it must not open a device.
    auto& manager = a->getDeviceManager();
    EXPECT_EQ(&manager, &b->getDeviceManager());
    // Inside a host the plug-in never takes the machine's audio device.
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
}
