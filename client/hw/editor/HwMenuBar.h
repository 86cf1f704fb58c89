#pragma once

#include "HwLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tallowfen::hw
{

/** The strip across the top of the editor: the maker's mark, the product text with its caption
    and fourteen small hardware keys. It only draws, lays out, tracks the mouse and reports which
    key was pressed; every action and every piece of state it shows comes from the editor through
    the callbacks. It lives inside the editor's scaled content, so its sizes are unscaled pixels.
    Message thread only.
*/
class MenuBar : public juce::Component,
                public juce::TooltipClient
{
public:
    /** One key: its name, its tooltip and where it sits (empty before layout, or when hidden). */
    struct Key
    {
        juce::String name;
        juce::String tooltip;
        juce::Rectangle<float> area;
    };

    /** Keys from the fixed table, all callbacks empty. The look-and-feel must outlive the bar. */
    MenuBar (const LookAndFeel& lookAndFeel, juce::Image mark, juce::String product);
    ~MenuBar() override;

    std::function<void (const juce::String&)> onKey; // a key was pressed (any button), disabled ones too
    std::function<juce::String()> presetName; // text of the PRESET field
    std::function<int()> compareSlot; // 0 for A, 1 for B
    std::function<bool()> canUndo; // UNDO enabled
    std::function<bool()> canRedo; // REDO enabled
    std::function<juce::String()> learnBanner; // shown on PRESET instead of the name; empty for none
    std::function<bool()> learnMode; // MIDI learn mode is on: the MIDI key's dot pulses
    std::function<bool()> displayOpen; // the analysis strip is open: the VIEW lamp lights

    bool hasDisplays = true; // false hides VIEW and takes no room for it; set before layout
    juce::String caption; // small line under the product text

    /** The 14 key names in key order. */
    static const juce::StringArray& keyNames();

    /** Where the named key sits in the bar; (0, 0, 0, 0) for an unknown or hidden key, or before layout. */
    juce::Rectangle<float> keyArea (const juce::String& name) const;

    /** The first key whose area holds p (left and top edges inside), else empty. */
    juce::String keyAt (juce::Point<float> p) const;

    /** The key under the mouse, empty for none. */
    const juce::String& hoveredKey() const noexcept { return hovered; }

    /** Where the mark and the product text sit, after layout. */
    juce::Rectangle<float> markBounds() const noexcept { return markArea; }
    juce::Rectangle<float> nameBounds() const noexcept { return nameArea; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;

    /** Draws one key in its area. */
    void paintKey (juce::Graphics& g, const Key& key) const;

    /** Draws the glyph of the named key centred in area. */
    void paintIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area, juce::Colour colour) const;

private:
    Key* find (const juce::String& name);
    void layoutRightGroup (float right);
    void layoutCentreGroup (float left, float presetWidth);
    void paintPresetField (juce::Graphics& g, const Key& key) const;
    void paintButtonKey (juce::Graphics& g, const Key& key) const;
    void paintLabel (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area) const;
    juce::Font font (float height, bool bold, float kerning) const;

    const LookAndFeel& lookAndFeel;
    juce::Image mark;
    juce::String product;
    std::vector<Key> keys;
    juce::Rectangle<float> markArea, nameArea;
    juce::String hovered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};

} // namespace tallowfen::hw
