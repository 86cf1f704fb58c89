#pragma once

#include "HwDisplay.h"
#include "HwLogPlot.h"
#include "HwSpectrum.h"

#include <vector>

namespace tallowfen::hw
{

/** Display kind 7: the unit's whole measured response (curve 0), one dashed curve per response
    part of the face (curve c for part c - 1), the live output spectrum and tags that point at
    the parts' characteristic frequencies. Message thread only. */
class ProcessCurveDisplay final : public Display
{
public:
    /** A labelled mark at a frequency of one curve. */
    struct Tag
    {
        juce::String label;
        float hz = 0.0f; // where the tag points, Hz
        float db = 0.0f; // the level found there, dB
        int curve = 0; // index of the curve it points at
    };

    /** The face outlives the display. */
    ProcessCurveDisplay (const LookAndFeel& lookAndFeel, const FaceSpec& face);

    /** Feeds the spectrum trace and repaints; allocates nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    /** Replaces curve `index` when it exists, else ignores it; repaints either way. */
    void setCurve (size_t index, ResponseCurve curve);

    bool hasCurves() const; // any curve has points
    size_t numCurves() const noexcept { return curves.size(); } // response parts + 1

    /** Curve `index` at hz in dB, linear in log frequency; 0 for an empty or missing curve. */
    float responseAt (size_t index, float hz) const noexcept;

    /** The tags of every part with tag specs, once curve 0 and the part's curve have points. */
    std::vector<Tag> tags() const;

    /** The plot's half-height R in dB: the face's range, or 18 when that is not above 0. */
    float range() const noexcept { return rangeDb; }

    bool wantsSamples() const override { return true; }
    /** The traces the strip offers switches for. Any thread. */
    static std::vector<TraceKey> traceKeys();
    juce::String caption() const override; // "±18 dB"
    void paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** The plot of a glass area, local px. */
    static juce::Rectangle<float> plotOf (juce::Rectangle<float> glass) noexcept;

    /** y of a level on the plot, clamped to +-1.08 R. */
    float yFor (juce::Rectangle<float> plot, float db) const noexcept;

    /** Where tag pills go: each label's box, stacked 18 px down while it overlaps one placed
        before. Message thread. */
    std::vector<juce::Rectangle<float>> pillBoxes (const std::vector<Tag>& tags, juce::Rectangle<float> plot) const;

private:
    template <typename LevelAt>
    void buildResponsePath (juce::Rectangle<float> plot, LevelAt&& levelAt);

    const FaceSpec& spec;
    float rangeDb; // R
    SpectrumTrace trace;
    std::vector<ResponseCurve> curves; // curve 0: whole response; c: part c - 1
    juce::Path path, fill; // reused while painting
};

} // namespace tallowfen::hw
