#pragma once

#include "framework/playhead/CustomPlayHead.h"
#include "framework/shared/RecentMidi.h"
#include "framework/shared/ServiceSettings.h"
#include "framework/util/ServiceReachability.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioPlayer;
class AutoMod;
class InternalPlugin;
class KnownPlugins;
class PluginListWindow;
class LibraryManager;
class MidiParam;

// The one object per process that all plug-in objects and screens share, held through
// juce::SharedResourcePointer: the first holder creates it and the last one destroys it. It keeps the
// signed-in user's data and the "user" file, every product's settings tree and ".settings" file, the
// registry of live plug-in objects, the focus, the shared play head, rates and MIDI history, the
// application commands, the crash handler and the start-up installers.
//
// Inside the Audio Unit validator ("auval"/"auvaltool") it runs reduced: no default look-and-feel, no
// commands and no registry. The known plug-ins and their formats live in KnownPlugins, which the shared
// data holds from their first use on.
class MySharedData : public juce::ChangeListener,
                     public juce::ApplicationCommandTarget,
                     public juce::ValueTree::Listener,
                     public juce::ChangeBroadcaster,
                     public juce::AsyncUpdater
{
public:
    static inline const juce::Identifier userDataId { "userData" };
    static inline const juce::Identifier allSettingsId { "ALLSettings" };
    static inline const juce::Identifier idId { "id" };
    static inline const juce::Identifier emailId { "email" };
    static inline const juce::Identifier nameId { "name" };
    static inline const juce::Identifier userNameId { "user_name" };
    static inline const juce::Identifier balanceId { "balance" };
    static inline const juce::Identifier directoryId { "directory" };
    static inline const juce::Identifier widthId { "width" };
    static inline const juce::Identifier heightId { "height" };
    // Asked for by the plug-in object before it requests the account data.
    static inline const juce::Identifier userIdId { "userId" };
    // The stand-alone program's audio device state (the device manager's XML as text) in the product's settings.
    static inline const juce::Identifier audioDeviceId { "audioDevice" };
    static inline const juce::String userFileName { "user" };

    enum CommandIds
    {
        managePluginsCommand = 204,
        downloadPluginsCommand = 208
    };

    MySharedData();
    // The form for an executable of this name ("auvaltool" runs reduced).
    explicit MySharedData(const juce::String& executableName);
    ~MySharedData() override;

    // True when the executable name marks the Audio Unit validator.
    static bool isValidatorName(const juce::String& executableName);
    // True inside the Audio Unit validator, where the shared data runs reduced.
    static bool isValidatorProcess();
    bool isReduced() const noexcept { return reduced; }

    //==== Registry (own lock) ========================================================================
    void registerInstance(InternalPlugin* p);
    void deregisterInstance(InternalPlugin* p);
    bool isRegistered(InternalPlugin* p) const;
    int getNumRegistered() const;

    // Calls f with every registered plug-in object under the registry lock until f returns true; true
    // when one did. Works on the live shared data, and finds nothing when there is none.
    template <typename Fn>
    static bool anyRegistered(Fn&& f)
    {
        const juce::ScopedLock sl(instanceLock());
        auto* shared = liveInstance();
        if (shared == nullptr)
            return false;

        const juce::ScopedLock rl(shared->registryLock);
        for (auto* p : shared->registry)
            if (f(*p))
                return true;
        return false;
    }

    //==== Focus (message thread) =====================================================================
    // Makes p the focused plug-in object and tells every registered object that the focus moved.
    void setFocused(InternalPlugin* p);
    InternalPlugin* getFocused() const;
    // Sends a change message when the source changes, unless told not to.
    void setFocusedMod(AutoMod* source, bool notify = true);
    AutoMod* getFocusedMod() const;
    void setFocusedParam(MidiParam* p);
    MidiParam* getFocusedParam() const;

    //==== User data (message thread) =================================================================
    juce::ValueTree getUserData() const { return userData; }
    int getUserId() const { return userData.getProperty(idId, -1); }
    bool is_Logged_In() const { return getUserId() != -1; }
    // The signed-in user's e-mail, else the placeholder address that means nobody is signed in.
    juce::String getEmail() const;
    // Whether getEmail() names a user (it is not the placeholder).
    bool hasRealEmail() const;
    juce::String getUserName() const;
    float getUserBalance() const;
    void setUserBalance(double balance);

    // Takes a web-service account answer: its properties are set on the user data one by one, then copies
    // of its children are appended. Its e-mail becomes the one this process has had confirmed.
    void update_QV_UserData(const juce::ValueTree& answer);
    void logout();
    // Writes the "user" file (only once the settings have loaded, so a failed start never overwrites it).
    // Only the account fields and window sizes are written, at every depth: any other property (a token,
    // however named or nested) stays in memory.
    void saveUserData();
    void loadUserData();

    // Administrator features need an e-mail that a web-service answer has confirmed in this process and
    // that matches a configured administrator identity; the "user" file alone grants nothing.
    bool isUserAdmin() const;
    ServiceSettings& getServiceSettings() noexcept { return serviceSettings; }

    juce::File getWorkingFolder() const { return workingFolder; }
    void setWorkingFolder(const juce::File& folder) { workingFolder = folder; }

    // Window sizes kept in the user data (the position is not kept).
    juce::Rectangle<int> getSavedBounds(const juce::String& windowName);
    void setSavedBounds(const juce::String& windowName, juce::Rectangle<int> bounds);

    //==== Settings ===================================================================================
    // Every settings tree ("ALLSettings" and its product children, which plug-in objects share) is
    // touched under this lock, on whichever thread.
    juce::CriticalSection& getSettingsLock() noexcept { return settingsLock; }
    // The product's settings tree, read from its file on the first request of the process.
    juce::ValueTree getSettingsFor(const juce::String& productName);
    // Writes the tree to the product's file through a temporary file; false when it could not.
    bool saveSettingsForProduct(const juce::String& productName, const juce::ValueTree& settings);
    // The focused object's name, else the application's name in a stand-alone process, else empty.
    juce::String getCurrentProductName() const;

    // Set at the end of a settings load; from then on the user file may be written.
    void setSettingsLoaded() noexcept { settingsLoaded.store(true, std::memory_order_release); }
    bool isSettingsLoaded() const noexcept { return settingsLoaded.load(std::memory_order_acquire); }

    //==== Rates published by the master's preparation (any thread) ===================================
    void setInternalSampleRate(float rate) noexcept { internalSampleRate.store(rate); }
    // The internal rate once a master has prepared, else the device rate (44100 at first).
    float getInternalSampleRate() const noexcept;
    void setInternalBlockSize(int size) noexcept { internalBlockSize.store(size); }
    int getInternalBlockSize() const noexcept { return internalBlockSize.load(); }
    // The host rate, set by the main processor's preparation.
    void setDeviceSampleRate(double rate) noexcept { deviceSampleRate.store(rate); }
    double getDeviceSampleRate() const noexcept { return deviceSampleRate.load(); }
    // One bar in samples at the device rate, from the shared play head's tempo and time signature.
    int getMeasureLengthSamples() const;
    // The same for any rate and position: 44100 without a rate or a time signature; the numerator counts
    // as 2 to 20, and a position without tempo as 120 bpm.
    static int measureLengthSamples(double sampleRate,
                                    const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

    //==== Shared clock, MIDI history and keyboard =====================================================
    CustomPlayHead& getPlayHead() noexcept { return playHead; }
    RecentMidi& getRecentMidi() noexcept { return recentMidi; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }

    //==== Services created on demand (message thread) ================================================
    LibraryManager* getLibrary() const noexcept { return library.get(); }
    AudioPlayer* getPreviewPlayer();
    // Null until the first getPreviewPlayer(); safe on the audio thread.
    AudioPlayer* getExistingPreviewPlayer() const noexcept { return previewPlayerPtr.load(std::memory_order_acquire); }
    // The process's audio device manager, made on the first call (the shared data listens to it): a change
    // broadcaster for audio-device changes and the owner of the MIDI inputs that decks enable. Inside a host
    // nothing opens an audio device on it; the stand-alone program plays through it (initAudioDevice).
    juce::AudioDeviceManager& getDeviceManager();
    // Opens the stand-alone program's audio device: the one stored in the product's "audioDevice" setting,
    // else the default device. A negative count takes the open device's active channels (1 input and 2
    // outputs without one). False when no device was open once the stored set-up had been tried: the default
    // one is then opened. Either way the settings count as loaded from then on.
    bool initAudioDevice(int numInputs, int numOutputs);
    // The device set-up last read from the device manager (44100 Hz and 512 samples until a device opens).
    const juce::AudioDeviceManager::AudioDeviceSetup& getAudioDeviceSetup() const noexcept { return deviceSetup; }
    // The product whose settings keep "audioDevice": the master object's, else the current product.
    juce::String getDeviceProductName() const;
    // The MIDI devices present at the last device change, each with a buffer of its own.
    const juce::Array<juce::MidiDeviceInfo>& getMidiInputDevices() const noexcept { return midiInputDevices; }
    const juce::Array<juce::MidiDeviceInfo>& getMidiOutputDevices() const noexcept { return midiOutputDevices; }
    juce::MidiBuffer* getMidiDeviceBuffer(bool input, int index) const noexcept
    {
        return input ? midiInputBuffers[index] : midiOutputBuffers[index];
    }
    // Installs the style sheet as the default look-and-feel through the installer (not when reduced).
    void refreshStyleSheet();
    // The view side's style-sheet installation, set at start-up by ui/ and called by every full shared
    // data as it starts and on each refreshStyleSheet. Message thread. Returns the installer it replaced.
    using StyleSheetInstaller = std::function<void()>;
    static StyleSheetInstaller setStyleSheetInstaller(StyleSheetInstaller installer);

    const juce::Image& getEdgeFadeMask() const noexcept { return edgeFadeMask; }
    const juce::Image& getGreyNoise() const noexcept { return greyNoise; }

    //==== Known plug-ins (message thread) ==============================================================
    // The process's known plug-in list and formats, held from the first call for the shared data's life.
    KnownPlugins& getKnownPlugins();
    juce::KnownPluginList& getKnownPluginList();
    void loadPluginList();
    // The list then holds only the built-in effects.
    void clearPluginList();
    juce::Array<juce::PluginDescription> getEffectsList();
    juce::Array<juce::PluginDescription> getInstrumentsList();

    // Opens the "Available Plugins" window, or brings the open one to the front; returns it. Both are
    // defined beside the window's view (ui/plugins/PluginListWindow.cpp).
    PluginListWindow* showPluginList();
    // The open "Available Plugins" window, or null.
    PluginListWindow* getPluginListWindow() const;

    //==== Switches of screens and debugging (message thread) =========================================
    bool debugMode = false;
    bool libraryReady = true;
    bool linkMode = false;
    juce::Colour linkColour { 0xff0000ff };
    std::atomic<bool> vBlankSeen { false };
    bool noGraphPainting = false;
    // Flipped from the admin menu, read by the master's every block.
    std::atomic<bool> noAudioProcessing { false };
    // Whether the maker's service counts as reachable: set when the shared data starts, then as the web
    // requests find the service (the process's one flag, which the transport keeps).
    std::atomic<bool>& online = ServiceReachability::flag();

    //==== Application commands =======================================================================
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commands; }
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& ids) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

    // Opens a web link in the user's browser through LinkOpener: never through a shell, and only an http or
    // https link with a host. Every link the product opens goes through openUrl, which holds this.
    static bool openInBrowser(const juce::URL& url);
    // What the commands and the screens open; tests replace them.
    std::function<bool(const juce::URL&)> openUrl = openInBrowser;
    std::function<void()> openPluginList = [this] { showPluginList(); };

    //==== Crash log ==================================================================================
    // The process's crash handler: writes the back-trace to "crashLog" in the user's maker folder.
    static void myCrashHandlerFunction(void*);

    //==== Callbacks ==================================================================================
    // A change of the device manager: keeps its set-up, refreshes the MIDI device lists, stores the state as
    // the product's "audioDevice" and prepares the preview player again.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // Saves the current product's settings.
    void handleAsyncUpdate() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&) override;

private:
    static juce::CriticalSection& instanceLock();
    static MySharedData*& liveInstance();
    static StyleSheetInstaller& styleSheetInstaller();
    static void installStyleSheet();

    juce::ValueTree filteredUserData() const;
    static juce::Image makeEdgeFadeMask();
    static juce::Image makeGreyNoise();
    static juce::AudioDeviceManager::AudioDeviceSetup initialDeviceSetup();
    void deviceManagerChanged();
    void refreshMidiDeviceLists();
    void storeDeviceState(const juce::XmlElement& state);

    const bool reduced;
    juce::ValueTree userData { userDataId };
    juce::ValueTree allSettings { allSettingsId };
    juce::CriticalSection settingsLock;
    ServiceSettings serviceSettings;
    juce::String confirmedEmail;

    juce::WeakReference<InternalPlugin> focused;
    juce::WeakReference<AutoMod> focusedMod;
    juce::WeakReference<MidiParam> focusedParam;
    juce::CriticalSection registryLock;
    juce::Array<InternalPlugin*> registry;

    juce::MidiKeyboardState keyboardState;
    RecentMidi recentMidi;
    CustomPlayHead playHead;
    std::atomic<double> deviceSampleRate { 44100.0 };
    std::atomic<float> internalSampleRate { 0.0f };
    std::atomic<int> internalBlockSize { 512 };
    juce::File workingFolder;
    juce::Image edgeFadeMask, greyNoise;
    std::atomic<bool> settingsLoaded { false };

    juce::CriticalSection deviceManagerLock;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::AudioDeviceManager::AudioDeviceSetup deviceSetup = initialDeviceSetup(); // message thread
    juce::Array<juce::MidiDeviceInfo> midiInputDevices, midiOutputDevices;
    juce::OwnedArray<juce::MidiBuffer> midiInputBuffers, midiOutputBuffers;
    juce::CriticalSection previewPlayerLock;
    std::unique_ptr<AudioPlayer> previewPlayer;
    std::atomic<AudioPlayer*> previewPlayerPtr { nullptr };
    juce::ApplicationCommandManager commands;
    std::unique_ptr<LibraryManager> library;
    bool writingUserData = false;
    std::unique_ptr<juce::SharedResourcePointer<KnownPlugins>> knownPlugins;
    juce::Component::SafePointer<juce::Component> pluginListWindow;

    JUCE_DECLARE_NON_COPYABLE(MySharedData)
};
