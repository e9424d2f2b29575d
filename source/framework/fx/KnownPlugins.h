#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The process's known plug-ins and the formats that host them: JUCE's list, kept as "plugins.xml" in
// the user's maker folder, with the built-in effects listed under category "Native" (format name
// "custom"). Only the formats compiled in are offered (VST3 here). Message thread.
class KnownPlugins : private juce::ChangeListener
{
public:
    KnownPlugins();
    ~KnownPlugins() override;

    juce::KnownPluginList& getList() noexcept { return list; }
    juce::AudioPluginFormatManager& getFormats() noexcept { return formats; }

    // Loads a description; the error text is empty on success.
    std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::PluginDescription& d, double rate, int block,
                                                              juce::String& error);

    // The known types that are effects, and those that are instruments (the slot menus' lists).
    juce::Array<juce::PluginDescription> getEffectsList() const;
    juce::Array<juce::PluginDescription> getInstrumentsList() const;
    // The list then holds only the built-in effects.
    void clearPluginList();

    static juce::File getListFile();
    // Reads the list file (created empty when missing); the built-ins are added afterwards in any case.
    void loadPluginList();
    // Writes the whole list through a temporary file, so a failed write never leaves half a list.
    bool savePluginList() const;

    // The known description for a stored identifier. A built-in effect's "custom-..." identifier that
    // the list no longer holds (renamed since) falls back to the built-in whose unique id is the
    // identifier's last hexadecimal field.
    static std::unique_ptr<juce::PluginDescription> findType(const juce::String& identifier);

    static void addNativePlugs(juce::KnownPluginList& list);

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { savePluginList(); }

    juce::KnownPluginList list;
    juce::AudioPluginFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE(KnownPlugins)
};
