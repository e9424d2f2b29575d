#pragma once

#include "online/API_Adaptor.h"
#include "ui/account/OpenedLink.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <functional>

// The "GET UPDATES" page: the maker's products with the installed and the available version of each, a
// link to each product's page and one button per row that opens that page. It asks the service until an
// answer with products arrives. On opening it clears old installers out of the "Updates" folder.
// Its owner is the account screen's page list. Message thread.
class UpdatePanel : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    private juce::Timer
{
public:
    static constexpr int defaultWidth = 500, defaultHeight = 550;
    static constexpr int waitingHeight = 79;
    static constexpr int timerMs = 66;
    static constexpr int retryMs = 5000;
    static constexpr double installerLifetimeDays = 3.0;
    static constexpr int firstRowY = 34, rowPitch = 22, rowHeight = 20, bottomMargin = 45;

    // What "now" is, for the clean-up and the retry; tests move it (a file's creation time on Linux is
    // its inode change time, which cannot be set back). Returns the clock it replaced; an empty clock
    // restores the system's.
    using Clock = std::function<juce::Time()>;
    static Clock setClock(Clock clock);

    explicit UpdatePanel(juce::ValueTree userData);
    ~UpdatePanel() override;

    // The user data's child for a product: its display name reduced to letters, digits and "_".
    static juce::String productKey(const juce::String& product);
    bool isInstalled(const juce::String& product) const;
    float getInstalledVersion(const juce::String& product) const;
    // The installer of a download address in "Updates", named after the address's last path element;
    // an empty file for an empty, "." or ".." name. A folder of that name is removed first.
    juce::File getUpdateFileForURL(const juce::URL& url);

    const juce::ValueTree& getVersions() const noexcept { return versions; }
    int getNumRows() const noexcept { return actionButtons.size(); }
    juce::TextButton* getActionButton(int row) const noexcept { return actionButtons[row]; }
    OpenedLink* getProductLink(int row) const noexcept { return productLinks[row]; }
    API_Adaptor& getClient() noexcept { return api; }

    // Creates the rows of a newly arrived answer, sets each button's state and grows the panel to fit;
    // painting calls it, as rows appear the first time they are drawn.
    void updateRows();

    // What the panel shows while no products have arrived: it asks on, "Checking Online" while the service
    // is reachable and "Offline" while the requests cannot reach it; dots cycle once a second.
    juce::String getWaitingText() const;

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    void timerCallback() override;
    static juce::Time now();
    void deleteOldInstallers();
    void requestVersions();
    float columnWidth() const noexcept { return static_cast<float>(getWidth() - 40) / 4.0f; }
    void setButtonState(int row);

    juce::ValueTree userData;
    juce::ValueTree versions;
    juce::OwnedArray<OpenedLink> productLinks;
    juce::OwnedArray<juce::TextButton> actionButtons;
    API_Adaptor api;
    juce::Time lastRequest;

    JUCE_DECLARE_NON_COPYABLE(UpdatePanel)
};
