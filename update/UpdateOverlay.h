#pragma once

#include "UpdateChecker.h"

namespace tallowfen::update
{

/** The update checker's card: a dimmed layer over the whole owner with a centred card holding a
    title, a body, the release notes or a progress bar with its text, and up to two buttons. It
    takes every mouse click and key while it shows, so nothing under it can be reached. Sizes are
    pixels of the owner. Message thread. */
class UpdateChecker::Overlay : public juce::Component
{
public:
    /** The progress bar: a fraction, or a busy animation while the amount is unknown. */
    class Bar : public juce::Component, private juce::Timer
    {
    public:
        Bar();

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The percentage drawn on the bar ("25%"), empty while busy. */
        juce::String text() const;

        double value = 0.0; ///< 0 to 1, or -1 for busy

    private:
        void timerCallback() override;

        double spare = 0.0; // what the hidden bar is bound to; stays 0
        juce::ProgressBar hidden { spare }; // never shown: only the argument of the look-and-feel's drawing
    };

    /** A label whose text wraps exactly as the card measures it (a TextLayout at its width),
        rather than in lines of balanced length. */
    class TextLabel : public juce::Label
    {
    public:
        void paint (juce::Graphics& g) override;

        /** The text laid out at width px. */
        juce::TextLayout layoutAt (int width) const;
    };

    static constexpr int maxBaseWidth = 492; ///< the card is this less 32 wide at most
    static constexpr int margin = 16; ///< least space around the card on each side
    static constexpr int padding = 22; ///< inside the card
    static constexpr int buttonHeight = 34;
    static constexpr int buttonGap = 10;
    static constexpr int cornerRadius = 10;
    static constexpr float dimAlpha = 0.55f;

    explicit Overlay (UpdateChecker& checker);

    /** Applies the checker's state to the texts, the children and the focus. */
    void configure();
    /** Applies the checker's progress to the bar and the status text. */
    void refreshProgress();

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    /** The card's rectangle, set by resized. */
    juce::Rectangle<int> getCard() const noexcept { return card; }

    UpdateChecker& checker;
    TextLabel title, body;
    juce::Label status;
    juce::TextEditor notes;
    Bar bar;
    juce::TextButton primary, secondary;

private:
    // The card's texts in the typeface of the window it sits in (its look-and-feel's alert
    // fonts), at the card's own sizes. Message thread.
    void applyFonts();

    juce::Rectangle<int> card;
};

} // namespace tallowfen::update
