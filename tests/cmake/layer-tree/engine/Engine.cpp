/*
 * Defines engineValue, which returns 1 and includes only its header.
 */
#include "Engine.h"

int engineValue()
{
    return 1;
}
