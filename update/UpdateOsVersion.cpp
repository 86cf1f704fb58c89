#include "UpdateOsVersion.h"

namespace tallowfen::update
{

namespace core_detail
{
    std::optional<Version> osVersionFromName (const juce::String& name)
    {
        const auto pieces = juce::StringArray::fromTokens (name, " ", "");

        for (int i = pieces.size(); --i >= 0;)
        {
            if (! juce::CharacterFunctions::isDigit (pieces[i][0]))
                continue;

            auto v = Version::parse (pieces[i]);

            // The compatibility answer of macOS 11 and later to hosts linked against older SDKs:
            // it says nothing about the system, so it must not block an update.
            if (v.has_value() && v->compare (Version { { 10, 16 } }) == 0)
                return std::nullopt;

            return v;
        }

        return std::nullopt;
    }
} // namespace core_detail

std::optional<Version> thisOsVersion()
{
    return core_detail::osVersionFromName (juce::SystemStats::getOperatingSystemName());
}

} // namespace tallowfen::update
