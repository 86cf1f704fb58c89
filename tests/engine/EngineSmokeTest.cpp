/*
 * Checks that a new engine builds and holds its default threshold dial.
 */
#include "Engine.h"

#include <gtest/gtest.h>

TEST (Engine, ConstructsWithDefaults)
{
    quenfold::Engine engine;
    EXPECT_EQ (engine.thresholdDial, 15.0);
}
