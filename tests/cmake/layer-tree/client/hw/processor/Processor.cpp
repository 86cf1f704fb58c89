/*
 * Defines processorValue as engineValue plus textValue: 1 + 2 gives 3.
 */
#include "Processor.h"

#include "Engine.h"
#include "Text.h"

int processorValue()
{
    return engineValue() + textValue();
}
