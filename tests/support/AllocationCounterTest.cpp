/*
 * Checks that the counter sees one allocation for a vector filled inside the scope, and both C
 * calls behind a JUCE HeapBlock.
 */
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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer owns malloc, so only operator new is counted";
#endif
    AllocationCounter::Scope scope;
    juce::HeapBlock<float> block(64);
    block.realloc(4096);
    // One allocation for the 64 floats, one realloc to 4096.
    EXPECT_EQ(scope.count(), 2u);
}
