#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests run on the message thread, so they can pump it to deliver posts, change messages and timers.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
