/*
 * Declares processorValue, defined as the sum of engine and text values.
 */
#pragma once

int processorValue();
