#include "Processor.h"

#include "Engine.h"

int processorValue()
{
    return engineValue();
}
