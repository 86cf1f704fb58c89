#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's message manager and singletons must exist for processors, timers and images.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
