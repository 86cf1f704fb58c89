/*
 * Defines faceplateValue as processorValue's result, so face depends on processor.
 */
#include "HwFaceplate.h"

#include "Processor.h"

int faceplateValue()
{
    return processorValue();
}
