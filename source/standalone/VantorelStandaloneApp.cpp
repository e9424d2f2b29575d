// The stand-alone program. It is JUCE's stand-alone plug-in application with one addition: started by the
// plug-in scanner as its worker process, it runs only the worker (no window, no audio device) and quits
// when its coordinator goes. Compiled into the stand-alone target alone.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "standalone/StandaloneMainWindow.h"

#include "framework/fx/PluginScannerWorker.h"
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

        ViewHooks::install();
        mainWindow = createWindow();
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
            mainWindow->pluginHolder->savePluginState();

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
    std::unique_ptr<StandaloneMainWindow> createWindow()
    {
#ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfigurations(
            channels, juce::numElementsInArray(channels));
#else
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfigurations;
#endif
        return std::make_unique<StandaloneMainWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), nullptr, channelConfigurations);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneMainWindow> mainWindow;
    bool runsAsScannerWorker = false;
};

JUCE_CREATE_APPLICATION_DEFINE(VantorelStandaloneApp)
