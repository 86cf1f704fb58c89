#include "HwDisplayUnit.h"

#include "HwProcessor.h"

namespace tallowfen::hw
{
namespace
{
    constexpr float finishSaturation = 0.35f; // share of the finish's colourfulness the strip keeps
} // namespace

DisplayUnit::DisplayUnit (Processor& p, FaceHost& h, const LookAndFeel& lf, const FaceLayout&, const std::vector<DisplayKind>&)
    : processor (p), host (h), lookAndFeel (lf), finishColour (lf.theme.panel)
{
    juce::ignoreUnused (processor, host);
}

DisplayUnit::~DisplayUnit() = default;

bool DisplayUnit::wantsSamples() const
{
    return false;
}

float DisplayUnit::preferredHeight() const
{
    return 0.0f;
}

void DisplayUnit::feed (const UiFeed&)
{
}

void DisplayUnit::setFinish (juce::Colour colour)
{
    // Towards grey by perceived brightness, so the strip sits with the panel without copying it.
    const float r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto mute = [y] (float c)
    { return juce::jlimit (0.0f, 1.0f, y + (c - y) * finishSaturation); };
    finishColour = juce::Colour::fromFloatRGBA (mute (r), mute (g), mute (b), 1.0f);
    repaint();
}

void DisplayUnit::paint (juce::Graphics& g)
{
    g.setColour (finishColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

} // namespace tallowfen::hw
