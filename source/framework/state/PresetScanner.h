#pragma once

#include "framework/plugin/InternalPlugin.h"

#include <optional>

// The administrators' content tools on their own thread ("QV Content RESCANNER") with a web client of
// its own: refreshing and re-uploading presets, fetching a pack's presets, exporting packs as installer
// folders and ZIP archives on the desktop. It drives the owner's own loading and saving and polls for
// them; whatever touches the owner's trees runs on the message thread while this thread waits.
class InternalPlugin::Preset_Scanner : public juce::Thread
{
public:
    enum Job
    {
        refreshCurrentJob = 0,
        refreshAllJob = 1,
        downloadPackJob = 2,
        exportCurrentJob = 3,
        exportAllPacksJob = 4
    };

    static inline const juce::String installersFolderName { "pack_installers" };
    static inline const juce::String brokenClipListName { "broken clip list.txt" };
    static constexpr int stopTimeoutMs = 10000;

    explicit Preset_Scanner(InternalPlugin* ownerPlugin);
    ~Preset_Scanner() override;

    // Asks the running job to stop and cancels the request it may be waiting for, then waits for it; the
    // web client stays open for the next job.
    void stop();
    void setJob(int newJob) noexcept { job = newJob; }
    int getJob() const noexcept { return job.load(); }
    API_Adaptor& getWebClient() noexcept { return webClient; }

    // "pack_installers" on the desktop unless moved (tests move it).
    juce::File getInstallersFolder() const { return installersFolder; }
    void setInstallersFolder(const juce::File& folder) { installersFolder = folder; }
    // pack_installers/{plug-in name, blanks as "_"} and its pack folder.
    juce::File getPluginInstallerFolder() const;
    juce::File getPackInstallerFolder(const juce::String& pack) const;

    void run() override;

    //==== Jobs (this thread) =========================================================================
    void refreshAllPresets(bool = false);
    void downloadPresetsInAllPacks();
    void exportPreset(const juce::String& presetName);
    void exportAllPacks();
    void saveSync(bool upload);
    void loadSync(const juce::String& presetName);
    void zip_all_packs();

private:
    // Runs f on the message thread and waits for it; empty when this thread was asked to exit first.
    template <typename T>
    std::optional<T> onMessageThread(std::function<T(InternalPlugin&)> f);
    bool ownerBusy() const;
    bool waitWhileOwnerBusy();
    void refreshCurrent();

    InternalPlugin* owner;
    API_Adaptor webClient;
    juce::File installersFolder;
    std::atomic<int> job { -1 };

    JUCE_DECLARE_NON_COPYABLE(Preset_Scanner)
};
