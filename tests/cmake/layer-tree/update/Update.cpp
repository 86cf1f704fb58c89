/*
 * Defines updateValue as engineValue plus textValue, 1 + 2, giving 3.
 */
#include "Engine.h"
#include "Text.h"

int updateValue()
{
    return engineValue() + textValue();
}
