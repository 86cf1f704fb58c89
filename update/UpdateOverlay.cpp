/*
 * Lays out and draws the update card over its owner component. configure pulls the checker's card
 * description, sets the texts and which children show, then refreshes progress, lays out and moves
 * the focus. refreshProgress changes only the bar and the status text. resized measures each
 * visible TextLabel with the same TextLayout that TextLabel::paint draws, so measured heights
 * match the drawn text. The notes get whatever height remains. Button clicks and Escape are
 * forwarded to the checker.
 */
#include "UpdateOverlay.h"

namespace tallowfen::update
{

namespace
{
    constexpr float titleFontPx = 19.0f;
    constexpr float bodyFontPx = 14.5f;
    constexpr float statusFontPx = 13.0f;
    constexpr float notesFontPx = 14.0f;
    constexpr int textSlack = 4; // added to a label's laid-out text height
    constexpr int textInset = 76; // the text is this much narrower than the base width
    constexpr int bodyGap = 8, notesGap = 10, barGap = 14, barHeight = 18, statusGap = 6, statusHeight = 18;
    constexpr int buttonsBlock = 54; // the button row with the gap above it
    // 56 = barGap 14 + barHeight 18 + statusGap 6 + statusHeight 18.
    constexpr int barBlock = 56; // bar, status and their gaps
    // Notes get their own height only when at least notesMinSpace px remain; otherwise they get
    // notesSmall. The notes' slot never exceeds notesMaxSpace less notesGap.
    constexpr int notesMinSpace = 58, notesMaxSpace = 150, notesSmall = 48;
    constexpr int minButtonWidth = 72, buttonSlack = 24;
    constexpr float outlineContrast = 0.18f;

    void setUpLabel (juce::Label& label, juce::Justification justification)
    {
        label.setJustificationType (justification);
        label.setBorderSize ({});
        // A scale of 1 stops JUCE from squeezing text horizontally to fit; long text is cut
        // instead.
        label.setMinimumHorizontalScale (1.0f);
        // Clicks on labels fall through to the overlay, which takes every click itself.
        label.setInterceptsMouseClicks (false, false);
    }

    // 0 for a hidden label, else its text's height wrapped at width, rounded up, with slack.
    int heightOf (const UpdateChecker::Overlay::TextLabel& label, int width)
    {
        if (! label.isVisible())
            return 0;

        // For example, a two-line layout 38.2 px high gives 39 + 4 = 43.
        return (int) std::ceil (label.layoutAt (width).getHeight()) + textSlack;
    }

    int buttonWidth (juce::TextButton& button, int room)
    {
        // For example, a best width of 40 gives max(40, 72) + 24 = 96, capped at room.
        return juce::jmin (room, juce::jmax (button.getBestWidthForHeight (UpdateChecker::Overlay::buttonHeight), minButtonWidth) + buttonSlack);
    }
} // namespace

UpdateChecker::Overlay::Overlay (UpdateChecker& c) : checker (c)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    setUpLabel (title, juce::Justification::topLeft);
    setUpLabel (body, juce::Justification::topLeft);
    setUpLabel (status, juce::Justification::centredLeft);

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    // The fonts are set again from lookAndFeelChanged and parentHierarchyChanged, because the
    // look-and-feel usually changes once the overlay has a parent.
    applyFonts();

    for (auto* button : { &primary, &secondary })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (true);
    }

    primary.setComponentID ("primary");
    secondary.setComponentID ("secondary");
    primary.onClick = [this]
    { checker.primaryClicked(); };
    secondary.onClick = [this]
    { checker.secondaryClicked(); };

    // All children start hidden; configure decides which show.
    for (auto* child : std::initializer_list<juce::Component*> { &title, &body, &notes, &bar, &status, &primary, &secondary })
        addChildComponent (child);
}

void UpdateChecker::Overlay::applyFonts()
{
    // Plain fonts would take the system's default typeface, not the one the editor draws in.
    auto& lf = getLookAndFeel();
    const auto text = lf.getAlertWindowMessageFont();
    title.setFont (lf.getAlertWindowTitleFont().withHeight (titleFontPx));
    body.setFont (text.withHeight (bodyFontPx));
    status.setFont (text.withHeight (statusFontPx));
    notes.applyFontToAllText (text.withHeight (notesFontPx));
}

void UpdateChecker::Overlay::lookAndFeelChanged()
{
    applyFonts();
    // Label heights depend on the font, so the layout is redone after every font change.
    resized();
}

void UpdateChecker::Overlay::parentHierarchyChanged()
{
    applyFonts();
    resized();
}

juce::TextLayout UpdateChecker::Overlay::TextLabel::layoutAt (int width) const
{
    juce::AttributedString text (getText());
    text.setFont (getFont());
    text.setJustification (getJustificationType());
    text.setColour (findColour (juce::Label::textColourId));
    juce::TextLayout layout;
    // This guards against negative widths when the owner is narrower than textInset.
    layout.createLayout (text, (float) juce::jmax (0, width));
    return layout;
}

void UpdateChecker::Overlay::TextLabel::paint (juce::Graphics& g)
{
    layoutAt (getWidth()).draw (g, getLocalBounds().toFloat());
}

void UpdateChecker::Overlay::configure()
{
    const auto c = checker.card();

    title.setText (c.title, juce::dontSendNotification);
    body.setText (c.body, juce::dontSendNotification);
    notes.setText (c.notes, false);
    primary.setButtonText (c.primary);
    secondary.setButtonText (c.secondary);

    title.setVisible (c.title.isNotEmpty());
    body.setVisible (c.body.isNotEmpty());
    notes.setVisible (c.showsNotes);
    bar.setVisible (c.showsProgress);
    status.setVisible (c.showsProgress);
    primary.setVisible (c.primary.isNotEmpty());
    secondary.setVisible (c.secondary.isNotEmpty());

    refreshProgress();
    resized();
    repaint();

    // When no primary button shows, the overlay takes the focus itself, so keyPressed still sees
    // Escape and swallows other keys.
    if (isShowing())
    {
        if (primary.isVisible())
            primary.grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

void UpdateChecker::Overlay::refreshProgress()
{
    const auto c = checker.card();
    bar.value = c.barValue;
    status.setText (c.status, juce::dontSendNotification);
    bar.repaint();
}

void UpdateChecker::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (dimAlpha));

    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto area = card.toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (area, (float) cornerRadius);

    // The outline is inset half a pixel so that a 1 px stroke falls on whole pixel rows just
    // inside the filled card.
    const auto outline = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f));
    g.setColour (background.contrasting (outlineContrast));
    g.drawRoundedRectangle (outline, (float) cornerRadius, 1.0f);
}

bool UpdateChecker::Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        checker.escapePressed();

    // Every key stops here: nothing reaches the editor or the host while the card has the focus.
    return true;
}

void UpdateChecker::Overlay::resized()
{
    const int w = getWidth(), h = getHeight();
    // For example, w = 400 gives base 400, card 368 and text 324 wide. Any w of 492 or more gives
    // card 460 and text 416.
    const int base = juce::jmin (w, maxBaseWidth);
    const int cardWidth = base - 2 * margin;
    const int textWidth = base - textInset;

    const int titleHeight = heightOf (title, textWidth);
    const int bodyHeight = heightOf (body, textWidth);
    const bool buttons = primary.isVisible() || secondary.isVisible();

    const int needed = titleHeight + (bodyHeight > 0 ? bodyHeight + bodyGap : 0) + (buttons ? buttonsBlock : 0)
                       + (bar.isVisible() ? barBlock : 0) + 2 * padding;
    const int most = h - 2 * margin;

    int notesHeight = 0;
    if (notes.isVisible())
    {
        const int space = most - needed;
        // For example, most - needed = 200 gives jmin(200, 150) - 10 = 140, while a space of 30
        // gives 48. The card height is then capped at most, so the content can end up taller than
        // the card.
        notesHeight = space >= notesMinSpace ? juce::jmin (space, notesMaxSpace) - notesGap : notesSmall;
    }

    const int cardHeight = juce::jmin (needed + (notesHeight > 0 ? notesHeight + notesGap : 0), most);
    // This centres the card. Its height never exceeds h - 2 * margin, but its width is not
    // floored, so a very narrow owner gives a negative cardWidth.
    card = { w / 2 - cardWidth / 2, h / 2 - cardHeight / 2, cardWidth, cardHeight };

    auto content = card.reduced (padding);
    // The buttons keep their row at the bottom; the texts above shrink first when room is short.
    auto row = buttons ? content.removeFromBottom (buttonHeight) : juce::Rectangle<int>();

    // Each part is textWidth wide at the content's left edge. removeFromTop clamps, so parts
    // placed after the space runs out get a shorter or empty slot.
    const auto place = [&] (juce::Component& part, int gap, int height)
    {
        content.removeFromTop (gap);
        const auto slot = content.removeFromTop (height);
        part.setBounds (slot.getX(), slot.getY(), textWidth, slot.getHeight());
    };

    place (title, 0, titleHeight);
    if (bodyHeight > 0)
        place (body, bodyGap, bodyHeight);
    if (notesHeight > 0)
        place (notes, notesGap, notesHeight);
    if (bar.isVisible())
    {
        place (bar, barGap, barHeight);
        place (status, statusGap, statusHeight);
    }

    // The primary button sits at the right end of the row; buttonGap then separates it from the
    // secondary button to its left.
    if (primary.isVisible())
        primary.setBounds (row.removeFromRight (buttonWidth (primary, row.getWidth())));

    row.removeFromRight (buttonGap);

    if (secondary.isVisible())
        secondary.setBounds (row.removeFromRight (buttonWidth (secondary, row.getWidth())));
}

} // namespace tallowfen::update
