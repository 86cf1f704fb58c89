#pragma once

#include "HwDisplay.h"

#include <cstdint>

namespace tallowfen::hw
{

/** A moving-needle VU meter on the glass with three mode chips under the dial: input level,
    gain reduction or output level. The needle is a damped spring stepped on every tick; the
    mode is the view property "paneMeter", so it travels with the plug-in state. Message
    thread only. */
class NeedleDisplay final : public Display
{
public:
    static constexpr float width = 220.0f; // preferred width, unscaled px
    static constexpr float vuOffsetDb = 18.0f; // 0 VU sits at -18 dBFS
    static constexpr const char* modeKey = "paneMeter"; // view property of the mode

    /** source: the face's meter source; "in" starts on the input, "out" on the output,
        anything else on the gain reduction. */
    NeedleDisplay (const LookAndFeel& lookAndFeel, const juce::String& source);

    /** The scale position of m dB on the VU scale: 0 at -20, 0.6857143 at 0, 1 at +3. Any thread. */
    static float position (float db) noexcept;

    /** 0 input, 1 gain reduction, 2 output: the view property, clamped, or the initial mode. */
    int mode() const;
    /** The box of chip i (0..2) under the dial, local px. */
    juce::Rectangle<float> chipArea (int index) const;

    /** Heads for the tick's level or reduction and moves the needle by the tick's interval. */
    void feed (const UiFeed& feed) override;
    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;
    /** Picks the chip whose box, grown by 3 px, holds the press. */
    void mouseDown (const juce::MouseEvent& e) override;
    float preferredWidth() const override { return width; }

    const uint8_t initialMode; // mode while the view property is unset
    float needle; // scale position, -0.03..1.08
    float needleSpeed = 0.0f; // scale positions per second

private:
    juce::Path scratch; // reused on every paint
};

} // namespace tallowfen::hw
