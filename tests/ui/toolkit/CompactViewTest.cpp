#include "ui/toolkit/CompactView.h"

#include <gtest/gtest.h>

// The covering view stays, the others hide; leaving shows exactly those that were hidden, not the child the
// panel keeps hidden of its own accord.
TEST(CompactView, HidesTheCoveredChildrenAndShowsExactlyThoseAgain)
{
    juce::Component panel, covering, shown, keptHidden;
    for (auto* c : { &covering, &shown, &keptHidden })
        panel.addAndMakeVisible(c);
    keptHidden.setVisible(false);

    CompactView compact;
    compact.enter(panel, { &covering });
    EXPECT_TRUE(covering.isVisible());
    EXPECT_FALSE(shown.isVisible());

    // A child the panel shows while compact (a switch following its parameter) is hidden at the next layout.
    keptHidden.setVisible(true);
    compact.enter(panel, { &covering });
    EXPECT_FALSE(keptHidden.isVisible());

    compact.leave();
    EXPECT_TRUE(covering.isVisible());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(keptHidden.isVisible()) << "it was shown when the compact view last hid it";

    keptHidden.setVisible(false);
    compact.enter(panel, { &covering });
    compact.leave();
    EXPECT_FALSE(keptHidden.isVisible()) << "hidden before the compact view, hidden after it";
    EXPECT_TRUE(shown.isVisible());
}
