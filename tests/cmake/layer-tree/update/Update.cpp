#include "Engine.h"

int updateValue()
{
    return engineValue();
}
