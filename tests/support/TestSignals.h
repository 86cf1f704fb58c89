#pragma once

#include <random>
#include <vector>

namespace tallowfen::test
{

/** n samples of uniform white noise in [-amplitude, amplitude); the same seed gives the same samples. */
inline std::vector<float> noise (int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);

    for (auto& s : v)
        s = dist (rng);

    return v;
}

} // namespace tallowfen::test
