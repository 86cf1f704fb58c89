#pragma once

#include <cfloat>
#include <cmath>

namespace quenfold
{
/** Smoother results that are zero or subnormal (all exponent bits zero) become +0, so long
    fades never run on subnormals. The test is a branch rather than a select: it is almost
    never taken, and a predicted branch keeps it off the smoothers' serial chains. */
inline double flush (double x) noexcept
{
    if (__builtin_expect (std::fabs (x) < DBL_MIN, 0))
    {
        // An empty barrier: the compiler cannot turn a branch holding it into a select.
        asm volatile("");
        return 0.0;
    }
    return x;
}

/** One flushed one-pole step: a * state + b * target. */
inline double smoothStep (double a, double b, double state, double target) noexcept
{
    return flush (a * state + b * target);
}

/** A host sample that is not finite counts as silence. */
inline double finiteOrSilence (double x) noexcept { return std::isfinite (x) ? x : 0.0; }
} // namespace quenfold
