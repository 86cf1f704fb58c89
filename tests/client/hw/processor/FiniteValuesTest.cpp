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

    // A switch reads a text by its leading whole number, so these read as a finite "on": nothing
    // there for the unit to take back.
    const juce::StringArray onToASwitch { "1e999", "-1e999", "1e39" };

    std::vector<juce::String> continuousIds (const UnitSpec& unit)
    {
        std::vector<juce::String> ids;
        for (const auto& spec : unit.params)
            if (spec.kind == ParamSpec::continuous)
                ids.push_back (spec.id);
        return ids;
    }

    // The engine's switches reach it through the block loop; bypass is read on its own.
    enum class Kind
    {
        number,
        choice,
        engineSwitch,
        bypass
    };

    struct Target
    {
        juce::String id;
        Kind kind;
    };

    // Every parameter a host sees, bypass (which the layout adds after the unit's own) last.
    std::vector<Target> everyParameter (const UnitSpec& unit)
    {
        std::vector<Target> all;
        for (const auto& spec : unit.params)
        {
            const auto kind = spec.kind == ParamSpec::toggle ? Kind::engineSwitch : Kind::number;
            all.push_back ({ spec.id, spec.kind == ParamSpec::choice ? Kind::choice : kind });
        }
        all.push_back ({ bypassId, Kind::bypass });
        return all;
    }

    enum class Lands
    {
        atLastGoodValue,
        atRangeEnd, // the end the infinity points to
        atFirstChoice
    };

    // Where a value that is no finite number leaves a parameter, and so what the unit plays.
    Lands landing (Kind kind, float v, bool heard)
    {
        // The framework's choice rounds a NaN to its first index (its rounding adds 1.5 * 2^52
        // and reads the low word, zero in a NaN): a finite value, taken back only when heard.
        if (std::isnan (v))
            return kind == Kind::choice && ! heard ? Lands::atFirstChoice : Lands::atLastGoodValue;

        // Number and choice clamp an infinity into their range as any value beyond it. The
        // switch stores it as it comes: taken back when heard; unheard, the block loop passes
        // over it, while bypass is read as a host reads it, on from one half.
        if (kind == Kind::number || kind == Kind::choice || (! heard && kind == Kind::bypass))
            return Lands::atRangeEnd;
        return Lands::atLastGoodValue;
    }

    using Disturb = std::function<void (juce::RangedAudioParameter&)>;

    struct Run
    {
        std::vector<float> out; // left then right, block after block
        bool disturbedFinite = true; // every sample of the disturbed blocks and after was finite
        float storedBefore = 0.0f, storedAfterDisturb = 0.0f; // the parameter's own value around the disturbance
        juce::String chunkBefore, chunkValue; // the parameter's value in a chunk saved before it, and while disturbed
    };

    juce::String savedValue (juce::AudioProcessor& p, const juce::String& id)
    {
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
            if (auto* e = xml->getChildByAttribute (StateTree::idProperty.toString(), id))
                return e->getStringAttribute (StateTree::valueProperty);
        return {};
    }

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
                run.storedBefore = param->getValue();
                run.chunkBefore = savedValue (p, id);
                disturb (*param);
                run.storedAfterDisturb = param->getValue();
                run.chunkValue = savedValue (p, id);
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

// Through a host's text field and as a value, with and without notifying, on every parameter:
// the output stays finite and, while disturbed, is what the value's landing (or, for a text,
// unreadable text) gives; once set back, it is what that value gives, sample for sample.
TEST (FiniteValues, ANonFiniteValueNeitherSilencesNorLingers)
{
    const auto unit = kestrine::makeUnit();

    struct Case
    {
        juce::String name;
        Disturb disturb;
        Disturb reference; // what it must sound like
        bool keepsStoredValue; // the parameter itself still holds its value from before
        bool savesFinite; // a chunk saved while disturbed holds a number for the parameter
        bool keepsSavedValue; // ... and the very text a chunk held before
    };

    const auto setTo = [] (float v) -> Disturb
    { return [v] (juce::RangedAudioParameter& p)
      { p.setValueNotifyingHost (v); }; };
    const Disturb nothing = [] (juce::RangedAudioParameter&) {};

    const auto casesFor = [&] (Kind kind)
    {
        const bool isSwitch = kind == Kind::engineSwitch || kind == Kind::bypass;

        std::vector<Case> cases;
        for (const auto* t : badTexts)
            if (! (isSwitch && onToASwitch.contains (t)))
                cases.push_back ({ juce::String ("text ") + t, [t] (juce::RangedAudioParameter& p)
                                   { p.setValueNotifyingHost (p.getValueForText (t)); },
                                   [] (juce::RangedAudioParameter& p)
                                   { p.setValueNotifyingHost (p.getValueForText (notANumber)); },
                                   false,
                                   true,
                                   false });

        for (const float v : badValues)
        {
            for (const bool heard : { true, false })
            {
                const auto lands = landing (kind, v, heard);
                const bool kept = lands == Lands::atLastGoodValue;
                const auto reference = kept                            ? nothing
                                       : lands == Lands::atFirstChoice ? setTo (0.0f)
                                                                       : setTo (v > 0.0f ? 1.0f : 0.0f);

                // Nobody hears of a silent change: only the block loop keeps the value from the
                // port, and the chunk holds what the parameter tree last heard.
                const Disturb disturb = heard ? setTo (v) : [v] (juce::RangedAudioParameter& p)
                { static_cast<juce::AudioProcessorParameter&> (p).setValue (v); };

                cases.push_back ({ (heard ? "setValueNotifyingHost " : "setValue ") + juce::String (v),
                                   disturb,
                                   reference,
                                   heard && kept,
                                   heard,
                                   heard ? kept : std::isnan (v) });
            }
        }
        return cases;
    };

    const auto targets = everyParameter (unit);
    ASSERT_EQ (targets.size(), (size_t) Processor (kestrine::makeUnit()).getParameters().size());

    for (const auto& [id, kind] : targets)
    {
        for (const auto& c : casesFor (kind))
        {
            const auto reference = play (id, c.reference);
            ASSERT_TRUE (reference.disturbedFinite) << id << " " << c.name;

            const auto run = play (id, c.disturb);
            EXPECT_TRUE (run.disturbedFinite) << id << " " << c.name;
            EXPECT_TRUE (sameBits (run.out, reference.out)) << id << " " << c.name;

            if (c.keepsStoredValue)
                EXPECT_EQ (run.storedAfterDisturb, run.storedBefore) << id << " " << c.name;
            if (c.savesFinite)
                EXPECT_TRUE (StateTree::parseNumber (run.chunkValue).has_value()) << id << " " << c.name << ": " << run.chunkValue;
            if (c.keepsSavedValue)
                EXPECT_EQ (run.chunkValue, run.chunkBefore) << id << " " << c.name;
        }
    }
}

} // namespace tallowfen::hw
