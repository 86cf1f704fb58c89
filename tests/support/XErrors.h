#pragma once

namespace tallowfen::test
{

/** Makes X errors non-fatal for this test process, as JUCE does for a standalone app but not
    inside a plug-in (where the host decides). Without a window manager, Xvfb lacks atoms that
    JUCE sets on a new desktop window, and Xlib's default handler would end the process on the
    first BadAtom. Safe to call more than once; does nothing without libX11. */
void ignoreXErrors();

} // namespace tallowfen::test
