#pragma once

#include "Biquad.h"
#include "HwUnitDefinition.h"
#include "StateTestUnit.h"

#include <array>
#include <cmath>
#include <memory>

namespace tallowfen::hw::test
{

/** A tone unit for the display tests: a low shelf, a peak EQ and a high shelf on the engine's
    Biquad, then a soft saturator. Parameters in order: peakHz, peakGain, peakQ, lowShelf,
    highShelf, drive. The low shelf is the high shelf turned over: a gain G times a high shelf
    of -G at the same corner. */
class ToneTestPort : public tallowfen::test::QuietPort
{
public:
    static constexpr double lowCornerHz = 150.0, highCornerHz = 6000.0;

    void prepare (double sampleRate, int) override
    {
        rate = sampleRate;
        design();
    }

    void reconfigure (double sampleRate, int maxBlock) override { prepare (sampleRate, maxBlock); }

    void apply (const float* normalised) override
    {
        std::copy (normalised, normalised + values.size(), values.begin());
        design();
    }

    void process (float* left, float* right, int n) override
    {
        float* channels[] = { left, right };

        for (size_t c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                auto x = lowGain * sections[c][0].process (channels[c][i]);
                x = sections[c][2].process (sections[c][1].process (x));
                channels[c][i] = (float) (std::tanh (drive * x) / drive);
            }
    }

    void stop() override
    {
        for (auto& channel : sections)
            for (auto& s : channel)
                s.clear();
    }

private:
    void design()
    {
        const auto low = 12.0 * values[3];
        lowGain = std::pow (10.0, low / 20.0);
        drive = 1.0 + 4.0 * values[5];

        for (auto& channel : sections)
        {
            channel[0].design (quenfold::Biquad::highShelf, lowCornerHz / rate, 0.707, -low);
            channel[1].design (quenfold::Biquad::peak, (20.0 + 19980.0 * values[0]) / rate, 0.3 + 3.7 * values[2], -18.0 + 36.0 * values[1]);
            channel[2].design (quenfold::Biquad::highShelf, highCornerHz / rate, 0.707, 12.0 * values[4]);
        }
    }

    double rate = 48000.0, lowGain = 1.0, drive = 1.0;
    std::array<float, 6> values { 0.5f, 0.5f, 0.1f, 0.0f, 0.0f, 0.0f };
    std::array<std::array<quenfold::Biquad, 3>, 2> sections;
};

/** The tone unit's definition: parameters, port and a face whose strip can hold every display
    kind, with EQ bands, the two shelves as response parts and read-out parameters. */
inline UnitSpec makeToneTestUnit()
{
    UnitSpec u;
    u.product = { "ToneTest", "TT-1", "Tone Test", "Test unit", ".tttpreset", "", "1.0.0" };

    const auto param = [&] (const char* id, const char* name, float min, float max, float def, const char* unit)
    {
        ParamSpec p;
        p.id = id;
        p.name = name;
        p.min = min;
        p.max = max;
        p.defaultValue = def;
        p.unit = unit;
        u.params.push_back (p);
    };

    param ("peakHz", "Peak Freq", 20.0f, 20000.0f, 632.0f, "Hz");
    param ("peakGain", "Peak Gain", -18.0f, 18.0f, 0.0f, "dB");
    param ("peakQ", "Peak Q", 0.3f, 4.0f, 0.67f, "");
    param ("lowShelf", "Low Shelf", 0.0f, 12.0f, 0.0f, "dB");
    param ("highShelf", "High Shelf", 0.0f, 12.0f, 0.0f, "dB");
    param ("drive", "Drive", 0.0f, 1.0f, 0.0f, "");
    u.portFactory = [] { return std::make_unique<ToneTestPort>(); };

    auto& face = u.face;
    FaceSpec::EqBand low, peak, high;
    low.name = "Low shelf", low.tag = "L", low.colour = 0xff6fc3df, low.gainParam = "lowShelf", low.fixedHz = 150.0f;
    peak.name = "Peak", peak.tag = "P", peak.colour = 0xffe9b44c, peak.freqParam = "peakHz", peak.gainParam = "peakGain", peak.qParam = "peakQ";
    high.name = "High shelf", high.tag = "H", high.colour = 0xffd46a8c, high.gainParam = "highShelf", high.fixedHz = 6000.0f;
    face.eqBands = { low, peak, high };
    face.responseParts = { { "Low", { "lowShelf" }, { { "LOW", 20.0f, 600.0f, true } } },
                           { "High", { "highShelf" }, { { "AIR", 2000.0f, 20000.0f, true } } } };
    face.readoutParams = { "peakGain", "peakHz", "drive" };
    face.modeLine = "PEAK {peakHz} / Q {peakQ}";
    return u;
}

} // namespace tallowfen::hw::test
