#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <vector>

TEST(AllocationCounter, CountsOnlyInsideTheScope)
{
    std::vector<int> before(10);
    AllocationCounter::Scope scope;
    std::vector<int> inside(10);
    EXPECT_EQ(scope.count(), 1u);
    std::vector<int> after(10);
}

TEST(AllocationCounter, SeesJuceHeapBlocks)
{
    AllocationCounter::Scope scope;
    juce::HeapBlock<float> block(64);
    block.realloc(4096);
    EXPECT_EQ(scope.count(), 2u);
}
