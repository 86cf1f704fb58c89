#pragma once

#include "UpdateChecker.h"
#include "UpdateInstallerFile.h"

namespace tallowfen::update
{

/** The body of an installer job: checks the held file's size and checksum against installer
    once more right before it is opened, reading through its handle, and posts the verdict with
    the file's path to UpdateChecker::installerChecked. The job lets go of the file before it
    posts. A stopped job posts nothing. */
UpdateChecker::JobBody makeInstallerJob (std::shared_ptr<InstallerFile> file, Installer installer);

} // namespace tallowfen::update
