// Feeds arbitrary bytes to the processor's state chunk reader, as a host restoring a project
// would, and checks that the state it then writes is read back as the same state.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tallowfen;

    auto& processor = fuzz::processor();
    processor.setStateInformation (data, (int) size);
    fuzz::expectSavedStateHolds (processor);

    fuzz::expectGuardHolds (hw::XmlGuard::parseBinary (data, (int) size));
    return 0;
}
