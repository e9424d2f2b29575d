// The account screens with the service address unreachable: each says so within 10 s, and the transport's
// failure clears the shared online flag that the screens read.
#include "AccountFixture.h"

#include "support/MessagePump.h"
#include "support/PeerMouse.h"
#include "support/UnreachableService.h"
#include "ui/account/LoginLayout.h"
#include "ui/account/NewsList.h"
#include "ui/account/UpdatePanel.h"
#include "ui/browser/PartnerLoginManager.h"

namespace
{
constexpr int withinMs = 10000;

juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Whether anything but the fill colour was drawn in the area: a line of text.
bool drawsIn(const juce::Image& image, juce::Rectangle<int> area)
{
    const auto fill = image.getPixelAt(1, 1);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) != fill)
                return true;
    return false;
}

void sendCode(int port, const juce::String& state)
{
    juce::StreamingSocket socket;
    if (! socket.connect("127.0.0.1", port, 2000))
        return;
    const auto request = "GET /?code=abc&state=" + state + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String(port)
                         + "\r\n\r\n";
    socket.write(request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
    char buffer[512];
    socket.waitUntilReady(true, 2000);
    socket.read(buffer, sizeof(buffer), false);
}
} // namespace

class OfflineScreens : public AccountTest
{
protected:
    OfflineScreens() { shared->online = true; }
    UnreachableService unreachable;
};

TEST_F(OfflineScreens, SignInsSayWhyInOneLineAndTheGoogleListenerCloses)
{
    LoginLayout layout;
    layout.setSize(400, 220);

    // Google: the code comes back from the browser, but it cannot be traded.
    layout.getPartnerPanel().googleButton.triggerClick();
    pumpMessagesUntil([&] { return ! opened.isEmpty() || layout.getPartnerPanel().reasonLine.getText().isNotEmpty(); },
                      withinMs);
    ASSERT_EQ(opened.size(), 1) << "the browser was sent to the consent page; "
                                << layout.getPartnerPanel().reasonLine.getText();
    auto* listener = layout.getPartnerLogin();
    ASSERT_NE(listener, nullptr);
    sendCode(listener->getPort(), opened.getLast().getParameterValues()[4]);
    EXPECT_TRUE(pumpMessagesUntil([&] { return layout.getPartnerLogin() == nullptr; }, withinMs))
        << "the loopback listener stayed open";
    EXPECT_EQ(layout.getPartnerPanel().reasonLine.getText(), LoginLayout::unreachableReason);
    EXPECT_FALSE(shared->online.load());

    // A second press, with the service known to be away, says so at once and opens nothing.
    layout.getPartnerPanel().reasonLine.setText({}, juce::dontSendNotification);
    layout.getPartnerPanel().googleButton.triggerClick();
    EXPECT_TRUE(pumpMessagesUntil(
        [&] { return layout.getPartnerPanel().reasonLine.getText() == LoginLayout::unreachableReason; }, withinMs));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(layout.getPartnerLogin(), nullptr);

    // E-mail: the window stays live while the request fails, and the form says why.
    layout.getPartnerPanel().accountButton.triggerClick();
    auto& form = layout.getForm();
    form.submitButton.triggerClick();
    EXPECT_TRUE(pumpMessagesUntil([&] { return form.reasonLine.getText().isNotEmpty(); }, withinMs));
    EXPECT_EQ(form.reasonLine.getText(), LoginLayout::unreachableReason);
    EXPECT_TRUE(windows.getMessages().isEmpty());
}

TEST_F(OfflineScreens, NewsAndUpdatesShowTheirOfflineStates)
{
    UpdatePanel updates(shared->getUserData());
    NewsList news;
    news.setSize(500, 400);
    EXPECT_TRUE(
        pumpMessagesUntil([&] { return ! shared->online.load() && ! news.getClient().isThreadRunning(); }, withinMs));
    EXPECT_TRUE(drawsIn(paintOf(news), { 0, 0, 500, 60 })) << "the news page is blank";
    EXPECT_EQ(news.getNumItems(), 0);

    EXPECT_TRUE(updates.getWaitingText().contains("Offline")) << updates.getWaitingText();
    shared->online = true;
    EXPECT_TRUE(updates.getWaitingText().contains("Checking Online"));
}
