#pragma once

#include "UpdateChecker.h"

namespace tallowfen::update
{

/** The size cap of a manifest reply, in bytes. */
inline constexpr size_t manifestCapBytes = 1048576;

/** The body of a check job: refuse an address that is not a manifest address without fetching
    it, fetch the manifest, verify and evaluate it for this build, then post the outcome to
    UpdateChecker::checkFinished. A cancelled job posts nothing. */
UpdateChecker::JobBody makeCheckJob (CheckRequest request);

} // namespace tallowfen::update
