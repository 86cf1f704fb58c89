#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tallowfen::test
{
/** The pixels a component's window shows on screen, child windows of other modules (a hosted
    plug-in's view) included; an invalid image where the platform has no such grab. The
    component must be on the desktop. Message thread. */
juce::Image grabWindow (juce::Component& onDesktop);

/** True where grabWindow() can read a window. Any thread. */
bool canGrabWindows() noexcept;
} // namespace tallowfen::test
