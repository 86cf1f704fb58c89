#pragma once

#include "UpdateVersion.h"

namespace tallowfen::update
{

/** This computer's operating-system version read from the framework's system name; no value
    when it names none. Any thread. */
std::optional<Version> thisOsVersion();

namespace core_detail
{
    /** The version in an operating-system name such as "Mac OSX 14.2.1": the last space-separated
        piece that begins with a digit, through Version::parse. No value when there is none, and
        for 10.16, which macOS reports to programs built with old SDKs in place of its real
        version. Any thread. */
    std::optional<Version> osVersionFromName (const juce::String& name);
} // namespace core_detail

} // namespace tallowfen::update
