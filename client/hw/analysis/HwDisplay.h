#pragma once

#include "HwLookAndFeel.h"
#include "HwUiFeed.h"
#include "HwUnitDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tallowfen::hw
{

/** One "glass" panel of the analysis strip: an optional title row above a glass area that
    each kind paints. The base draws the title row and its caption and clips the glass; kinds
    fill feed() and paintGlass() and override the defaults they need. Message thread only. */
class Display : public juce::Component
{
public:
    /** (label, view-property key) of a trace the user can switch on and off. A kind that has
        such traces names them in a static traceKeys(); traceKeysOf reaches them by kind. */
    using TraceKey = std::pair<juce::String, juce::String>;

    /** A display with a title row and no hooks. The look-and-feel outlives it. */
    Display (const LookAndFeel& lookAndFeel, juce::String title);

    /** Takes one editor tick's data; copy what is kept, the feed's pointers die with the call. */
    virtual void feed (const UiFeed& feed) = 0;

    /** True while this display needs the sample windows fed; false by default. */
    virtual bool wantsSamples() const { return false; }

    /** Width of its own in unscaled pixels, or 0 to share the strip's free width. */
    virtual float preferredWidth() const { return 0.0f; }

    /** Paints the glass area, in local pixels; the clip is the display's bounds. */
    virtual void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) = 0;

    /** Short text drawn on the right of the title row; empty by default. */
    virtual juce::String caption() const { return {}; }

    /** Draws the title row; by default the title in upper case on the left. */
    virtual void paintTitleRow (juce::Graphics& g, juce::Rectangle<float> row);

    void paint (juce::Graphics& g) override;

    /** The glass area in local pixels: below the title row when there is one, never negative. */
    juce::Rectangle<float> glass() const;

    /** The view property `key` as a switch: on when no view hook is set. */
    bool traceOn (const juce::String& key) const;

    /** Draws an axis or grid label in the display's small label style. */
    /** The font grid labels are drawn in, for measuring them. Message thread. */
    juce::Font gridLabelFont() const;

    void drawGridLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification) const;

    bool titleRow = true; // a title row above the glass; a kind may clear it in its constructor
    std::function<juce::var (const juce::String&, const juce::var&)> getView; // reads a view property (key, default)
    std::function<void (const juce::String&, const juce::var&)> setView; // writes a view property
    std::function<juce::RangedAudioParameter*(const juce::String&)> parameter; // the parameter with an id, or null

protected:
    const LookAndFeel* lookAndFeel; // the editor's; supplies the theme's colours and fonts

public:
    const juce::String title; // the kind's title, as given
};

} // namespace tallowfen::hw
