/*
 * Expands mode-line templates against a unit's parameters with expandModeLine. A bare field reads
 * the parameter's own text, a field with labels picks one label by normalised position, and an
 * unknown id expands to nothing. An unclosed brace stays literal.
 */
#include "HwModeLine.h"
#include "Unit.h"

#include <gtest/gtest.h>

using namespace tallowfen::hw;

namespace
{

// Fields against the unit's own parameters; labels are picked by normalised position.
TEST (ModeLine, RendersFieldsAgainstTheParameters)
{
    Processor proc (kestrine::makeUnit());
    proc.parameter ("ratio")->setValueNotifyingHost (0.6f); // index 3 of 0-5
    proc.parameter ("attack")->setValueNotifyingHost (0.0f);
    proc.parameter ("release")->setValueNotifyingHost (1.0f); // Auto
    proc.parameter ("makeup")->setValueNotifyingHost (0.5f); // 7.5 dB: 2.5 of 5 steps, halves to even

    struct Row
    {
        juce::String lineTemplate, expected;
    };

    // Makeup at 0.5 across six labels lands on 2.5 of 5 steps, which rounds to the even index 2;
    // the id is trimmed but the label keeps its spaces.
    const Row rows[] = {
        { proc.unit.face.modeLine, juce::String::fromUTF8 ("RATIO 4 \xc2\xb7 ATK .1 \xc2\xb7 AUTO") },
        { "a {nosuch} b", "a  b" },
        { "{ratio}", proc.parameter ("ratio")->getCurrentValueAsText() },
        { "{ratio|ONLY}", "ONLY" },
        { "a {x", "a {x" },
        { "{ makeup |a|b| c |d|e|f} tail", " c  tail" },
        { "{attack|lo|hi}{release|lo|hi}", "lohi" },
        { "", "" },
    };

    EXPECT_EQ (proc.parameter ("ratio")->getCurrentValueAsText(), "4:1");

    for (const auto& row : rows)
        EXPECT_EQ (expandModeLine (proc, row.lineTemplate), row.expected) << row.lineTemplate;
}

} // namespace
