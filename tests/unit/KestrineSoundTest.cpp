// What the unit does to a signal, measured through its port and held against numbers that
// tests/unit/port_goldens.py computes from the compressor's formulas on its own.

#include "KestrinePort.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

using kestrine::KestrinePort;

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 512;
constexpr double pi = 3.141592653589793;

using K = KestrinePort;
using Values = std::array<float, KestrinePort::numParameters>;

// Every parameter at its default, normalised.
constexpr Values defaults { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f };

// The sine the script generates: computed in 64-bit, handed over as 32-bit samples.
std::vector<float> sine (double dbfs, double hz, int n)
{
    std::vector<float> x ((size_t) n);
    const double amplitude = std::pow (10.0, dbfs / 20.0);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));
    return x;
}

// A fresh port the way the processor drives it: apply, prepare, then apply before every block.
void runPort (KestrinePort& port, const Values& v, std::vector<float>& l, std::vector<float>& r)
{
    port.apply (v.data());
    port.prepare (rate, hostBlock);
    for (size_t start = 0; start < l.size(); start += hostBlock)
    {
        const auto n = (int) std::min ((size_t) hostBlock, l.size() - start);
        port.apply (v.data());
        port.process (l.data() + start, r.data() + start, n);
    }
}

// Magnitude of harmonic h of hz over the samples from `first` on, as a fraction of full scale.
double harmonic (const std::vector<float>& y, size_t first, double hz, int h)
{
    std::complex<double> sum;
    for (size_t i = first; i < y.size(); ++i)
        sum += (double) y[i] * std::polar (1.0, -2.0 * pi * hz * h * (double) i / rate);
    return std::abs (sum) * 2.0 / (double) (y.size() - first);
}

double toDb (double x) { return 20.0 * std::log10 (x); }
} // namespace

TEST (KestrineSound, SteadyGainReductionOfSinesMatchesTheFormulas)
{
    // How the sine reaches the two channels: the same on both, left only (right silent), or
    // negated on the right. The larger signed detector value drives the envelope, and Turbo
    // averages the channels first, so the last two tell the link and the level rule apart.
    enum class Layout
    {
        both,
        left,
        inverted
    };
    struct Row
    {
        double dbfs, hz;
        Layout layout;
        float threshold, ratio, mid, high, scHpf; // normalised
        int turbo, xformer;
        double expected1x, expected2x; // gain reduction after one second, dB
    };
    // Rows from port_goldens.py (threshold 0.5 is the dial's 0, ratio 0.6 is 4:1, mid 0.5 is
    // 0 dB, high 1 is 100, scHpf 0 is its bottom reading).
    const Row rows[] = {
        { -6, 1000, Layout::both, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 0, 0, -14.977, -14.977 },
        { -6, 1000, Layout::both, 0.00f, 1.00f, 0.50f, 1.00f, 0.00f, 0, 0, -33.722, -33.722 },
        { -20, 1000, Layout::both, 0.25f, 0.20f, 0.50f, 1.00f, 0.00f, 0, 0, -7.348, -7.348 },
        { -3, 1000, Layout::both, 1.00f, 0.00f, 0.50f, 1.00f, 0.00f, 0, 0, -1.870, -1.870 },
        { -6, 1600, Layout::both, 0.50f, 0.60f, 1.00f, 1.00f, 0.00f, 0, 0, -19.768, -19.768 },
        { -6, 1600, Layout::both, 0.50f, 0.60f, 0.00f, 1.00f, 0.00f, 0, 0, -10.771, -10.771 },
        { -12, 6000, Layout::both, 0.50f, 0.60f, 0.50f, 0.00f, 0.00f, 0, 0, -16.266, -16.266 },
        { -12, 6000, Layout::both, 0.50f, 0.60f, 0.50f, 0.50f, 0.00f, 0, 0, -12.564, -12.564 },
        { -6, 100, Layout::both, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 0, 0, -8.523, -8.527 },
        { -6, 100, Layout::both, 0.50f, 0.60f, 0.50f, 1.00f, 0.50f, 0, 0, -0.000, -0.000 },
        { -6, 100, Layout::both, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 1, 0, -12.095, -12.082 },
        { -6, 1000, Layout::left, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 0, 0, -14.887, -14.888 },
        { -6, 1000, Layout::left, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 1, 0, -7.746, -7.745 },
        { -6, 1000, Layout::inverted, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 1, 0, 0.000, 0.000 },
        { 0, 1000, Layout::both, 0.50f, 0.60f, 0.50f, 1.00f, 0.00f, 0, 1, -19.586, -19.586 },
        { -6, 200, Layout::left, 0.30f, 0.80f, 0.50f, 1.00f, 0.00f, 0, 1, -18.147, -18.208 },
    };

    for (const auto& row : rows)
    {
        for (int quality : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << row.dbfs << " dBFS " << row.hz << " Hz, layout " << (int) row.layout
                                             << ", threshold " << row.threshold << ", ratio " << row.ratio << ", mid "
                                             << row.mid << ", high " << row.high << ", scHpf " << row.scHpf << ", turbo "
                                             << row.turbo << ", xformer " << row.xformer << ", quality " << quality);
            auto v = defaults;
            v[K::threshold] = row.threshold;
            v[K::ratio] = row.ratio;
            v[K::mid] = row.mid;
            v[K::high] = row.high;
            v[K::scHpf] = row.scHpf;
            v[K::turbo] = (float) row.turbo;
            v[K::xformer] = (float) row.xformer;
            v[K::quality] = (float) quality;

            auto l = sine (row.dbfs, row.hz, (int) rate);
            std::vector<float> r (l.size(), 0.0f);
            if (row.layout != Layout::left)
                for (size_t i = 0; i < l.size(); ++i)
                    r[i] = row.layout == Layout::both ? l[i] : -l[i];

            KestrinePort port;
            runPort (port, v, l, r);
            EXPECT_NEAR (port.gainReductionDb(), quality == 0 ? row.expected1x : row.expected2x, 0.01);
        }
    }
}

TEST (KestrineSound, TransformerAddsTheShapersHarmonicsAndKeepsQuietLevels)
{
    // A 100 Hz sine with the sidechain high-pass at the top of its range never reaches the
    // threshold, so the gain stage stays at 1 and the output carries the shapers alone.
    constexpr double hz = 100.0;
    constexpr size_t skip = 9600; // frames before the measured window (50 whole periods)
    constexpr int frames = (int) skip + 24000;
    // The left output's trims: +0.005 dB and the coupling high-pass at 0.9069 Hz.
    const double layerDb = 0.005 - 10.0 * std::log10 (1.0 + std::pow (0.9069 / hz, 2.0));

    struct Row
    {
        double dbfs;
        bool transformer;
        double fundamentalDb, secondDbc, thirdDbc; // shapers alone, from port_goldens.py
    };
    const Row rows[] = {
        { -1.0, false, -0.9358, -72.2540, -52.3073 },
        { -1.0, true, -0.7718, -47.5363, -41.1389 },
        { -40.0, false, -40.0000, 0.0, 0.0 },
        { -40.0, true, -40.0000, 0.0, 0.0 },
    };

    double quietDb[2] = {};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.dbfs << " dBFS, transformer " << row.transformer);
        auto v = defaults;
        v[K::scHpf] = 1.0f;
        v[K::xformer] = row.transformer ? 1.0f : 0.0f;

        auto l = sine (row.dbfs, hz, frames);
        auto r = l;
        KestrinePort port;
        runPort (port, v, l, r);
        ASSERT_EQ (port.gainReductionDb(), 0.0f);

        const double fundamental = harmonic (l, skip, hz, 1);
        EXPECT_NEAR (toDb (fundamental), row.fundamentalDb + layerDb, 0.01);
        if (row.dbfs > -10.0)
        {
            EXPECT_NEAR (toDb (harmonic (l, skip, hz, 2) / fundamental), row.secondDbc, 0.05);
            EXPECT_NEAR (toDb (harmonic (l, skip, hz, 3) / fundamental), row.thirdDbc, 0.05);
        }
        else
        {
            quietDb[row.transformer ? 1 : 0] = toDb (fundamental);
        }
    }

    // Switching the transformers in leaves a quiet signal's level alone.
    EXPECT_NEAR (quietDb[1], quietDb[0], 0.05);
}
