/*
 * Holds the X driver to account with a real window: a solid JUCE component goes on the desktop,
 * its pixels are read back from the X server, and pointer and key events sent through the server
 * must arrive as the component's own callbacks. The fixture skips without a usable driver or a
 * display at scale 1, and starts a test only once the window's colour shows on the screen.
 * Painting and input arrive asynchronously, so driver calls alternate with pumping the message
 * loop.
 */
#include <gtest/gtest.h>

#include "support/PeerMouse.h"
#include "support/XScreenDriver.h"

#include <functional>

namespace
{
// An opaque window of one colour that records what reaches it.
struct SolidWindow : juce::Component
{
    explicit SolidWindow(juce::Colour c) : colour(c)
    {
        setOpaque(true);
        setWantsKeyboardFocus(true);
    }
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
    void mouseDown(const juce::MouseEvent& e) override
    {
        ++downs;
        downAt = e.getPosition();
    }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    bool keyPressed(const juce::KeyPress& key) override
    {
        keys.add(key);
        return true;
    }

    juce::Colour colour;
    int downs = 0, ups = 0;
    juce::Point<int> downAt;
    juce::Array<juce::KeyPress> keys;
};

// Tests the condition before each 20 ms pump and once more after the last, so an immediate success
// costs no wait and one reached in the final pump still counts.
bool pumpUntil(const std::function<bool()>& done, int maxMs = 5000)
{
    for (int waited = 0; waited < maxMs; waited += 20)
    {
        if (done())
            return true;
        PeerMouse::pump(20);
    }
    return done();
}

class XScreenDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! driver.isAvailable())
            GTEST_SKIP() << driver.getProblem();
        // The driver works in server pixels: at scale 2 the window's corner would stand at (460,
        // 340) while the driver looked for it at (230, 170).
        if (! PeerMouse::hasDisplay() || juce::Desktop::getInstance().getGlobalScaleFactor() != 1.0f
            || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale != 1.0)
            GTEST_SKIP() << "needs a display at scale 1";

        window.setBounds(area);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        window.toFront(true);
        ASSERT_TRUE(pumpUntil([this] { return driver.pixelAt(area.getCentre()) == colour; }))
            << "the window never showed on the X server";
    }

    // Declared before window, whose initialiser reads it.
    const juce::Colour colour { 0xff2a7fd4 };
    const juce::Rectangle<int> area { 230, 170, 300, 200 };
    XScreenDriver driver;
    SolidWindow window { colour };
};
} // namespace

TEST_F(XScreenDriverTest, ReadsBackTheScreenPixelsOfAWindow)
{
    // The area grows to (220, 160, 320, 220), so the window's first pixel is at (10, 10) in the
    // image and its last, (529, 369) on the screen, at (309, 209).
    const auto around = area.expanded(10);
    const auto image = driver.grab(around);
    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(image.getBounds(), around.withZeroOrigin());

    // Every corner of the window, and no pixel of the border around it, is the window's colour.
    for (auto p : { area.getTopLeft(), area.getTopRight() - juce::Point<int>(1, 0),
                    area.getBottomLeft() - juce::Point<int>(0, 1), area.getBottomRight() - juce::Point<int>(1, 1) })
        EXPECT_EQ(image.getPixelAt(p.x - around.getX(), p.y - around.getY()), colour) << p.toString();
    for (auto p : { juce::Point<int>(area.getX() - 5, area.getCentreY()),
                    juce::Point<int>(area.getCentreX(), area.getBottom() + 5) })
        EXPECT_NE(image.getPixelAt(p.x - around.getX(), p.y - around.getY()), colour) << p.toString();

    // Another window on the server is one more below the root.
    const auto windows = driver.countTopLevelWindows();
    {
        SolidWindow other(colour);
        other.setBounds(area.translated(0, 250));
        other.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        // The other window is never made visible: being on the desktop is enough for the server to
        // hold it, and the end of the scope destroys it.
        EXPECT_EQ(driver.countTopLevelWindows(), windows + 1);
    }
    EXPECT_EQ(driver.countTopLevelWindows(), windows);

    // Off the screen there is nothing to read; half off, the part on it.
    EXPECT_FALSE(driver.grab({ -50, -50, 20, 20 }).isValid());
    const auto screen = driver.getScreenBounds();
    EXPECT_EQ(driver.grab({ screen.getRight() - 10, 0, 40, 5 }).getWidth(), 10);
}

TEST_F(XScreenDriverTest, PointerAndKeyEventsReachTheWindowThroughTheServer)
{
    ASSERT_TRUE(driver.click(area.getPosition() + juce::Point<int>(40, 25)));
    ASSERT_TRUE(pumpUntil([this] { return window.ups == 1; }));
    EXPECT_EQ(window.downs, 1);
    EXPECT_EQ(window.downAt, juce::Point<int>(40, 25));

    window.grabKeyboardFocus();
    // Keys go to the window that has the focus, so the focus request gets time to take effect
    // before the key is sent.
    PeerMouse::pump(100);
    ASSERT_TRUE(driver.typeKey("a"));
    ASSERT_TRUE(pumpUntil([this] { return ! window.keys.isEmpty(); })) << "the key never arrived";
    EXPECT_EQ(window.keys.getFirst().getTextCharacter(), 'a');

    EXPECT_FALSE(driver.typeKey("NoSuchKeySymbol"));
}
