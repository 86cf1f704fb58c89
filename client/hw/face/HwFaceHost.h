#pragma once

#include "HwControlSpec.h"

#include <juce_core/juce_core.h>

namespace tallowfen::hw
{

/** What a face control (on the faceplate or in the analysis strip) asks of the window that holds
    it: MIDI learn and tooltips. Controls never talk to MIDI learn or the tooltip machinery
    themselves. Holders keep a plain reference; the host outlives them. Message thread only.
*/
class FaceHost
{
public:
    virtual ~FaceHost() = default;

    /** Opens the learn menu of a control (a right-click). */
    virtual void showLearnMenu (const ControlSpec& spec) = 0;

    /** Whether MIDI learn mode is on: a click then arms instead of moving the control. */
    virtual bool isLearnMode() const = 0;

    /** A control was clicked while learn mode is on. */
    virtual void learnClicked (const ControlSpec& spec) = 0;

    /** The id of the parameter waiting for a controller; empty when none. */
    virtual juce::String armedParam() const = 0;

    /** The tooltip of a control: its name and value, then help lines. */
    virtual juce::String tooltipFor (const ControlSpec& spec) const = 0;
};

} // namespace tallowfen::hw
