#pragma once

#include "UpdateChecker.h"

namespace tallowfen::update
{

/** The body of an installer job: checks file's size and checksum against installer once more
    right before it is opened, and posts the verdict to UpdateChecker::installerChecked. A stopped
    job posts nothing. */
UpdateChecker::JobBody makeInstallerJob (juce::File file, Installer installer);

} // namespace tallowfen::update
