/*
 * Follows a ControlsView as the chain behind its reference changes. The view stacks one container
 * per control, each opened on its control by name, and keeps spare containers when a shorter chain
 * arrives.
 */
#include <gtest/gtest.h>

#include "ui/rack/ControlsView.h"
#include "ui/rack/RackTestChains.h"
#include "ui/toolkit/RefreshReadiness.h"

TEST(ControlsView, StacksOneContainerPerControlOfTheReferencedChain)
{
    const RefreshReadiness::ScopedForce ready;
    NamedPanelsChain three, two({ "A", "B" });
    EffectsReferencer::Ptr reference(new EffectsReferencer());
    ControlsView view(reference.get());
    view.setSize(300, 600);

    reference->setEffectsHost(&three);
    // The view reacts to the new chain through the message loop, so nothing is checked before it
    // has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    auto& containers = view.getContainers();
    ASSERT_EQ(containers.size(), 3);
    int y = 0;
    for (int i = 0; i < 3; ++i)
    {
        auto* c = containers[i];
        EXPECT_EQ(c->getName(), three.names[i]) << i;
        EXPECT_TRUE(c->isVisible());
        // The first container is open at 150 px and the others are folded to 20, with gaps of 5,
        // so y runs 0, 155, 180.
        EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(5, y, 290, i == 0 ? 150 : 20)) << i;
        y = c->getBottom() + 5;
    }

    // A chain with fewer controls reuses the first containers and hides the rest.
    reference->setEffectsHost(&two);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    ASSERT_EQ(containers.size(), 3);
    EXPECT_EQ(containers[1]->getName(), "B");
    EXPECT_EQ(containers[1]->getEffectsHost(), &two);
    EXPECT_FALSE(containers[2]->isVisible());
}
