#pragma once

#include "HwFaceHost.h"
#include "HwFaceLayout.h"
#include "HwLookAndFeel.h"
#include "HwUiFeed.h"
#include "HwUnitDefinition.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tallowfen::hw
{

class Processor;

/** The analysis strip under the faceplate. This strip holds no displays and no advanced controls
    yet, so its preferred height is 0 and the editor keeps it closed whatever the stored view
    says. The editor lays it out, shows it while open, hands it the panel finish and feeds it on
    every tick while open. Message thread only.
*/
class DisplayUnit : public juce::Component
{
public:
    /** A strip for the unit's display kinds; kinds that make no display are skipped. */
    DisplayUnit (Processor& processor, FaceHost& host, const LookAndFeel& lookAndFeel,
                 const FaceLayout& faceLayout, const std::vector<DisplayKind>& kinds);
    ~DisplayUnit() override;

    /** Whether any open display needs the sample streams; false without displays. */
    bool wantsSamples() const;

    /** Height the strip asks for, unscaled px; 0 without displays and advanced controls. */
    float preferredHeight() const;

    /** Displays and advanced controls held; the editor opens the strip only when either is above 0. */
    int numDisplays() const noexcept { return 0; }
    int numAdvanced() const noexcept { return 0; }

    /** One editor tick's data; the pointers inside are valid only during the call. */
    void feed (const UiFeed& feedData);

    /** Takes the faceplate's finish colour, muted, as the strip's panel colour. */
    void setFinish (juce::Colour colour);

    /** The strip's panel colour: the theme's `panel` until setFinish. */
    juce::Colour finish() const noexcept { return finishColour; }

    void paint (juce::Graphics& g) override;

    bool tallLayout = false; // portrait units put the strip beside the tray; written by the editor's layout

private:
    Processor& processor;
    FaceHost& host;
    const LookAndFeel& lookAndFeel;
    juce::Colour finishColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayUnit)
};

} // namespace tallowfen::hw
