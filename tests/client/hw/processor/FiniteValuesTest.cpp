#include "HwProcessor.h"
#include "HwStateTree.h"
#include "TestSignals.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tallowfen::hw
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocksBefore = 2, blocksDisturbed = 3, blocksAfter = 4;
    constexpr float startValue = 0.3f, endValue = 0.7f; // normalised

    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Texts a host's value-entry field may hand over that name no finite number, and values an
    // automation point may hold.
    const char* const badTexts[] = { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e39" };
    const float badValues[] = { nan, -nan, inf, -inf };

    const char* const notANumber = "no number here";

    std::vector<juce::String> continuousIds (const UnitSpec& unit)
    {
        std::vector<juce::String> ids;
        for (const auto& spec : unit.params)
            if (spec.kind == ParamSpec::continuous)
                ids.push_back (spec.id);
        return ids;
    }

    using Disturb = std::function<void (juce::RangedAudioParameter&)>;

    struct Run
    {
        std::vector<float> out; // left then right, block after block
        bool disturbedFinite = true; // every sample of the disturbed blocks and after was finite
        float storedAfterDisturb = 0.0f; // the parameter's own value right after the disturbance
        juce::String chunkValue; // the parameter's value in a chunk saved while disturbed
    };

    // One session: the parameter at startValue, the disturbance, then endValue. The input is
    // loud enough that every setting shapes the output.
    Run play (const juce::String& id, const Disturb& disturb)
    {
        Processor p (kestrine::makeUnit());
        p.prepareToPlay (sampleRate, blockSize);
        auto* param = p.parameter (id);

        const int blocks = blocksBefore + blocksDisturbed + blocksAfter;
        const auto l = test::noise (blocks * blockSize, 5, 0.9f), r = test::noise (blocks * blockSize, 6, 0.7f);

        Run run;
        param->setValueNotifyingHost (startValue);

        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocksBefore)
            {
                disturb (*param);
                run.storedAfterDisturb = param->getValue();

                juce::MemoryBlock chunk;
                p.getStateInformation (chunk);
                if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
                    if (auto* e = xml->getChildByAttribute (StateTree::idProperty.toString(), id))
                        run.chunkValue = e->getStringAttribute (StateTree::valueProperty);
            }

            if (b == blocksBefore + blocksDisturbed)
                param->setValueNotifyingHost (endValue);

            juce::AudioBuffer<float> block (2, blockSize);
            block.copyFrom (0, 0, l.data() + b * blockSize, blockSize);
            block.copyFrom (1, 0, r.data() + b * blockSize, blockSize);
            juce::MidiBuffer midi;
            p.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = block.getSample (ch, i);
                    run.out.push_back (s);
                    if (b >= blocksBefore && ! std::isfinite (s))
                        run.disturbedFinite = false;
                }
            }
        }

        return run;
    }

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
    }
} // namespace

TEST (FiniteValues, TheUnitsContinuousParameters)
{
    const auto ids = continuousIds (kestrine::makeUnit());
    EXPECT_EQ (juce::StringArray (ids.data(), (int) ids.size()),
               juce::StringArray ({ "threshold", "makeup", "mix", "scHpf", "boost", "mid", "high", "transMix", "transTilt" }));
}

// A text that names no finite number reads as one that names no number at all, so a host that
// sends the result back sets what any other unreadable text sets.
TEST (FiniteValues, ATextWithoutAFiniteNumberReadsAsOneWithoutANumber)
{
    const auto unit = kestrine::makeUnit();
    Processor p (kestrine::makeUnit());

    for (const auto& id : continuousIds (unit))
    {
        auto* param = p.parameter (id);
        const float unreadable = param->getValueForText (notANumber);
        ASSERT_TRUE (std::isfinite (unreadable)) << id;

        for (const auto* text : badTexts)
            EXPECT_EQ (param->getValueForText (text), unreadable) << id << " " << text;

        // Finite numbers read as before.
        EXPECT_EQ (param->getValueForText ("1e38"), param->convertTo0to1 (1.0e38f)) << id;
        EXPECT_EQ (param->getValueForText ("0.5"), param->convertTo0to1 (0.5f)) << id;
    }
}

// Through a host's text field and as a value, with and without notifying: the output stays
// finite and, while disturbed, is what the last good value (or, for a text, what unreadable
// text) gives; once set back, it is what that value gives, sample for sample.
TEST (FiniteValues, ANonFiniteValueNeitherSilencesNorLingers)
{
    const auto unit = kestrine::makeUnit();

    // A bad text reads as unreadable text; a NaN keeps the last good value; an infinity is
    // brought into the range as the framework brings every value beyond it.
    struct Case
    {
        juce::String name;
        Disturb disturb;
        Disturb reference; // what it must sound like
        bool keepsStoredValue; // the parameter itself still holds startValue afterwards
        bool savesFinite; // a chunk saved while disturbed holds a number for the parameter
    };

    const auto setTo = [] (float v) -> Disturb
    { return [v] (juce::RangedAudioParameter& p)
      { p.setValueNotifyingHost (v); }; };
    const Disturb nothing = [] (juce::RangedAudioParameter&) {};

    std::vector<Case> cases;
    for (const auto* t : badTexts)
        cases.push_back ({ juce::String ("text ") + t, [t] (juce::RangedAudioParameter& p)
                           { p.setValueNotifyingHost (p.getValueForText (t)); },
                           [] (juce::RangedAudioParameter& p)
                           { p.setValueNotifyingHost (p.getValueForText (notANumber)); },
                           false,
                           true });

    for (const float v : badValues)
    {
        const auto reference = std::isnan (v) ? nothing : setTo (v > 0.0f ? 1.0f : 0.0f);
        cases.push_back ({ "setValueNotifyingHost " + juce::String (v), setTo (v), reference, std::isnan (v), true });
        // Nobody hears of a silent change: only the block loop keeps the value from the port.
        cases.push_back ({ "setValue " + juce::String (v), [v] (juce::RangedAudioParameter& p)
                           { static_cast<juce::AudioProcessorParameter&> (p).setValue (v); },
                           reference,
                           false,
                           false });
    }

    for (const auto& id : continuousIds (unit))
    {
        for (const auto& c : cases)
        {
            const auto reference = play (id, c.reference);
            ASSERT_TRUE (reference.disturbedFinite) << id << " " << c.name;

            const auto run = play (id, c.disturb);
            EXPECT_TRUE (run.disturbedFinite) << id << " " << c.name;
            EXPECT_TRUE (sameBits (run.out, reference.out)) << id << " " << c.name;

            if (c.keepsStoredValue)
                EXPECT_EQ (run.storedAfterDisturb, startValue) << id << " " << c.name;
            if (c.savesFinite)
                EXPECT_TRUE (StateTree::parseNumber (run.chunkValue).has_value()) << id << " " << c.name << ": " << run.chunkValue;
        }
    }
}

} // namespace tallowfen::hw
