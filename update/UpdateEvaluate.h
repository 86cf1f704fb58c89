#pragma once

#include "UpdateTypes.h"

namespace tallowfen::update
{

/** Decides whether manifest offers this build (productKey at version current) a release it can
    install on platformKey under the operating system osVersion. An unknown osVersion never
    blocks an update. Any thread. */
Verdict evaluate (const Manifest& manifest, const juce::String& productKey, const Version& current, const juce::String& platformKey, const std::optional<Version>& osVersion);

} // namespace tallowfen::update
