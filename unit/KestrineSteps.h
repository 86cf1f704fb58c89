#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrine
{

/** One position of the attack or the release selector. */
struct TimeStep
{
    const char* label; // the parameter's value text
    const char* modeLabel; // its text on the read-outs mode line
    double ms; // the engine's envelope attack or release, ms
};

/** One position of the ratio selector. */
struct RatioStep
{
    const char* label; // the parameter's value text
    const char* modeLabel; // its text on the read-outs mode line
    double ratio; // the gain computer's ratio, >= 1
    double kneeFactor; // knee width per dB of threshold depth, 0..1
};

/** One position of the quality switch. */
struct QualityStep
{
    const char* label; // the parameter's value text
    int32_t oversampling; // the engine's oversampling: 0 (none) or 2
    double latency; // latency reported to the host, samples
};

// The selectors' positions in index order: each table is the one place a position's texts and
// engine values live. The attack selector's last four positions run ten times slower than their
// labels read, as on the hardware.
inline constexpr TimeStep attackSteps[] = {
    { ".1 ms", ".1", 0.1 },
    { ".3 ms", ".3", 0.3 },
    { "1 ms", "1", 10.0 },
    { "3 ms", "3", 30.0 },
    { "10 ms", "10", 100.0 },
    { "30 ms", "30", 300.0 },
};

inline constexpr RatioStep ratioSteps[] = {
    { "1.5:1", "1.5", 1.5, 0.95 },
    { "2:1", "2", 2.0, 0.9 },
    { "3:1", "3", 3.0, 0.8 },
    { "4:1", "4", 4.0, 0.7 },
    { "5:1", "5", 5.0, 0.6 },
    { "10:1", "10", 10.0, 0.3 },
};

inline constexpr TimeStep releaseSteps[] = {
    { ".1 s", "REL .1", 100.0 },
    { ".3 s", "REL .3", 300.0 },
    { ".6 s", "REL .6", 600.0 },
    { "1.2 s", "REL 1.2", 1200.0 },
    { "Auto", "AUTO", 2000.0 },
};

inline constexpr QualityStep qualitySteps[] = {
    { "1x", 0, 0.0 },
    { "2x", 2, 64.0 },
};

/** The last index of a selector's table. Any thread. */
template <typename Step, size_t count>
constexpr int lastIndex (const Step (&)[count]) noexcept
{
    return static_cast<int> (count) - 1;
}

} // namespace kestrine
