#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tallownotices
{

/** A dimmed layer over the editor with a card that shows the embedded third-party notices.

    The text view exists only while the overlay is shown (and shortly after): the notices are
    long and rarely read, so they are not kept in memory for the editor's whole life. Close,
    Escape or a click outside the card dismisses it. Message thread only.
*/
class Overlay : public juce::Component
{
public:
    /** Hidden, without a text view; wants the keyboard focus while shown. */
    Overlay();
    ~Overlay() override;

    /** Makes the text view if needed, shows the overlay on top and takes the keyboard focus. */
    void open();
    /** Hides at once; the text view goes on a later message-thread turn unless reopened by then. */
    void dismiss();

    /** The card inside an overlay of w by h px: 20 px margin, at least 200 by 160, at most 720 by 560. */
    static juce::Rectangle<int> cardBounds (int w, int h);

    /** The text view while one exists, else null; for inspection. */
    const juce::TextEditor* textView() const noexcept { return text.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;

    juce::Colour cardColour { 0xff1c1e22 }; // card face; the editor sets it from the theme
    juce::Colour inkColour { 0xffe8e8e8 }; // title and notices text
    juce::Colour accentColour { 0xff3a78f2 }; // Close button face
    juce::Colour windowColour { 0xff121417 }; // text view background

private:
    // Declared in this order so the button goes before the text view.
    std::unique_ptr<juce::TextEditor> text;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/** The embedded notices text (UTF-8), empty when the resource is missing. Any thread. */
juce::String noticesText();

/** Appends "Third-party notices…" to `menu`; choosing it opens `overlay` if it still exists. */
void addMenuItem (juce::PopupMenu& menu, Overlay& overlay);

} // namespace tallownotices
