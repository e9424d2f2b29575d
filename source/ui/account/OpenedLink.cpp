/*
 * Gives a hyperlink the pointing hand and its own click handling.
 */
#include "ui/account/OpenedLink.h"

#include "ui/store/StoreFormat.h"

OpenedLink::OpenedLink(const juce::String& caption, const juce::URL& address) : juce::HyperlinkButton(caption, address)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

// Does not call the base version, which would launch the address itself.
void OpenedLink::clicked()
{
    const auto address = getURL();
    if (StoreFormat::isWebAddress(address.toString(true)))
        sharedData->openUrl(address);
}
