/*
 * Runs the version check behind the updates page. Construction clears out old installers, sends
 * the first request and starts a timer that repaints, and asks again while no products are held.
 * Answers arrive through the change callback, and painting turns them into rows. The clean-up and
 * the retry both read the time through now(), so a replaced clock moves both.
 */
#include "ui/account/UpdatePanel.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

namespace
{
UpdatePanel::Clock& clockSlot()
{
    // Shared by all panels and made on first use, so it is ready whenever a clock is set or read.
    static UpdatePanel::Clock clock;
    return clock;
}
} // namespace

UpdatePanel::Clock UpdatePanel::setClock(Clock clock) { return std::exchange(clockSlot(), std::move(clock)); }

juce::Time UpdatePanel::now()
{
    const auto& clock = clockSlot();
    return clock ? clock() : juce::Time::getCurrentTime();
}

UpdatePanel::UpdatePanel(juce::ValueTree user) : userData(std::move(user))
{
    deleteOldInstallers();
    api.addChangeListener(this);
    requestVersions();
    setSize(defaultWidth, defaultHeight);
    startTimer(timerMs);
}

UpdatePanel::~UpdatePanel()
{
    stopTimer();
    api.removeChangeListener(this);
}

void UpdatePanel::deleteOldInstallers()
{
    // Links are not followed: a link inside "Updates" must not lead the clean-up to installers elsewhere.
    const auto cutOff = now() - juce::RelativeTime::days(installerLifetimeDays);
    for (const auto& entry : juce::RangedDirectoryIterator(updateDir(), true, "*.pkg;*.exe", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (! file.isSymbolicLink() && file.getCreationTime() < cutOff)
            file.deleteFile();
    }
}

void UpdatePanel::requestVersions()
{
    // Noted before the call, so the retry wait counts from the request and not from its answer.
    lastRequest = now();
    api.getAllCurrentVersions();
}

juce::String UpdatePanel::productKey(const juce::String& product)
{
    // For example "Synth One 2" becomes "SynthOne2".
    return product.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

bool UpdatePanel::isInstalled(const juce::String& product) const
{
    // A name with no usable characters gives an empty key, which must not become an Identifier;
    // such a product counts as not installed.
    const auto key = productKey(product);
    return key.isNotEmpty() && userData.getChildWithName(key).isValid();
}

float UpdatePanel::getInstalledVersion(const juce::String& product) const
{
    if (! isInstalled(product))
        return 0.0f;
    return static_cast<float>(userData.getChildWithName(productKey(product)).getProperty("version", 0.0));
}

juce::File UpdatePanel::getUpdateFileForURL(const juce::URL& url)
{
    const auto subPath = cleanFilePath(url.getSubPath(false));
    // Unescaping can bring separators back, as "%2F" becomes "/", so the last path element is
    // taken only afterwards.
    const auto path = juce::File::getSeparatorString() + juce::URL::removeEscapeChars(subPath);
    const auto name = cleanFilePath(path.fromLastOccurrenceOf(juce::File::getSeparatorString(), false, false));
    // An empty name or "." would mean the "Updates" folder itself and ".." its parent, and the
    // recursive delete below would take the whole folder.
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    const auto file = updateDir().getChildFile(name);
    // Only the folder (or the link to one) goes, never what a link points at.
    if (file.isDirectory())
        file.deleteRecursively(false);
    return file;
}

void UpdatePanel::timerCallback()
{
    // An empty answer comes back at once: asking again at the timer's pace would flood the service.
    if (versions.getNumChildren() == 0 && ! api.isThreadRunning()
        && now() - lastRequest >= juce::RelativeTime::milliseconds(retryMs))
        requestVersions();
    // Moves the waiting dots on and, since rows are made while painting, brings in a newly arrived
    // answer.
    repaint();
}

void UpdatePanel::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &api)
        return;
    // An invalid tree leaves the earlier products in place.
    if (const auto tree = api.getLastTree(); tree.isValid())
        versions = tree;
}

void UpdatePanel::buttonClicked(juce::Button* button)
{
    // The pointer is only compared with the stored buttons; one that is not a row's gives -1.
    const int row = actionButtons.indexOf(static_cast<juce::TextButton*>(button));
    if (row < 0)
        return;
    if (auto* link = productLinks[row])
        link->clicked();
    setVisible(false);
}
