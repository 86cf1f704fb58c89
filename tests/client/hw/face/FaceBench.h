#pragma once

#include "HwFaceArt.h"
#include "HwFaceControl.h"
#include "HwFaceHost.h"
#include "HwFaceplate.h"
#include "HwProcessor.h"
#include "Unit.h"
#include "UnitFaceLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace tallowfen::hw::test
{

/** A window stand-in that records what face controls ask of it. */
struct FakeHost : FaceHost
{
    bool learnMode = false;
    juce::String armed;
    int menusShown = 0, learnClicks = 0;

    void showLearnMenu (const ControlSpec&) override { ++menusShown; }
    bool isLearnMode() const override { return learnMode; }
    void learnClicked (const ControlSpec&) override { ++learnClicks; }
    juce::String armedParam() const override { return armed; }
    juce::String tooltipFor (const ControlSpec& spec) const override { return "tip: " + spec.id; }
};

/** Counts the change gestures a host would see. */
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (juce::AudioProcessor& p) : proc (p) { proc.addListener (this); }
    ~GestureCounter() override { proc.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    juce::AudioProcessor& proc;
    int begins = 0, ends = 0;
};

/** The unit's processor, its face layout and a fake window, with face controls made on demand. */
struct FaceBench
{
    Processor processor { kestrine::makeUnit() };
    FakeHost host;
    LookAndFeel lookAndFeel { Theme::fromJson (processor.unit.face.themeJson) };
    FaceLayout layout = unitFaceLayout();
    double nowMs = 1000.0; // the controls' clock

    const ControlSpec& spec (const juce::String& id) const
    {
        const auto* s = layout.find (id);
        if (s == nullptr)
            throw std::runtime_error (("no control " + id).toStdString());
        return *s;
    }

    /** A control with the unit's art, sized as a faceplate at `scale` sizes it. */
    std::unique_ptr<FaceControl> make (const ControlSpec& s, float scale = 0.5f, bool withArt = true)
    {
        auto c = std::make_unique<FaceControl> (processor, host, lookAndFeel, s, withArt, withArt ? artLoader (processor.unit.face) : FaceControl::ImageLoader());
        c->scale = scale;
        const auto a = s.artRect();
        const auto area = juce::Rectangle<float> (a.getX() * scale, a.getY() * scale, a.getWidth() * scale, a.getHeight() * scale);
        c->setBounds (area.getSmallestIntegerContainer().withPosition (0, 0));
        c->clock = [this]
        { return nowMs; };
        return c;
    }

    std::unique_ptr<FaceControl> make (const juce::String& id, float scale = 0.5f) { return make (spec (id), scale); }

    void setNormalised (const juce::String& id, float v)
    {
        auto* p = processor.parameter (id);
        p->setValueNotifyingHost (v);
    }

    float normalised (const juce::String& id) const { return processor.parameter (id)->getValue(); }

    /** How many undo steps lead back from the present; undoes them all. */
    int undoAll()
    {
        int steps = 0;
        while (processor.undoHistory().firstDifferentFromNow() >= 0 && steps < 100)
        {
            processor.undoHistory().undo();
            ++steps;
        }
        return steps;
    }
};

/** A mouse event on a component at a position, with modifiers and a click count. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pos, now, clicks, false);
}

/** One wheel step; reversed: as the system reports it under "natural" scrolling. */
inline juce::MouseWheelDetails notch (float deltaY, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails w;
    w.deltaX = deltaX;
    w.deltaY = deltaY;
    w.isReversed = reversed;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

} // namespace tallowfen::hw::test
