/*
 * Exercises two drop-down boxes without opening a menu on screen. The icon box is driven through
 * its static menu callback, its menu and options are inspected as objects, and its painting is
 * judged from pixels in an off-screen image. The list box is checked for how it names its entry in
 * a scene tree and reads it back. Most cases hold a shared data object for their whole length,
 * before any box is made.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/QV_ComboBox.h"
#include "ui/toolkit/QV_IconComboBox.h"

namespace
{
// Opaque white, so the pixels it covers pass the alpha test in anyInk.
juce::DrawablePath squareIcon()
{
    juce::DrawablePath icon;
    juce::Path p;
    p.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
    icon.setPath(p);
    icon.setFill(juce::Colours::white);
    return icon;
}

// Paints the component into a transparent image and returns the strip from x to x + w at full
// height. The clipped image shares pixels with the whole one, hence the copy.
juce::Image paintOf(juce::Component& c, int x, int w)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paint(g);
    return image.getClippedImage({ x, 0, w, c.getHeight() }).createCopy();
}

// Skips two rows at the top and bottom, so lines drawn along those edges do not count. Pixels at
// or below half opacity are ignored as well.
bool anyInk(const juce::Image& image)
{
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 128)
                return true;
    return false;
}
} // namespace

TEST(QV_IconComboBox, ItemsTakeTheirPositionAsIdAndOnlyANewChoiceCounts)
{
    juce::SharedResourcePointer<MySharedData> shared;
    QV_IconComboBox box("shapes");
    auto icon = squareIcon();
    box.addIconItem(icon, -1, "Square");
    box.addIconItem(icon, -1, "Other");
    box.addTextItem(42, "Text");
    // An id of -1 asks for the position counted from one, while an explicit id such as 42 is kept.
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemId(1), 2);
    EXPECT_EQ(box.getItemId(2), 42);

    int changes = 0, messages = 0;
    box.onChange = [&] { ++changes; };
    struct Counter : juce::ChangeListener
    {
        explicit Counter(int& n) : count(n) {}
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter(messages);
    box.addChangeListener(&counter);

    // A menu result of 0 means it was dismissed without a choice.
    QV_IconComboBox::myMenuCallback(0, &box);
    QV_IconComboBox::myMenuCallback(1, &box); // already selected
    // Change messages are delivered asynchronously, so the loop must run before a count of zero
    // proves anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(messages, 0);

    // The result is a position counted from one, not the item's id: 3 selects index 2, whose id is
    // 42.
    QV_IconComboBox::myMenuCallback(3, &box);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(box.selectedIndex, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(messages, 1);
    // The counter is destroyed before the box, which keeps a plain pointer to it.
    box.removeChangeListener(&counter);

    juce::DrawablePath other;
    box.changeIcon(7, other); // outside the list
    EXPECT_EQ(box.getNumItems(), 3);
}

TEST(QV_IconComboBox, ShowsTheNameBesideTheIconOnlyWhenThereIsRoom)
{
    juce::SharedResourcePointer<MySharedData> shared;
    QV_IconComboBox box("shapes");
    auto icon = squareIcon();
    box.addIconItem(icon, -1, "Square");

    // Right of the icon's square is the name's place.
    box.setSize(30, 20);
    EXPECT_TRUE(anyInk(paintOf(box, 17, 2))); // the icon alone, stretched over the box
    // At 20 high the icon's square ends at x = 20. The same strip, x 17 to 18, is inked at width
    // 30 and empty at 36, where the icon keeps its square and the name begins beyond it.
    box.setSize(36, 20);
    EXPECT_FALSE(anyInk(paintOf(box, 17, 2))); // between the icon's square and the name
    EXPECT_TRUE(anyInk(paintOf(box, 20, 14))); // the name
}

TEST(QV_IconComboBox, TheMenuHasOneColumnOfItemsSizedByTheBox)
{
    juce::SharedResourcePointer<MySharedData> shared;
    QV_IconComboBox box("shapes");
    auto icon = squareIcon();
    box.addIconItem(icon, -1, "A");
    box.addIconItem(icon, -1, "B");
    box.selectedIndex = 1;

    // Item height follows the box's height, held between 20 and 30: 15 gives 20, 25 stays, 50
    // gives 30.
    for (auto [height, itemHeight] : { std::pair { 15, 20 }, { 25, 25 }, { 50, 30 } })
    {
        box.setSize(80, height);
        const auto options = box.menuOptions();
        EXPECT_EQ(options.getStandardItemHeight(), itemHeight);
        EXPECT_EQ(options.getMinimumWidth(), 80);
        EXPECT_EQ(options.getMaximumNumColumns(), 1);
    }

    int n = 0;
    const auto menu = box.buildMenu();
    // Item ids count from one in menu order, which is the numbering the menu callback expects.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next(); ++n)
        EXPECT_EQ(it.getItem().itemID, n + 1);
    EXPECT_EQ(n, 2);
}

TEST(QV_ComboBox, KeepsItsSelectionUnderAKeyMadeOfBothNames)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::Component panel;
    panel.setName("Panel #2");
    QV_ComboBox box("Mode", nullptr);
    EXPECT_EQ(box.getName(), "QV combobox");
    box.setName("my box!");
    box.addItemList({ "a", "b", "c" }, 1);
    EXPECT_EQ(box.getSceneKey().toString(), "mybox");
    panel.addChildComponent(box);
    // Characters other than letters and digits are dropped from both names: "my box!" gives
    // "mybox" and "Panel #2" gives "Panel2". The key changes once the box has a parent, so saving
    // and loading must happen under the same one.
    EXPECT_EQ(box.getSceneKey().toString(), "myboxPanel2");

    juce::ValueTree scene("scene");
    box.setSelectedItemIndex(2, juce::dontSendNotification);
    box.saveToScene(scene);
    EXPECT_EQ((int) scene.getChildWithName("myboxPanel2").getProperty(QV_ComboBox::selectedIndexId), 2);

    box.setSelectedItemIndex(0, juce::dontSendNotification);
    box.loadFromScene(scene);
    EXPECT_EQ(box.getSelectedItemIndex(), 2);

    juce::ValueTree empty("scene");
    box.loadFromScene(empty);
    // A scene without an entry for the key resets the box to its first item rather than leaving
    // index 2 selected.
    EXPECT_EQ(box.getSelectedItemIndex(), 0);
    panel.removeChildComponent(&box);
}
