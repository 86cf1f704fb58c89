#pragma once

#include "HwDisplay.h"
#include "HwLogPlot.h"
#include "HwSpectrum.h"

#include <functional>
#include <vector>

namespace tallowfen::hw
{

/** Display kind 3: the unit's measured frequency response on a 20 Hz to 20 kHz plot, the
    input and output spectra behind it, a draggable node per EQ band on the curve and, on a
    glass at least 300 px high, a strip of band cards. Message thread only. */
class EqCurveDisplay final : public Display
{
public:
    using Band = FaceSpec::EqBand;
    using Lookup = std::function<juce::RangedAudioParameter*(const juce::String&)>;

    explicit EqCurveDisplay (const LookAndFeel& lookAndFeel);

    /** Ends the change gestures of a drag still running, so the host never keeps one open. */
    ~EqCurveDisplay() override;

    /** Takes the bands, the plot's half-height in dB (18 when not above 0) and the parameter
        lookup; repaints. Message thread. */
    void setBands (std::vector<Band> bands, float rangeDb, Lookup lookup);

    /** Analyses the newest input and output mid samples on ticks that bring new ones; the held
        spectra fall 1.5 dB per analysed tick. Allocates nothing. Message thread. */
    void feed (const UiFeed& feed) override;

    bool wantsSamples() const override { return true; }
    /** The traces the strip offers switches for. Any thread. */
    static std::vector<TraceKey> traceKeys();

    /** "±18 dB" for the default range. */
    juce::String caption() const override;

    void paintGlass (juce::Graphics& g, juce::Rectangle<float> glass) override;

    /** The measured response at hz in dB (0 without a response). Message thread. */
    float responseAt (float hz) const noexcept { return logplot::levelAt (response, hz); }

    /** The band-card strip: the bottom 74 px of a glass at least 300 px high when there are
        bands, else empty. Local px. */
    juce::Rectangle<float> stripArea() const;

    /** The response plot, local px; width and height never below 0. */
    juce::Rectangle<float> plotArea() const;

    float xFor (float hz) const; // local x of a frequency in Hz, clamped to 20 Hz..20 kHz
    float yFor (float db) const; // local y of a level in dB, clamped to +-rangeDb

    float bandHz (const Band& band) const; // band frequency in Hz; <= 0 means a stepped band is off
    bool bandIn (const Band& band) const; // the band is switched in and not off
    juce::String bandValue (const Band& band) const; // "OFF", "250 Hz", "1.5k Hz"
    juce::String bandDetail (const Band& band) const; // gain, dial, Q and shape; empty without a lookup
    int bandsShown() const; // bands that are in
    juce::Rectangle<float> nodeArea (size_t index) const; // 18 px node box, empty without a node

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    /** Sets band `index`'s frequency from position.x and its gain from position.y (local px).
        An axis of the plot with no extent moves nothing on that axis. Message thread. */
    void moveBand (size_t index, juce::Point<float> position);

    /** The level lines of a plot of half-height rangeDb: from -r (r = rangeDb truncated) up
        to +r in steps of 6 dB above a range of 12, else 3 dB. */
    static std::vector<int> levelLines (float rangeDb);

    /** The displayed input and output spectra in dB, bin by bin. Message thread. */
    const Spectrum::Bins& heldPre() const noexcept { return preHeld; }
    const Spectrum::Bins& heldPost() const noexcept { return postHeld; }

    ResponseCurve response; // (Hz, dB) ascending; replaced by the display unit, then repainted
    float rangeDb = 18.0f; // half-height of the plot, dB, > 0

private:
    juce::RangedAudioParameter* resolve (const juce::String& id) const;
    int hitBand (juce::Point<float> position) const;
    void setGestures (bool begin);
    void paintLegend (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> glass);
    void paintGrids (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintSpectra (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintResponse (juce::Graphics& g, juce::Rectangle<float> plot);
    void paintNodes (juce::Graphics& g);
    void paintCards (juce::Graphics& g, juce::Rectangle<float> strip);
    void buildSpectrumPath (const Spectrum::Bins& held, juce::Rectangle<float> plot);

    Spectrum spectrum;
    Spectrum::Bins preBins {}, postBins {}; // latest analyses, dB
    Spectrum::Bins preHeld {}, postHeld {}; // displayed spectra, dB, peak-held and falling
    double sampleRate = 44100.0; // of the analysed signal, Hz
    bool hasSpectrum = false; // an analysis has happened

    std::vector<Band> bands;
    Lookup paramLookup;
    int dragBand = -1; // band being dragged, or -1

    juce::Path path, fill; // reused while painting
};

} // namespace tallowfen::hw
