#pragma once

#include "HwMeterFrame.h"
#include "HwUiFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace tallowfen::hw::test
{

/** A frame of n samples with the given mean squares, peaks and gain reduction. */
inline MeterFrame frame (float inMeanSquare, float outMeanSquare, float grDb = 0.0f, bool bypassed = false, int n = 512)
{
    MeterFrame f;
    f.inMeanSquare = inMeanSquare;
    f.outMeanSquare = outMeanSquare;
    f.inPeak = std::sqrt (inMeanSquare);
    f.outPeak = std::sqrt (outMeanSquare);
    f.grDb = grDb;
    f.numSamples = n;
    f.bypassed = bypassed;
    return f;
}

/** One tick's feed over frames (which must outlive it), dt seconds after the last. */
inline UiFeed feedOf (const std::vector<MeterFrame>& frames, float dt = 1.0f / 30.0f)
{
    UiFeed f;
    f.frames = frames.data();
    f.frameCount = (int) frames.size();
    f.dt = dt;
    return f;
}

/** The mean square of a sine-free level: a constant signal at db dBFS. */
inline float meanSquareAt (float db) { return std::pow (10.0f, db / 10.0f); }

/** Counts the repaints a component asks for: it is a cache the component invalidates. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setVisible (true);
        component.setCachedComponentImage (this); // owned by the component from here on
        count = 0; // installing it repaints
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0; // repaints asked for since construction

private:
    juce::Component& component;
};

} // namespace tallowfen::hw::test
