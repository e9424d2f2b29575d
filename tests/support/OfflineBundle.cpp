/*
 * Saves a settings tree holding one property, the service address, to the product's settings file
 * and returns whether that write succeeded.
 */
#include "support/OfflineBundle.h"

#include "framework/shared/ServiceSettings.h"
#include "framework/shared/SettingsFile.h"

namespace OfflineBundle
{
bool writeSettings()
{
    juce::ValueTree settings("Vantorel");
    settings.setProperty(ServiceSettings::serviceAddressId, serviceAddress, nullptr);
    return SettingsFile::write(settings, SettingsFile::forProduct("Vantorel"));
}
} // namespace OfflineBundle
