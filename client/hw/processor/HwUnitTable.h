#pragma once

#include <cstdint>

namespace tallowfen::unit
{

/** One trimmed quantity of a hardware model: its neutral value and the values measured on
    three individual units, for both channels together and for each channel on its own. */
struct Entry
{
    /** How a trim value acts on its target. */
    enum Mode : int32_t
    {
        multiply = 0, // the target is multiplied by the value (neutral 1)
        add = 1, // the value is added, usually in dB (neutral 0)
        frequencyHz = 5 // the value is a frequency in Hz (neutral 0 = off)
    };

    const char* name; // entry name, e.g. "threshold"
    const char* target; // what the trim acts on, e.g. "static.gain"
    const char* source; // where the values come from
    const char* description; // human-readable description
    int32_t mode; // a Mode
    double linked[4]; // both channels alike: default, then units 1, 2 and 3
    double left[4]; // left channel: default, then units 1, 2 and 3
    double right[4]; // right channel: default, then units 1, 2 and 3

    /** The value that leaves the target unchanged: 1 for multiply, else 0. */
    constexpr double neutralValue() const noexcept { return mode == multiply ? 1.0 : 0.0; }
};

/** The static trim table of one hardware model. */
struct Table
{
    const char* name; // model name
    const Entry* entries; // constant array of count entries
    int32_t count; // number of entries
    bool flag; // carried with the table; the layer does not read it
};

} // namespace tallowfen::unit
