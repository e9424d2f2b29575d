/*
 * Holds the state that plug-in instances share: the user's data, settings per product, the
 * registry and focus, plus images, commands and a preview player. User data lives in one value
 * tree; a property change there reaches valueTreePropertyChanged, which writes a filtered copy to
 * disk unless writingUserData marks the change as internal. Product settings are read on first
 * request and then served from memory; handleAsyncUpdate writes those of the current product and
 * the destructor writes each named one. Construction loads the user data after the listener is
 * attached, and destruction detaches it before the final save.
 */
#include "framework/shared/MySharedData.h"

#include "framework/fx/KnownPlugins.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/SettingsFile.h"
#include "framework/shared/StartupInstallers.h"
#include "framework/util/AccountAnswer.h"
#include "framework/util/Folders.h"
#include "framework/util/LinkOpener.h"
#include "framework/util/SanitizerBuild.h"
#include "online/LibraryManager.h"
#include "sampler/AudioPlayer.h"

#include <limits>

namespace
{
constexpr int recentMidiPlaceholders = RecentMidi::size;
static_assert(recentMidiPlaceholders == 20);

juce::String currentExecutableName()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName();
}

// The fields the "user" file keeps, at every depth: the account fields that the screens read back and
// the window sizes. Nothing else of an answer (a token, a password, a session or a key, whatever its
// name or nesting) is ever written; it stays in memory.
const juce::Array<juce::Identifier>& storedUserFields()
{
    static const juce::Array<juce::Identifier> fields { MySharedData::idId,          MySharedData::userIdId,
                                                        MySharedData::emailId,       MySharedData::nameId,
                                                        MySharedData::userNameId,    MySharedData::balanceId,
                                                        MySharedData::directoryId,   juce::Identifier("userHeadline"),
                                                        juce::Identifier("userURL"), MySharedData::widthId,
                                                        MySharedData::heightId };
    return fields;
}

// Objects, arrays and binary data are refused because they could carry nested content that the
// check on field names doesn't look into.
bool isPlainValue(const juce::var& value) { return ! value.isObject() && ! value.isArray() && ! value.isBinaryData(); }

// The stored fields of the tree and of its children, children named like a secret left out.
juce::ValueTree storedCopyOf(const juce::ValueTree& tree)
{
    juce::ValueTree stored(tree.getType());
    for (const auto& field : storedUserFields())
        if (tree.hasProperty(field) && isPlainValue(tree[field]))
            stored.setProperty(field, tree[field], nullptr);
    // The same field list applies at each depth. A child without a listed field is still written,
    // as an empty node, while one with a secret name is dropped along with everything below it.
    for (const auto& child : tree)
        if (! AccountAnswer::isSecretKey(child.getType()))
            stored.appendChild(storedCopyOf(child), nullptr);
    return stored;
}

juce::File userFile() { return settingsDir().getChildFile(MySharedData::userFileName); }

// Window names become child types: letters, digits and "_" only.
juce::Identifier windowNodeName(const juce::String& windowName)
{
    // "Main Window-2" becomes "MainWindow2", so names that differ only in dropped characters share
    // one node. A name with nothing left falls back to "invalid", since a juce::Identifier must
    // not be empty.
    const auto name = windowName.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return name.isNotEmpty() ? juce::Identifier(name) : juce::Identifier("invalid");
}

bool crashHandlerWanted()
{
    // Under a sanitizer its own report is the better crash log, and JUCE's handler would cut it off.
    return ! SanitizerBuild::any;
}
} // namespace

//==== Start and end ==================================================================================
MySharedData::MySharedData() : MySharedData(currentExecutableName()) {}

// In reduced mode the style sheet, the desktop default for workingFolder and the command
// registration are skipped, and registerInstance ignores its callers. The library, the user data
// and the startup installers are still set up.
MySharedData::MySharedData(const juce::String& executableName) : reduced(isValidatorName(executableName))
{
    {
        // The first instance made becomes the live one; a later one leaves the pointer alone.
        const juce::ScopedLock sl(instanceLock());
        if (liveInstance() == nullptr)
            liveInstance() = this;
    }
    // The service counts as reachable until a request finds otherwise.
    online.store(true);

    if (! reduced)
    {
        installStyleSheet();
        workingFolder = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
        commands.registerAllCommandsForTarget(this);
        commands.setFirstCommandTarget(this);
    }

    library = std::make_unique<LibraryManager>();

    if (crashHandlerWanted())
        juce::SystemStats::setApplicationCrashHandler(myCrashHandlerFunction);

    // The listener goes on before loading, so loadUserData has to raise writingUserData to keep
    // its own changes from being saved back.
    userData.addListener(this);
    loadUserData();
    StartupInstallers::run();

    edgeFadeMask = makeEdgeFadeMask();
    greyNoise = makeGreyNoise();
}

MySharedData::~MySharedData()
{
    // A pending update must go first, or handleAsyncUpdate could run on an object that is partly
    // torn down.
    cancelPendingUpdate();
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener(this);
    userData.removeListener(this);
    saveUserData();

    {
        // Saves each product's tree, including edits made through the trees getSettingsFor handed
        // out.
        const juce::ScopedLock sl(settingsLock);
        for (const auto& product : allSettings)
            if (product.getType().toString().isNotEmpty())
                SettingsFile::write(product, SettingsFile::forProduct(product.getType().toString()));
    }

    edgeFadeMask = {};
    greyNoise = {};
    library.reset();
    commands.clearCommands();
    // The atomic copy is cleared before the player is destroyed, so a later load gets null instead
    // of a dangling address.
    previewPlayerPtr.store(nullptr);
    previewPlayer.reset();
    deviceManager.reset();

    const juce::ScopedLock sl(instanceLock());
    // An instance that never became the live one must not clear the pointer to another.
    if (liveInstance() == this)
        liveInstance() = nullptr;
}

// A function-local static is built on first use, so the lock is ready even if it is needed during
// static initialisation.
juce::CriticalSection& MySharedData::instanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Returns a reference so that the constructor and destructor can assign through it; both hold
// instanceLock() while they do.
MySharedData*& MySharedData::liveInstance()
{
    static MySharedData* instance = nullptr;
    return instance;
}

bool MySharedData::isValidatorName(const juce::String& executableName)
{
    // Matches anywhere in the name and in either case, so "AUVALTOOL" counts too.
    return executableName.containsIgnoreCase("auval") || executableName.containsIgnoreCase("auvaltool");
}

bool MySharedData::isValidatorProcess() { return isValidatorName(currentExecutableName()); }

//==== Registry =======================================================================================
void MySharedData::registerInstance(InternalPlugin* p)
{
    if (reduced || p == nullptr)
        return;
    const juce::ScopedLock sl(registryLock);
    registry.addIfNotAlreadyThere(p);
}

void MySharedData::deregisterInstance(InternalPlugin* p)
{
    // Needs no test for reduced mode or null: removing a pointer that was never added changes
    // nothing.
    const juce::ScopedLock sl(registryLock);
    registry.removeAllInstancesOf(p);
}

bool MySharedData::isRegistered(InternalPlugin* p) const
{
    const juce::ScopedLock sl(registryLock);
    return registry.contains(p);
}

int MySharedData::getNumRegistered() const
{
    const juce::ScopedLock sl(registryLock);
    return registry.size();
}

//==== Focus ==========================================================================================
void MySharedData::setFocused(InternalPlugin* p)
{
    // Set before anyone is told, so a plug-in that calls getFocused() from globalFocusChanged()
    // sees the new value.
    focused = p;

    // The registry is copied under the lock and called outside it, because a callback may register
    // or deregister plug-ins and so change the array being walked. Weak references turn null if an
    // earlier callback deletes a later plug-in, which is then skipped.
    juce::Array<juce::WeakReference<InternalPlugin>> toTell;
    {
        const juce::ScopedLock sl(registryLock);
        for (auto* r : registry)
            toTell.add(r);
    }
    for (auto& r : toTell)
        if (auto* plugin = r.get())
            plugin->globalFocusChanged();
}

InternalPlugin* MySharedData::getFocused() const { return focused.get(); }

void MySharedData::setFocusedMod(AutoMod* source, bool notify)
{
    // Setting the same source again sends no message, even with notify set.
    if (focusedMod.get() == source)
        return;
    focusedMod = source;
    if (notify)
        sendChangeMessage();
}

AutoMod* MySharedData::getFocusedMod() const { return focusedMod.get(); }
void MySharedData::setFocusedParam(MidiParam* p) { focusedParam = p; }
MidiParam* MySharedData::getFocusedParam() const { return focusedParam.get(); }

//==== User data ======================================================================================
juce::String MySharedData::getUserName() const
{
    // A present but empty name still wins; userNameId is tried only when the property is absent.
    // With neither, the result is an empty string.
    if (userData.hasProperty(nameId))
        return userData[nameId].toString();
    return userData[userNameId].toString();
}

float MySharedData::getUserBalance() const
{
    // Without a login or a stored balance the answer is 0, even if an older balance is still in
    // the tree.
    if (! is_Logged_In() || ! userData.hasProperty(balanceId))
        return 0.0f;
    return static_cast<float>(userData[balanceId]);
}

// A changed value reaches valueTreePropertyChanged, which saves the user file, so callers need no
// separate save.
void MySharedData::setUserBalance(double balance) { userData.setProperty(balanceId, balance, nullptr); }

juce::String MySharedData::getEmail() const
{
    // Callers get the placeholder when no address is stored; use hasRealEmail() to tell the two
    // apart.
    const auto email = userData[emailId].toString();
    return email.isNotEmpty() ? email : serviceSettings.getPlaceholderEmail();
}

bool MySharedData::hasRealEmail() const
{
    const auto email = userData[emailId].toString();
    return email.isNotEmpty() && email != serviceSettings.getPlaceholderEmail();
}

// Merges an answer into the user data: properties it carries overwrite the old ones, and those it
// lacks stay. An invalid tree changes nothing.
void MySharedData::update_QV_UserData(const juce::ValueTree& answer)
{
    if (! answer.isValid())
        return;

    // Remembers the address the answer gave, apart from userData, for isUserAdmin() to compare
    // with. An answer without one leaves the earlier value standing.
    if (answer.hasProperty(emailId))
        confirmedEmail = answer[emailId].toString().trim();

    for (int i = 0; i < answer.getNumProperties(); ++i)
    {
        const auto name = answer.getPropertyName(i);
        userData.setProperty(name, answer[name], nullptr);
    }
    // A ValueTree node can have only one parent, so the children are copied and the answer keeps
    // its own.
    for (const auto& child : answer)
        userData.appendChild(child.createCopy(), nullptr);
}

void MySharedData::logout()
{
    // Without the flag each removed property would trigger a save, and that save would put
    // directoryId back into the tree while it is being emptied.
    writingUserData = true;
    userData.removeAllChildren(nullptr);
    userData.removeAllProperties(nullptr);
    writingUserData = false;
    confirmedEmail.clear();
    // One save after clearing replaces the old account fields on disk. It also stores the working
    // folder again, so that survives a logout.
    saveUserData();
}

juce::ValueTree MySharedData::filteredUserData() const { return storedCopyOf(userData); }

void MySharedData::saveUserData()
{
    if (! isSettingsLoaded())
        return;

    // Storing a changed folder would otherwise call this method again through the listener and
    // write the file an extra time.
    writingUserData = true;
    userData.setProperty(directoryId, workingFolder.getFullPathName(), nullptr);
    writingUserData = false;

    const juce::ScopedLock sl(settingsLock);
    SettingsFile::write(filteredUserData(), userFile());
}

void MySharedData::loadUserData()
{
    const auto file = userFile();
    if (! file.existsAsFile())
        file.create();

    // The tree is emptied even when the file can't be read as a valid tree, so a failed read
    // leaves no user data rather than stale values.
    const auto stored = SettingsFile::read(file);
    writingUserData = true;
    userData.removeAllChildren(nullptr);
    userData.removeAllProperties(nullptr);
    // Copying into the existing node, instead of assigning another tree to userData, keeps the
    // listener and other references to that node attached.
    if (stored.isValid())
        userData.copyPropertiesAndChildrenFrom(stored, nullptr);
    writingUserData = false;

    // The path is tested as text first because juce::File expects an absolute path. An empty,
    // relative or vanished folder leaves workingFolder as it was.
    const auto directory = userData[directoryId].toString();
    if (juce::File::isAbsolutePath(directory) && juce::File(directory).exists())
        workingFolder = juce::File(directory);
}

// The stored address must match the one from an answer, ignoring case. loadUserData doesn't set
// confirmedEmail, so an address read back from disk isn't enough by itself, and logout() clears
// the match.
bool MySharedData::isUserAdmin() const
{
    const auto email = getEmail().trim();
    return hasRealEmail() && email.equalsIgnoreCase(confirmedEmail) && serviceSettings.isAdminIdentity(email);
}

void MySharedData::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&)
{
    if (writingUserData)
        return;
    // isAChildOf covers any depth, so a window size changed in a child node is saved as well.
    if (tree == userData || tree.isAChildOf(userData))
        saveUserData();
}

juce::Rectangle<int> MySharedData::getSavedBounds(const juce::String& windowName)
{
    // Asking for an unknown window creates its node and gives a 0 by 0 rectangle, which callers
    // must treat as no saved size. The position is 0, 0 in every case.
    const auto node = userData.getOrCreateChildWithName(windowNodeName(windowName), nullptr);
    return { 0, 0, static_cast<int>(node.getProperty(widthId, 0)), static_cast<int>(node.getProperty(heightId, 0)) };
}

void MySharedData::setSavedBounds(const juce::String& windowName, juce::Rectangle<int> bounds)
{
    auto node = userData.getOrCreateChildWithName(windowNodeName(windowName), nullptr);
    // Only the size is kept. Width and height are separate changes, so a resize in both directions
    // saves the user file twice.
    node.setProperty(widthId, bounds.getWidth(), nullptr);
    node.setProperty(heightId, bounds.getHeight(), nullptr);
}

//==== Settings =======================================================================================
juce::ValueTree MySharedData::getSettingsFor(const juce::String& productName)
{
    const juce::ScopedLock sl(settingsLock);
    const juce::Identifier type(productName.isNotEmpty() ? productName : juce::String("invalid"));

    // A ValueTree refers to shared data, so callers edit the tree held in allSettings, not a copy.
    // Later changes to the file on disk are not picked up once the product is in memory.
    auto existing = allSettings.getChildWithName(type);
    if (existing.isValid())
        return existing;

    // The node is added before reading, so a product without a readable file gets an empty tree
    // that can be filled and saved later.
    auto product = allSettings.getOrCreateChildWithName(type, nullptr);
    const auto stored = SettingsFile::read(SettingsFile::forProduct(productName));
    if (stored.isValid())
        product.copyPropertiesAndChildrenFrom(stored, nullptr);
    return product;
}

bool MySharedData::saveSettingsForProduct(const juce::String& productName, const juce::ValueTree& settings)
{
    if (productName.isEmpty() || ! settings.isValid())
        return false;
    const juce::ScopedLock sl(settingsLock);
    return SettingsFile::write(settings, SettingsFile::forProduct(productName));
}

juce::String MySharedData::getCurrentProductName() const
{
    // The focused plug-in's name comes first, then the application's when running standalone. An
    // empty result tells handleAsyncUpdate() there is nothing to save.
    if (auto* plugin = getFocused(); plugin != nullptr && plugin->getName().isNotEmpty())
        return plugin->getName();
    if (juce::JUCEApplicationBase::isStandaloneApp())
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName();
    return {};
}

void MySharedData::handleAsyncUpdate()
{
    const auto name = getCurrentProductName();
    if (name.isNotEmpty())
        saveSettingsForProduct(name, getSettingsFor(name));
}

//==== Rates ==========================================================================================
float MySharedData::getInternalSampleRate() const noexcept
{
    // Zero or less means that no internal rate is set, and the device rate is used.
    const auto rate = internalSampleRate.load();
    return rate > 0.0f ? rate : static_cast<float>(deviceSampleRate.load());
}

int MySharedData::getMeasureLengthSamples() const
{
    return measureLengthSamples(deviceSampleRate.load(), playHead.getPosition());
}

int MySharedData::measureLengthSamples(double sampleRate,
                                       const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    // An unknown rate, position or time signature gives a fixed 44100 samples, so callers don't
    // get a length of zero for want of host data.
    if (sampleRate <= 0.0 || ! position.hasValue())
        return 44100;
    const auto signature = position->getTimeSignature();
    if (! signature.hasValue())
        return 44100;

    // At 48000 Hz, 120 bpm and a numerator of 4, a beat lasts 0.5 s and the measure is 48000 * 0.5
    // * 4 = 96000 samples. Numerators are held to 2 to 20, so 1 counts as 2 beats. A missing or
    // non-positive tempo also gives 0.5 s per beat.
    const int beats = juce::jlimit(2, 20, signature->numerator);
    const auto bpm = position->getBpm();
    const double secondsPerBeat = bpm.hasValue() && *bpm > 0.0 ? 60.0 / *bpm : 0.5;
    // A host's near-zero tempo must not overflow the conversion.
    return static_cast<int>(juce::jmin(sampleRate * secondsPerBeat * beats, (double) std::numeric_limits<int>::max()));
}

//==== Services =======================================================================================
AudioPlayer* MySharedData::getPreviewPlayer()
{
    // The lock keeps two first callers from each making a player. The release store lets a reader
    // that loads the pointer with acquire, without the lock, see a fully built one.
    const juce::ScopedLock sl(previewPlayerLock);
    if (previewPlayer == nullptr)
    {
        previewPlayer = std::make_unique<AudioPlayer>();
        previewPlayerPtr.store(previewPlayer.get(), std::memory_order_release);
    }
    return previewPlayer.get();
}

void MySharedData::refreshStyleSheet()
{
    if (! reduced)
        installStyleSheet();
}

MySharedData::StyleSheetInstaller& MySharedData::styleSheetInstaller()
{
    // Shared by the whole process and independent of any instance, so an installer can be set
    // before the first MySharedData is constructed. One set later takes effect at the next
    // refreshStyleSheet().
    static StyleSheetInstaller installer;
    return installer;
}

MySharedData::StyleSheetInstaller MySharedData::setStyleSheetInstaller(StyleSheetInstaller installer)
{
    // The swap leaves the previous installer in the parameter, and returning it lets the caller
    // put it back.
    std::swap(installer, styleSheetInstaller());
    return installer;
}

void MySharedData::installStyleSheet()
{
    // With no installer set, nothing happens.
    if (auto& install = styleSheetInstaller())
        install();
}

juce::Image MySharedData::makeEdgeFadeMask()
{
    juce::Image mask(juce::Image::SingleChannel, 128, 128, true);
    juce::Graphics g(mask);
    // Draws ten nested rounded squares, each 1.5 pixels further in on every side, so the layers
    // build up from a faint rim to a solid centre. The first is 128 wide with opacity 0.1 * 0.1 =
    // 0.01; the last starts at 13.5, is 101 wide and is fully opaque. Squaring keeps the outer
    // steps faint.
    for (int i = 0; i < 10; ++i)
    {
        const float opacity = static_cast<float>(i + 1) / 10.0f;
        g.setColour(juce::Colours::white.withAlpha(opacity * opacity));
        const float inset = 1.5f * static_cast<float>(i);
        const float size = 128.0f - 3.0f * static_cast<float>(i);
        g.fillRoundedRectangle(inset, inset, size, size, static_cast<float>(24 - i));
    }
    return mask;
}

juce::Image MySharedData::makeGreyNoise()
{
    juce::Image noise(juce::Image::SingleChannel, 256, 256, true);
    // A default juce::Random seeds itself differently each time, so the pattern isn't repeatable.
    // nextInt(256) gives 0 to 255, the full range of a pixel.
    juce::Random random;
    juce::Image::BitmapData pixels(noise, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            *pixels.getPixelPointer(x, y) = static_cast<juce::uint8>(random.nextInt(256));
    return noise;
}

//==== Known plug-ins =================================================================================
KnownPlugins& MySharedData::getKnownPlugins()
{
    // The shared resource is taken on first use, so an instance that never asks for plug-ins
    // doesn't create the list. Holding the pointer keeps the list alive for as long as this object
    // lives.
    if (knownPlugins == nullptr)
        knownPlugins = std::make_unique<juce::SharedResourcePointer<KnownPlugins>>();
    return **knownPlugins;
}

juce::KnownPluginList& MySharedData::getKnownPluginList() { return getKnownPlugins().getList(); }
void MySharedData::loadPluginList() { getKnownPlugins().loadPluginList(); }
void MySharedData::clearPluginList() { getKnownPlugins().clearPluginList(); }
juce::Array<juce::PluginDescription> MySharedData::getEffectsList() { return getKnownPlugins().getEffectsList(); }
juce::Array<juce::PluginDescription> MySharedData::getInstrumentsList()
{
    return getKnownPlugins().getInstrumentsList();
}

// Passing true keeps the URL's query parameters in the text.
bool MySharedData::openInBrowser(const juce::URL& url) { return LinkOpener::open(url.toString(true)); }

//==== Commands =======================================================================================
void MySharedData::getAllCommands(juce::Array<juce::CommandID>& ids)
{
    ids.add(managePluginsCommand);
    ids.add(downloadPluginsCommand);
}

void MySharedData::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    if (id == managePluginsCommand)
        info.setInfo("Manage Plugins", "Manage the plugin list", "General", 0);
    else if (id == downloadPluginsCommand)
        info.setInfo("Download Plugins", {}, "General", 0);
}

bool MySharedData::perform(const InvocationInfo& info)
{
    // A known command counts as handled even when its callback isn't set. Returning false for
    // other ids lets the command manager try the next target.
    if (info.commandID == managePluginsCommand)
    {
        if (openPluginList)
            openPluginList();
        return true;
    }
    if (info.commandID == downloadPluginsCommand)
    {
        if (openUrl)
            openUrl(juce::URL(serviceSettings.getProductsAddress()));
        return true;
    }
    return false;
}

//==== Crash log ======================================================================================
void MySharedData::myCrashHandlerFunction(void*)
{
    // The trace is taken before the file is touched, so an empty one leaves the previous log in
    // place. Otherwise the old file is replaced, and the log holds a single crash.
    const auto trace = juce::SystemStats::getStackBacktrace().trim();
    if (trace.isEmpty())
        return;
    const auto log = appDir().getChildFile("crashLog");
    log.deleteFile();
    log.create();
    log.appendText(trace, false, false, "\r\n");
}
