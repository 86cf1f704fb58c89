/*
 * Draws the card's progress bar through the look-and-feel's drawProgressBar, passing a never-shown
 * ProgressBar child as the component argument. A negative value means busy. In that case paint
 * starts a 30 Hz timer that keeps repainting for the animation, and the timer stops once a
 * fraction arrives or the bar no longer shows.
 */
#include "UpdateOverlay.h"

namespace tallowfen::update
{

namespace
{
    constexpr int busyFrameHz = 30;
} // namespace

UpdateChecker::Overlay::Bar::Bar()
{
    // Hidden but a child, so that it draws in the card's look-and-feel and colours.
    addChildComponent (hidden);
    hidden.setInterceptsMouseClicks (false, false);
    setInterceptsMouseClicks (false, false);
}

void UpdateChecker::Overlay::Bar::paint (juce::Graphics& g)
{
    if (value < 0.0 && isShowing() && ! isTimerRunning())
        startTimerHz (busyFrameHz);

    getLookAndFeel().drawProgressBar (g, hidden, getWidth(), getHeight(), value, text());
}

juce::String UpdateChecker::Overlay::Bar::text() const
{
    // For example, 0.254 gives "25%".
    return value >= 0.0 ? juce::String (juce::roundToInt (100.0 * value)) + "%" : juce::String();
}

void UpdateChecker::Overlay::Bar::resized()
{
    hidden.setBounds (getLocalBounds());
}

void UpdateChecker::Overlay::Bar::timerCallback()
{
    // The timer stops but repaints once more, so the final fraction is drawn.
    if (value >= 0.0 || ! isShowing())
        stopTimer();

    repaint();
}

} // namespace tallowfen::update
