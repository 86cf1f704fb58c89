#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

// JUCE's message manager and singletons live for the whole run and go before any static object
// does: a JUCE initialiser held in a static would be destroyed after JUCE's own statics, and its
// shutdown would then walk a list that no longer exists.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
