#pragma once

#include "HwDisplay.h"

#include <functional>

namespace tallowfen::hw
{

/** Display kind 9: large read-outs of the face's chosen parameters (the first bigger and
    glowing) over the unit's mode line. Values are read at paint time. Message thread only. */
class ParamReadoutsDisplay final : public Display
{
public:
    /** A value split for drawing: the number large, its unit small (empty when none). */
    struct Reading
    {
        juce::String value, unit;
    };

    /** The face outlives the display. */
    ParamReadoutsDisplay (const LookAndFeel& lookAndFeel, const FaceSpec& face);

    /** Repaints: the values follow the parameters. Allocates nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    float preferredWidth() const override { return 150.0f; }
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** The rows the read-outs take in the display's bounds, in face order, one per resolving
        id; later rows shrink to 0 px when the display is short. Message thread. */
    std::vector<juce::Rectangle<float>> rows() const;

    /** The bottom row the mode line is drawn in. */
    juce::Rectangle<float> modeLineRow() const;

    /** The parameter's value text, its label cut off into `unit` when the text ends with a
        space and that label. */
    static Reading split (const juce::RangedAudioParameter& parameter);

    std::function<juce::String()> modeLine; // current mode-line text; empty: no mode line

private:
    template <typename Visit>
    void forEachRow (Visit&& visit) const;

    const FaceSpec& spec;
};

} // namespace tallowfen::hw
