// The Standalone's application: the framework's own (juce_StandaloneFilterApp.cpp), but with its
// settings read as a file from outside (StandaloneSettings) and kept where the desktop keeps
// settings. Compiled into the Standalone alone, against the plug-in client module as patched.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>

#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/StandaloneSettings.h"

#if ! JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
# error "The Standalone is built with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1 (source/plugin/CMakeLists.txt)"
#endif

namespace StandaloneSettings = tarven::plugin::StandaloneSettings;

namespace
{
    // The framework calls initialise at the start and shutdown at the end. The settings are opened
    // before the window, which reads them through a plain pointer, and saved once it has gone.
    class TarvenStandaloneApp : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            // open hands back settings whatever state the file is in, so the window below can
            // count on a pointer that is not null.
            auto opened = StandaloneSettings::open (StandaloneSettings::file(), StandaloneSettings::options());
            settings = std::move (opened.settings);

            for (const auto& line : opened.ignored)
                juce::Logger::writeToLog (getApplicationName() + ": " + line);

            const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
            // The false leaves the settings in this class's ownership: the window must not delete
            // them, and they have to outlive it.
            mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.get(), false);
            mainWindow->setVisible (true);
        }

        void shutdown() override
        {
            // Also on an interrupt (Ctrl+C), which ends the app without systemRequestedQuit.
            if (mainWindow != nullptr)
                mainWindow->pluginHolder->savePluginState();

            // The window goes first, so that whatever it writes to the settings while closing is
            // part of the save below.
            mainWindow = nullptr;

            if (settings != nullptr)
                settings->saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (mainWindow != nullptr)
                mainWindow->pluginHolder->savePluginState();

            // True when a modal component was open and has been told to close. That closing is
            // finished by a later message, so the quit is tried again after 100 ms, and again
            // until no modal is left.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                // The lambda keeps no pointer to this object but asks for the running app afresh,
                // since it may be gone when the timer fires.
                juce::Timer::callAfterDelay (100, [] {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                quit();
            }
        }

    private:
        std::unique_ptr<juce::PropertiesFile> settings;
        std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    };
}

// The framework's start-up code calls this function by name and deletes the app it returns.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TarvenStandaloneApp();
}
