/*
 * Declares faceplateValue, which forwards to processorValue and returns 3.
 */
#pragma once

int faceplateValue();
