// The store table and a library row under the real pointer of the X server: drags and hovering.
#include "StoreFixture.h"

#include "support/XScreenDriver.h"
#include "ui/store/CustomTreeComponent.h"
#include "ui/store/ValueTreeTable.h"

class StoreOnScreen : public StoreTest
{
protected:
    void SetUp() override
    {
        // Without a usable X server the test is reported as skipped with the driver's reason, and
        // a skip raised in SetUp also keeps the test body from running.
        if (! screen.isAvailable())
            GTEST_SKIP() << screen.getProblem();
    }

    void onDesktop(juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds(bounds);
        c.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c.setVisible(true);
        pump(100);
    }

    void pointAt(juce::Component& c, juce::Point<int> local)
    {
        // The driver is given screen coordinates, so the component must already be on the desktop
        // when its point is converted.
        screen.movePointer(c.localPointToGlobal(local));
        screen.sync();
        pump(50);
    }

    void dragIn(juce::Component& c, juce::Point<int> from, juce::Point<int> to)
    {
        pointAt(c, from);
        screen.pressButton();
        screen.sync();
        pump(50);
        // Multiplying before dividing makes the last integer step land exactly on the target: from
        // (60, 30) to (200, 90) the pointer visits (95, 45), (130, 60), (165, 75) and (200, 90).
        for (int step = 1; step <= 4; ++step)
            pointAt(c, from + (to - from) * step / 4);
        screen.releaseButton();
        screen.sync();
        pump(100);
    }

    XScreenDriver screen;
};

TEST_F(StoreOnScreen, ARealDragOfALocalFileRowGoesOutAndOneFromTheHeaderDoesNot)
{
    const auto file = folders.getRoot().getChildFile("kick.wav");
    file.create();
    juce::ValueTree items("items");
    items.appendChild(item({ { "title", "Kick" }, { "path", file.getFullPathName() } }), nullptr);
    ValueTreeTable table(items);
    onDesktop(table, { 120, 120, 400, 200 });

    // Both drags start at x 60; y 10 lies in the header and y 30 on the table's single row.
    dragIn(table, { 60, 10 }, { 200, 10 });
    EXPECT_TRUE(drags.isEmpty()) << "a drag beginning in the header";

    dragIn(table, { 60, 30 }, { 200, 90 });
    EXPECT_EQ(drags, juce::StringArray(file.getFullPathName()));
    pointAt(table, { 390, 190 });
}

TEST_F(StoreOnScreen, HoveringAClipRowWhoseFileIsHereOffersToBuyUnlessOwned)
{
    const auto link = service.endpoint("media/hover_clip.wav");
    // A file at the place where this link would be downloaded makes the clip count as local, with
    // no download needed.
    getLocalFileForDownload(link).create();
    auto node = item({ { "title", "Hover" }, { "preview_link", link.toString(false) } }, "sample");
    CustomTreeComponent row(node);
    onDesktop(row, { 140, 140, 300, 24 });

    pointAt(row, { 100, 12 });
    row.updateLook();
    EXPECT_TRUE(row.getBuyButton().isVisible());
    EXPECT_TRUE(row.getDeleteButton().isVisible());

    node.setProperty("owned", true, nullptr);
    row.updateLook();
    EXPECT_FALSE(row.getBuyButton().isVisible());

    // The row is 24 pixels high, so y 200 is well outside it and the hover ends.
    pointAt(row, { 100, 200 });
    row.updateLook();
    EXPECT_FALSE(row.getDeleteButton().isVisible());
}
