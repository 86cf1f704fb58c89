/*
 * Implements the notices overlay. The card's size follows the window size, and paint draws the dim
 * layer, the card and its title. The text view and Close button are made lazily in open() and
 * freed on a later message-loop turn after dismiss(). The notices come from the embedded binary
 * resource, looked up by name. addMenuItem wires a popup-menu entry to open().
 */
#include "NoticesOverlay.h"

#include "TallowNoticesData.h"

namespace tallownotices
{
namespace
{
    constexpr int cardMargin = 20; // px around the card inside a large enough window
    // The window size is clamped to these bounds before the margin comes off both sides, so the
    // card is 200 to 720 px wide.
    constexpr int cardMinWidth = 240, cardMaxWidth = 760; // window widths between which the margin holds
    constexpr int cardMinHeight = 200, cardMaxHeight = 600;
    constexpr float cardCorner = 8.0f;
    constexpr float dimAlpha = 0.55f;
    constexpr int padding = 16; // title and text inset from the card's left
    constexpr int titleHeight = 40;
    constexpr float titleFont = 15.0f;
    constexpr int textTop = 44; // text view's top below the card's top
    // 100 - 44 = 56 px below the text view, which holds the button: it spans 46 to 18 px above the
    // card's bottom.
    constexpr int textBelow = 100 - textTop; // card height the text view leaves below itself
    constexpr int buttonWidth = 96, buttonHeight = 28;
    // 112 - 96 leaves a 16 px gap right of the button, matching the left padding.
    constexpr int buttonFromRight = 112, buttonFromBottom = 46;
    constexpr float textFont = 12.0f;
    constexpr float textEdgeAlpha = 0.2f;

    const char* const noticesFile = "THIRD-PARTY-NOTICES.txt";
    const char* const noticesResource = "THIRDPARTYNOTICES_txt";
} // namespace

juce::String noticesText()
{
    // Returns empty unless the first embedded resource was built from the notices file.
    if (juce::String (TallowNoticesData::originalFilenames[0]) != noticesFile)
        return {};
    int size = 0;
    const auto* bytes = TallowNoticesData::getNamedResource (noticesResource, size);
    // A missing resource gives an empty string, not a read through a null pointer.
    return bytes != nullptr ? juce::String::fromUTF8 (bytes, size) : juce::String();
}

Overlay::Overlay()
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

Overlay::~Overlay() = default;

juce::Rectangle<int> Overlay::cardBounds (int w, int h)
{
    // Example: w = 1000 gives 760 - 40 = 720 wide at x = 140. w = 100 gives 240 - 40 = 200 wide at
    // x = -50, so the card reaches past the window.
    const auto cw = juce::jlimit (cardMinWidth, cardMaxWidth, w) - 2 * cardMargin;
    const auto ch = juce::jlimit (cardMinHeight, cardMaxHeight, h) - 2 * cardMargin;
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void Overlay::paint (juce::Graphics& g)
{
    // The whole overlay is dimmed first, so the card is painted over the dim layer, not under it.
    g.fillAll (juce::Colours::black.withAlpha (dimAlpha));
    const auto card = cardBounds (getWidth(), getHeight());
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.toFloat(), cardCorner);

    g.setColour (inkColour);
    g.setFont (juce::Font (titleFont, juce::Font::bold));
    // The width is kept at 0 or more and the height at 40 or less, so a small card never gets a
    // negative or overlong title row.
    g.drawText ("Third-party notices",
                juce::Rectangle<int> (card.getX() + padding, card.getY(), juce::jmax (card.getWidth() - 2 * padding, 0), juce::jmin (card.getHeight(), titleHeight)),
                juce::Justification::centredLeft,
                true);
}

void Overlay::resized()
{
    // resized() can run before open() has made the children; there is nothing to place then.
    if (text == nullptr || closeButton == nullptr)
        return;
    const auto card = cardBounds (getWidth(), getHeight());
    closeButton->setBounds (card.getRight() - buttonFromRight, card.getBottom() - buttonFromBottom, buttonWidth, buttonHeight);
    // The height is the card's height minus 100, so the smallest card (160 px) leaves 60 px of
    // text.
    text->setBounds (card.getX() + padding, card.getY() + textTop, card.getWidth() - 2 * padding, card.getHeight() - textTop - textBelow);
}

void Overlay::open()
{
    // The children exist after an earlier open() unless dismiss()'s deferred reset has run. A
    // quick reopen reuses them; otherwise the text is read from the resource again.
    if (text == nullptr)
    {
        text = std::make_unique<juce::TextEditor>();
        text->setMultiLine (true, false);
        text->setReadOnly (true);
        text->setCaretVisible (false);
        text->setScrollbarsShown (true);
        text->setColour (juce::TextEditor::backgroundColourId, windowColour);
        text->setColour (juce::TextEditor::textColourId, inkColour);
        text->setColour (juce::TextEditor::outlineColourId, inkColour.withAlpha (textEdgeAlpha));
        text->setColour (juce::TextEditor::focusedOutlineColourId, inkColour.withAlpha (textEdgeAlpha));
        text->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), textFont, juce::Font::plain));
        text->setText (noticesText(), false);
        text->moveCaretToTop (false);
        addAndMakeVisible (*text);

        closeButton = std::make_unique<juce::TextButton> ("Close");
        closeButton->setColour (juce::TextButton::buttonColourId, accentColour);
        closeButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        closeButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        closeButton->onClick = [this]
        { dismiss(); };
        addAndMakeVisible (*closeButton);
    }

    // Children made just now have no bounds until laid out, since the last resize found them null.
    resized();
    setVisible (true);
    toFront (true);
    // The overlay needs the focus so that Escape reaches keyPressed.
    grabKeyboardFocus();
}

void Overlay::dismiss()
{
    setVisible (false);
    // Deletion waits for a later turn, because dismiss() can run inside the Close button's own
    // click handler.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Overlay> (this)]
                                     {
        // Skips the reset if the overlay was destroyed or reopened meanwhile.
        if (safe == nullptr || safe->isVisible())
            return;
        safe->closeButton.reset();
        safe->text.reset(); });
}

bool Overlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false, so they go on to the parent.
    if (key != juce::KeyPress::escapeKey)
        return false;
    dismiss();
    return true;
}

void Overlay::mouseDown (const juce::MouseEvent& event)
{
    // Clicks inside the card but off the children do nothing; the children take their own clicks.
    if (! cardBounds (getWidth(), getHeight()).contains (event.getPosition()))
        dismiss();
}

void addMenuItem (juce::PopupMenu& menu, Overlay& overlay)
{
    // The SafePointer lets the menu's callback run safely after the overlay is gone; it then does
    // nothing.
    menu.addItem (juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"), true, false, [safe = juce::Component::SafePointer<Overlay> (&overlay)]
                  {
                      if (safe != nullptr)
                          safe->open(); });
}

} // namespace tallownotices
