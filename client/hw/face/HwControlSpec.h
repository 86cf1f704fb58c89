#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <utility>

namespace tallowfen::hw
{

/** The prefix of a control's binding that names a view property instead of a parameter ("view:pane"). */
inline const juce::String viewPrefix { "view:" };

/** One control of a face or of the advanced strip: what it drives, how it moves and which art
    draws it. A plain value, copied into every face control. Coordinates are art pixels, angles
    degrees clockwise from 12 o'clock. Any thread (no shared state). */
struct ControlSpec
{
    /** What kind of control this is: how it draws and which gestures it takes. */
    enum Kind : int32_t
    {
        knob = 0,
        selector = 1, // rotary switch
        lever = 2, // bat-handle switch
        toggle = 3,
        vu = 4, // needle meter
        lamp = 5,
        display = 6 // a place kept for a display; the faceplate makes no control for it
    };

    /** One image holding `count` equal frames of a control at successive positions. */
    struct Strip
    {
        juce::String image; // layout path; only the part after the last "/" names the resource
        int32_t count = 0; // number of frames
        float frameW = 0.0f, frameH = 0.0f; // one frame, strip-image pixels
        float drawW = 0.0f, drawH = 0.0f; // one frame as drawn, art pixels
        float posX = 0.0f, posY = 0.0f; // drawn frame's top-left corner, art pixels
        float centreX = 0.0f, centreY = 0.0f; // knob centre inside a frame, strip pixels
        float angleFirst = 0.0f, angleLast = 0.0f; // angles of the first and last frame, degrees
        bool horizontal = false; // frames side by side (else one above the other)

        /** True when the strip names an image with at least one frame of positive size. */
        bool isValid() const noexcept { return image.isNotEmpty() && count >= 1 && frameW > 0.0f && frameH > 0.0f; }
    };

    juce::String id; // unique within a layout (validation reports duplicates)
    juce::String param; // parameter id, "view:" + view property, or empty
    juce::String label; // caption
    Kind kind = knob; // what the control is
    float cx = 0.0f, cy = 0.0f, r = 0.0f; // centre and radius, art pixels
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f; // meter or display rectangle, art pixels
    float minAngle = -135.0f, maxAngle = 135.0f; // degrees at position 0 and 1
    juce::Array<std::pair<float, float>> scalePoints; // knob scale (value, degrees), ascending; empty or >= 2
    juce::String filmstrip; // image of whole-control frames; empty for none
    juce::String cap; // image rotated to the knob angle; empty for none
    int32_t frames = 0; // filmstrip frame count; 0 derives it from the image's shape
    int32_t positions = 2; // switch positions
    juce::Array<float> angles; // one angle per switch position, degrees
    juce::StringArray labels; // switch position names, or a knob's first and last scale labels
    bool invert = false; // position runs opposite to the normalised parameter value
    int32_t defaultPosition = 0; // default position index (view-bound controls)
    float onValue = -1.0f; // normalised value a click selects and lights at; < 0 = none
    juce::String shiftParam; // parameter a Shift-click switches on; shows lit while on
    int32_t bitMask = 0; // > 0: bits of a discrete index this control switches
    float pivotX = 0.0f, pivotY = 0.0f, needle = 0.0f; // meter needle pivot and length, art pixels
    juce::String source; // meter: "gr", "in", "out", "off", "out+N" or "view:..."; lamp: what lights it
    juce::StringArray modes; // meter sources a "view:" source picks from, by index
    float refDbfs = -18.0f; // level meter: dBFS shown as 0
    juce::Colour colour { 0x00000000 }; // lamp glow; transparent for none
    Strip strip; // frame strip; empty for none
    juce::Array<std::pair<float, float>> marks; // meter scale (value, degrees), ascending
    bool hasAngleDefault = false; // the layout gave a rest angle
    float angleDefault = 0.0f; // rest angle, degrees
    juce::Rectangle<float> bounds; // hit-test and placement rectangle, art pixels; empty for none
    bool unbound = false; // no parameter on purpose (its binding names none): not a problem

    /** The rectangle in art pixels the control covers; every part that places, hit-tests or
        paints a control uses it. */
    juce::Rectangle<float> artRect() const noexcept
    {
        if (strip.isValid())
        {
            if (kind == knob)
            {
                // One knob strip serves several knobs: it is drawn centred on each knob's centre.
                const float s = strip.drawW / strip.frameW;
                return { cx - s * strip.centreX, cy - s * strip.centreY, strip.drawW, strip.drawH };
            }
            return { strip.posX, strip.posY, strip.drawW, strip.drawH };
        }
        if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
            return bounds;
        if (kind == vu || kind == display)
            return { x, y, w, h };
        return { cx - r, cy - r, 2.0f * r, 2.0f * r };
    }
};

} // namespace tallowfen::hw
