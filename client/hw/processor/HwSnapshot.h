#pragma once

#include <juce_core/juce_core.h>

namespace tallowfen::hw
{

/** One complete setting: what undo steps back to and what a compare slot holds. */
struct Snapshot
{
    juce::Array<float> values; // normalised 0..1, one per processor parameter in processor order
    juce::String tag; // preset label: "user:<name>", "program:<index>", or empty

    /** Exact comparison: a NaN equals nothing, so a snapshot holding one never matches. */
    bool operator== (const Snapshot& other) const
    {
        return values == other.values && tag == other.tag;
    }

    bool operator!= (const Snapshot& other) const { return ! operator== (other); }

    /** True when no setting is held (an unused compare slot). Any thread. */
    bool isEmpty() const { return values.isEmpty(); }
};

} // namespace tallowfen::hw
