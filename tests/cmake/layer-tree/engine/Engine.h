/*
 * Declares engineValue, used by both processor and update code.
 */
#pragma once

int engineValue();
