/*
 * Defines textValue, which returns 2 and includes only its header.
 */
#include "Text.h"

int textValue()
{
    return 2;
}
