/*
 * Declares textValue, used by both processor and update code.
 */
#pragma once

int textValue();
