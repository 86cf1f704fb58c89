#pragma once

#include "Engine.h"

namespace quenfold
{
/** Engine::process(): the engine's frames stage by stage over runs of up to `chunkFrames`.

    Engine::sample() takes one frame through every stage, so each frame waits for the long
    chain of the one before. Here each stage runs over the whole run before the next starts:
    the stateless stages (the shapers) take several frames side by side, and each serial stage
    (detector sections, transient network, envelope, smoothers) is a short loop of its own
    whose frames overlap in the processor. Every value goes through the same operations in the
    same order as in sample(), so the results are sample()'s.

    The AVX2 build of the loops uses no fused multiply-add: every product is rounded on its
    own, as in sample(). Used by the engine's driving thread; no allocation, no locks.
*/
class BlockPath
{
public:
    /** Frames taken through the stages together. */
    static constexpr int chunkFrames = 64;

    /** True when this processor can run the given instruction set. Any thread. */
    static bool supports (Engine::Isa isa) noexcept;

    /** numFrames frames through the engine on the engine's instruction set. */
    static void run (Engine& engine, const double* inL, const double* inR, double* outL, double* outR, int numFrames) noexcept;

    /** The vector functions the stages use, for tests. */
    enum class Function
    {
        tanh, // the shapers' tanh: their series below 0.0625, +-1 beyond 20
        sin, // the shapers' sine: their series below 0.0625
        atan, // the shapers' arc tangent: their series below 0.0625
        exp, // the gain target's exponential
        log, // the level's logarithm
        saturate // the detector's saturation table, luttab::saturate()
    };

    /** numValues values (a multiple of 4) from in through a function into out, as the stages
        compute it on an instruction set (which the caller checks with supports()). */
    static void lanes (Engine::Isa isa, Function f, const double* in, double* out, int numValues) noexcept;

private:
    template <bool avx2>
    static void lanesOn (Function f, const double* in, double* out, int numValues) noexcept;
    static void lanesAvx2 (Function f, const double* in, double* out, int numValues) noexcept;

    template <bool avx2>
    struct Stages;

    static void runBaseline (Engine&, const double*, const double*, double*, double*, int) noexcept;
    static void runAvx2 (Engine&, const double*, const double*, double*, double*, int) noexcept;
};
} // namespace quenfold
