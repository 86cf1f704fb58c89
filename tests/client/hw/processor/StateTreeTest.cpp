/*
 * Checks how hw::StateTree reads stored text. parseNumber's accept and reject set is checked
 * directly. The same XML, restored as a binary chunk through setStateInformation and loaded
 * through loadUserPresetState, must give the same parameter values. programIndex must pick the
 * program from the root's "program" attribute. Inputs are built in memory on the four-parameter
 * unit from makeStateTestUnit, where drive defaults to 5 in the range 0 to 10.
 */
#include "HwStateTree.h"
#include "StateTestUnit.h"

#include <gtest/gtest.h>

using namespace tallowfen;
using namespace tallowfen::test;

TEST (StateTree, StoredNumbersFollowOneStrictRule)
{
    // Surrounding spaces, a single leading sign and bare leading or trailing dots are accepted.
    // Hex, commas, doubled or trailing signs, nan, inf and values past the double range are
    // rejected.
    const std::pair<const char*, bool> values[] = {
        { "2.5e-3", true },
        { "-12", true },
        { "+3", true },
        { " 4.5 ", true },
        { "0", true },
        { ".5", true },
        { "5.", true },
        { "1E2", true },
        { "1e-400", true }, // below the smallest double: 0
        { "", false },
        { "   ", false },
        { "-", false },
        { ".", false },
        { "+", false },
        { "e", false },
        { "1e", false },
        { "0x10", false },
        { "1.2.3", false },
        { "+-1", false },
        { "--1", false },
        { "1-", false },
        { "1e999", false },
        { "nan", false },
        { "inf", false },
        { "1,5", false },
    };

    for (const auto& [value, ok] : values)
        EXPECT_EQ (hw::StateTree::parseNumber (value).has_value(), ok) << "\"" << value << "\"";

    EXPECT_DOUBLE_EQ (*hw::StateTree::parseNumber ("2.5e-3"), 0.0025);
    EXPECT_DOUBLE_EQ (*hw::StateTree::parseNumber (" +3 "), 3.0);
    // "1e-400" underflows below the smallest double, so it parses as exactly 0 instead of being
    // rejected.
    EXPECT_EQ (*hw::StateTree::parseNumber ("1e-400"), 0.0);
}

TEST (StateTree, AChunkAndAPresetFileReadTheirSettingsAlike)
{
    // The same PARAM elements, restored as a chunk and loaded as a preset file's settings,
    // give the same value: the first PARAM of an id decides, and a value that is no number
    // leaves the default (drive: 5, range 0 to 10).
    struct Case
    {
        const char* name;
        std::vector<const char*> driveValues; // PARAMs for "drive", in document order
        float expected;
    };
    // Out-of-range text is clamped to the range: 12 gives 10. The overflowing 1e400 is rejected,
    // so drive keeps its default. In the last repeated case the failed first entry still decides,
    // so the later 9 is never used.
    const Case cases[] = {
        { "plain", { "7.5" }, 7.5f },
        { "exponent", { "2.5e0" }, 2.5f },
        { "underflow", { "1e-400" }, 0.0f },
        { "not a number", { "abc" }, 5.0f },
        { "overflow", { "1e400" }, 5.0f },
        { "repeated", { "2", "9" }, 2.0f },
        { "repeated, the first no number", { "x", "9" }, 5.0f },
        { "out of range", { "12" }, 10.0f },
        { "missing", {}, 5.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::XmlElement root ("StateTest");
        root.setAttribute ("program", 0);
        for (auto* v : c.driveValues)
        {
            auto* param = root.createNewChildElement ("PARAM");
            param->setAttribute ("id", "drive");
            param->setAttribute ("value", v);
        }
        // Every case also has a valid tone entry, so each restore is checked to read a second
        // parameter whatever drive's entries look like.
        auto* tone = root.createNewChildElement ("PARAM");
        tone->setAttribute ("id", "tone");
        tone->setAttribute ("value", "0.5");

        hw::Processor fromChunk { makeStateTestUnit() };
        // Moving drive to 1 first means an expected 5 can only come from the restore putting back
        // the default, not from untouched state.
        drag (fromChunk, "drive", 1.0f);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (root, chunk);
        fromChunk.setStateInformation (chunk.getData(), (int) chunk.getSize());

        hw::Processor fromPreset { makeStateTestUnit() };
        drag (fromPreset, "drive", 1.0f);
        ASSERT_TRUE (fromPreset.loadUserPresetState (root, "x"));

        EXPECT_FLOAT_EQ (valueOf (fromChunk, "drive"), c.expected);
        EXPECT_FLOAT_EQ (valueOf (fromPreset, "drive"), c.expected);
        EXPECT_FLOAT_EQ (valueOf (fromChunk, "tone"), 0.5f);
        EXPECT_FLOAT_EQ (valueOf (fromPreset, "tone"), 0.5f);
    }
}

TEST (StateTree, TheProgramIsAWholeNumberAmongThePrograms)
{
    // With 3 programs only whole numbers 0 to 2 count. "1e0" parses to 1.0 and is accepted.
    // Out-of-range, fractional, non-numeric or absent values all give 0.
    const std::pair<const char*, int> cases[] = {
        { "1", 1 }, { "2", 2 }, { "3", 0 }, { "-1", 0 }, { "1.5", 0 }, { "1e0", 1 }, { "one", 0 }, { "", 0 },
    };

    for (const auto& [text, expected] : cases)
    {
        juce::XmlElement root ("StateTest");
        // An empty case leaves the attribute off entirely instead of storing empty text.
        if (juce::String (text).isNotEmpty())
            root.setAttribute ("program", text);
        EXPECT_EQ (hw::StateTree::programIndex (root, 3), expected) << "\"" << text << "\"";
    }
}
