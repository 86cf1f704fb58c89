/*
 * Tests the notices Overlay inside an editor-sized Host. They cover card geometry derived from the
 * window size, the layout after open(), and the deferred release of the text view through the
 * message loop. They also cover dismissal by Escape or by a click outside the card, the popup-menu
 * item that opens it, the embedded notices text, and rendered snapshot pixels.
 */
#include "Snapshot.h"
#include "TallowNoticesData.h"
#include "notices/NoticesOverlay.h"

#include <gtest/gtest.h>

namespace tallownotices
{
namespace
{
    // Lets queued message-thread calls (the overlay's deferred release) run.
    void runMessageLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    // Builds a single-click press with the overlay as both event and originating component, so
    // mouseDown() can be called directly without a real window.
    juce::MouseEvent pressAt (Overlay& overlay, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay, now, position, now, 1, false };
    }

    // An editor-sized parent with something under the dimmed layer.
    struct Host : juce::Component
    {
        Host (int w, int h)
        {
            // Added hidden, so the overlay shows only after open().
            addChildComponent (overlay);
            setSize (w, h);
        }
        void resized() override { overlay.setBounds (getLocalBounds()); }
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff16181b));
            g.setColour (juce::Colour (0xffb9bcbf));
            // A light rectangle on the dark background, so that pixel (5, 5) in the dimmed margin
            // sees only the dark fill.
            g.fillRect (getLocalBounds().reduced (24, 60));
        }
        Overlay overlay;
    };
} // namespace

// The cases expect a card of min(max(w - 40, 200), 720) by min(max(h - 40, 160), 560), centred.
// For 1200 by 800 that gives 720 by 560 at ((1200 - 720) / 2, (800 - 560) / 2) = (240, 120). For
// 101 by 101 it gives x = (101 - 200) / 2 = -49.
TEST (NoticesOverlay, CardGeometry)
{
    const struct
    {
        int w, h;
        juce::Rectangle<int> card;
    } cases[] = {
        { 1480, 576, { 380, 20, 720, 536 } },
        { 1200, 800, { 240, 120, 720, 560 } }, // never beyond 720 by 560
        { 760, 600, { 20, 20, 720, 560 } },
        { 500, 400, { 20, 20, 460, 360 } },
        { 240, 200, { 20, 20, 200, 160 } },
        { 100, 100, { -50, -30, 200, 160 } }, // never below 200 by 160, reaching beyond the window
        { 101, 101, { -49, -29, 200, 160 } }, // halves rounded towards zero
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_EQ (Overlay::cardBounds (c.w, c.h), c.card);
    }
}

TEST (NoticesOverlay, OpenLaysOutTheTextAndCloseButtonOnTheCard)
{
    Host host (1480, 576);
    auto& overlay = host.overlay;
    EXPECT_EQ (overlay.textView(), nullptr);

    overlay.open();
    ASSERT_NE (overlay.textView(), nullptr);
    EXPECT_TRUE (overlay.isVisible());
    // The card is 380, 20, 720, 536. The text sits 16 in from each side (396 to 1084) and 44 below
    // the card top.
    EXPECT_EQ (overlay.textView()->getBounds(), juce::Rectangle<int> (396, 64, 688, 436));
    EXPECT_TRUE (overlay.textView()->isReadOnly());
    EXPECT_TRUE (overlay.textView()->isMultiLine());

    const juce::TextButton* close = nullptr;
    for (auto* child : overlay.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            close = button;
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getButtonText(), "Close");
    // The button's right edge is 1084, matching the text's right edge, and its top is 510, which
    // is 10 below the text's bottom at 500.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (988, 510, 96, 28));
}

TEST (NoticesOverlay, TextViewLivesUntilTheMessageLoopRunsUnlessReopened)
{
    Host host (1200, 600);
    auto& overlay = host.overlay;

    overlay.open();
    const auto* first = overlay.textView();
    ASSERT_NE (first, nullptr);
    overlay.dismiss();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.textView(), first); // released later, not at once

    overlay.open(); // before the release runs: the same view, scrolled where it was
    // The release queued by the first dismiss must leave the reopened overlay's view in place.
    runMessageLoop();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.textView(), first);

    overlay.dismiss();
    runMessageLoop();
    EXPECT_EQ (overlay.textView(), nullptr);

    overlay.open();
    ASSERT_NE (overlay.textView(), nullptr);
    // A newly created view starts with its caret at the top.
    EXPECT_EQ (overlay.textView()->getCaretPosition(), 0);
}

TEST (NoticesOverlay, ReleaseQueuedAfterTheOverlayIsGoneDoesNothing)
{
    {
        // The host is destroyed while the release queued by dismiss() is still waiting.
        Host host (800, 600);
        host.overlay.open();
        host.overlay.dismiss();
    }
    runMessageLoop(); // must not touch the destroyed overlay
    SUCCEED();
}

TEST (NoticesOverlay, EscapeAndClicksOutsideTheCardDismiss)
{
    Host host (1480, 576);
    auto& overlay = host.overlay;

    overlay.open();
    // Keys other than Escape are not consumed, so they can pass on to other handlers.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());

    const struct
    {
        juce::Point<float> at;
        bool dismisses;
    } clicks[] = {
        { { 400.0f, 30.0f }, false }, // the card's title
        { { 1090.0f, 550.0f }, false }, // a card corner
        { { 379.0f, 300.0f }, true }, // just left of the card
        { { 740.0f, 560.0f }, true }, // just below it
        { { 5.0f, 5.0f }, true },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.at.toString());
        // Reopened on every pass, because a dismissing click leaves the overlay hidden.
        overlay.open();
        overlay.mouseDown (pressAt (overlay, c.at));
        EXPECT_EQ (overlay.isVisible(), ! c.dismisses);
    }
}

TEST (NoticesOverlay, MenuItemOpensTheOverlayOnlyWhileItExists)
{
    juce::PopupMenu menu;
    auto host = std::make_unique<Host> (1200, 600);
    addMenuItem (menu, host->overlay);

    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    const auto item = items.getItem();
    EXPECT_EQ (item.text, juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"));
    EXPECT_TRUE (item.isEnabled);
    EXPECT_FALSE (item.isTicked);
    ASSERT_TRUE (item.action != nullptr);

    item.action();
    EXPECT_TRUE (host->overlay.isVisible());

    host.reset();
    // The item must not reach the destroyed overlay.
    item.action(); // the editor has gone: nothing happens
    // The menu holds this one item only.
    EXPECT_FALSE (items.next());
}

TEST (NoticesOverlay, TextIsTheEmbeddedNoticesFile)
{
    Host host (1200, 600);
    host.overlay.open();
    const auto shown = host.overlay.textView()->getText();
    EXPECT_TRUE (shown.upToFirstOccurrenceOf ("\n", false, false).contains ("TF-RK"));

    const auto onDisk = juce::File (TF_RESOURCES_DIR).getChildFile ("THIRD-PARTY-NOTICES.txt").loadFileAsString();
    EXPECT_EQ (shown, onDisk);

    EXPECT_STREQ (TallowNoticesData::originalFilenames[0], "THIRD-PARTY-NOTICES.txt");
    int size = -1;
    EXPECT_EQ (TallowNoticesData::getNamedResource ("NOTICES_txt", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (NoticesOverlay, Snapshots)
{
    Host host (1200, 600);
    host.overlay.open();
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto file = tallowfen::test::writeSnapshot (host, "notices_overlay", scale);
        ASSERT_TRUE (file.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1200 * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (600 * scale));

        // Dimmed margin, card face in the title row.
        const auto dim = juce::Colour (0xff16181b).overlaidWith (juce::Colours::black.withAlpha (0.55f));
        EXPECT_LE (std::abs ((int) image.getPixelAt (5, 5).getRed() - (int) dim.getRed()), 2);
        // At 1200 by 600 the card spans x 240 to 960 and y 20 to 580, so (900, 30) lies inside it,
        // just below the top. Scaling the coordinates keeps the sample on the same spot at 2x.
        const auto card = image.getPixelAt (juce::roundToInt (900 * scale), juce::roundToInt (30 * scale));
        EXPECT_EQ (card.getARGB(), host.overlay.cardColour.getARGB());
    }
}

} // namespace tallownotices
