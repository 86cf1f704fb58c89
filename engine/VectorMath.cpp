/*
 * Holds the out-of-line parts of VectorMath: the two tables of arc tangent bases, each entry split
 * into a high double and a low correction, and the scalar sine used for lanes whose arguments lie
 * past the vector reduction's limit.
 */
#include "VectorMath.h"

#include <cmath>

namespace quenfold
{
// The bases as the nearest double and the nearest double to what that leaves out, from a
// 300-bit evaluation.
const double VectorMath::atanBaseHi[2 * atanRows] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
    0x1.921fb54442d18p+0,
    0x1.7249faa996a21p+0,
    0x1.5368c951e9cfdp+0,
    0x1.3647503caf55cp+0,
    0x1.1b6e192ebbe44p+0,
    0x1.031f57e54adbep+0,
    0x1.dac670561bb4fp-1,
    0x1.b434ee31013fdp-1,
    0x1.921fb54442d18p-1
};

// Indexed by the same row as atanBaseHi; atan adds this low part to its polynomial before adding
// the high part, so the sum keeps bits that one double would lose.
const double VectorMath::atanBaseLo[2 * atanRows] = {
    0.0,
    -0x1.cd37686760c17p-59,
    0x1.8ab6e3cf7afbdp-57,
    -0x1.c63aae6f6e918p-56,
    0x1.a2b7f222f65e2p-56,
    -0x1.928df287a668fp-58,
    0x1.2419a87f2a458p-56,
    -0x1.8c34d25aadef6p-56,
    0x1.1a62633145c07p-55,
    0x1.1a62633145c07p-54,
    0x1.a8cc1e7480c68p-54,
    -0x1.96f47948a99f1p-54,
    0x1.17e21d9a42c9ap-55,
    0x1.b1b466a88828ep-54,
    0x1.338b4259c0270p-54,
    0x1.a2b7f222f65e2p-55,
    -0x1.0520d0701d877p-55,
    0x1.1a62633145c07p-55
};

// Only flagged lanes are overwritten; a lane whose flag is zero keeps the vector result already in
// y.
void VectorMath::wideSin (const double* x, double* y, const long long* lanes) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (lanes[i] != 0)
            y[i] = std::sin (x[i]);
}
} // namespace quenfold
