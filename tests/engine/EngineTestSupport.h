#pragma once

#include "Engine.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace quenfold::test
{
/** An engine prepared the way the port prepares it: rate set, reset, one prologue. */
inline void prepare (Engine& engine, double rate)
{
    engine.sampleRate = rate;
    engine.reset (rate);
    engine.prologue();
}

/** A loud programme held compressed: ratio 4, knee 0.7, 10 ms attack, 300 ms release, make-up
    2, at the given threshold dial (-15..15) and mix (0..1). */
inline void compressing (Engine& engine, double thresholdDial, double mix)
{
    engine.thresholdDial = thresholdDial;
    engine.ratio = 4.0;
    engine.kneeFactor = 0.7;
    engine.attackMs = 10.0;
    engine.releaseMs = 300.0;
    engine.makeup = 2.0;
    engine.mix = mix;
}

/** Oversampling (0 or 2) set as the port sets it, with the halfbands' 64-sample latency. */
inline void oversampling (Engine& engine, int32_t factor)
{
    engine.oversampling = factor;
    engine.latency = factor > 0 ? 64.0 : 0.0;
}

struct Frames
{
    std::vector<double> left, right;
};

/** Runs n frames of input(n) -> (left, right) through the engine; the sidechain inputs are 0. */
inline Frames run (Engine& engine, int n, const std::function<void (int, double&, double&)>& input)
{
    Frames out;
    out.left.resize ((size_t) n);
    out.right.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        double l = 0, r = 0;
        input (i, l, r);
        engine.sample (l, r, 0.0, 0.0, out.left[(size_t) i], out.right[(size_t) i]);
    }
    return out;
}

/** A two-tone programme loud enough to drive the compressor. */
inline void programme (int i, double& l, double& r)
{
    l = 0.6 * std::sin (0.031 * i) + 0.2 * std::sin (0.71 * i);
    r = 0.5 * std::sin (0.047 * i + 1.0) + 0.2 * std::sin (0.53 * i);
}

inline void silence (int, double& l, double& r) { l = r = 0.0; }
} // namespace quenfold::test
