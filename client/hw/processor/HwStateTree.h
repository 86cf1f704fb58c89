#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tallowfen::hw
{

/** The state chunk's attribute holding the current factory program; preset files use it too. */
inline const juce::Identifier programProperty { "program" };

/** The reading rules shared by the host's state chunk and user preset files. Both hold one
    "PARAM" element (id, value in display units) per host parameter under a root that carries
    the factory program, and both come from outside, so both are read by these rules only: a
    repeated PARAM counts once (the first), a value that is not a plain finite number counts
    as missing. */
class StateTree
{
public:
    static const juce::Identifier paramType; // "PARAM": one per host parameter
    static const juce::Identifier idProperty; // "id": the parameter id
    static const juce::Identifier valueProperty; // "value": the value in display units

    /** A stored number: after trimming, plain decimal text with an optional sign, fraction and
        exponent, whose value is finite (one too small for a double reads as 0); nothing for
        anything else ("", "-", ".", "0x10", "1e", "nan", "inf", "1e400", "0,5"). Independent
        of the C library's locale. Any thread. */
    static std::optional<double> parseNumber (const juce::String& text);

    /** The value (display units) of the first PARAM child of root with this id; nothing when
        there is none or when its value is not a number. Any thread. */
    static std::optional<double> paramValue (const juce::XmlElement& root, const juce::String& id);

    /** The factory program stored in root's "program": a whole number below numPrograms, else
        0 (also when absent). Any thread. */
    static int programIndex (const juce::XmlElement& root, int numPrograms);
};

} // namespace tallowfen::hw
