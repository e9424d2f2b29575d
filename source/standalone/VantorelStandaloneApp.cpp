// The stand-alone program: one window with the main processor, played through the shared data's device
// manager (StandaloneWindow). Started by the plug-in scanner as its worker process, it runs only the worker
// (no window, no audio device) and quits when its coordinator goes. Compiled into the stand-alone target alone.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "framework/fx/PluginScannerWorker.h"
#include "ui/standalone/StandaloneWindow.h"
#include "ui/toolkit/ViewHooks.h"

#include <memory>

class VantorelStandaloneApp : public juce::JUCEApplication
{
public:
    VantorelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8(JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String& commandLine) override
    {
        if (checkPluginScannerWorker(commandLine))
        {
            runsAsScannerWorker = true;
            return;
        }

        // What JUCE's stand-alone wrapper tells the framework as it makes the processor.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        ViewHooks::install();
        mainWindow = std::make_unique<StandaloneWindow>(getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible(true);
    }

    void shutdown() override
    {
        if (runsAsScannerWorker)
        {
            releasePluginScannerWorker();
            return;
        }
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->getHolder().savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
    bool runsAsScannerWorker = false;
};

JUCE_CREATE_APPLICATION_DEFINE(VantorelStandaloneApp)
