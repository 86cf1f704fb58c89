#pragma once

#include "HwFaceHost.h"

namespace tallowfen::bench
{

/** A face host that never learns, arms or explains anything: the strip benchmarks need one. */
struct QuietFaceHost : hw::FaceHost
{
    void showLearnMenu (const hw::ControlSpec&) override {}
    bool isLearnMode() const override { return false; }
    void learnClicked (const hw::ControlSpec&) override {}
    juce::String armedParam() const override { return {}; }
    juce::String tooltipFor (const hw::ControlSpec&) const override { return {}; }
};

} // namespace tallowfen::bench
