/*
 * Defines sharedCode, which returns 0 and depends on nothing else.
 */
#include "Shared.h"

int sharedCode()
{
    return 0;
}
