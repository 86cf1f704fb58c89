/*
 * Declares sharedCode, defined in Shared.cpp to return 0.
 */
#pragma once

int sharedCode();
