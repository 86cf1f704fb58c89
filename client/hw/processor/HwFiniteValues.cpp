#include "HwFiniteValues.h"

#include <cmath>

namespace tallowfen::hw
{

FiniteValues::FiniteValues (juce::AudioProcessor& processor)
{
    const auto& all = processor.getParameters();
    lastFinite = std::make_unique<std::atomic<float>[]> ((size_t) all.size());

    for (int i = 0; i < all.size(); ++i)
    {
        auto* p = all.getUnchecked (i);
        const float v = p->getValue();
        lastFinite[(size_t) i].store (std::isfinite (v) ? v : p->getDefaultValue(), std::memory_order_relaxed);
        params.add (p);
        p->addListener (this);
    }
}

FiniteValues::~FiniteValues()
{
    for (auto* p : params)
        p->removeListener (this);
}

void FiniteValues::parameterValueChanged (int index, float newValue)
{
    if (! juce::isPositiveAndBelow (index, params.size()))
        return;

    auto* p = params.getUnchecked (index);
    auto& last = lastFinite[(size_t) index];
    const float v = p->getValue();

    // Two threads changing one parameter at once (a NaN here, a real value there) may leave the
    // older finite value in place of the newer: either is one the parameter was given, and the
    // next change settles it.
    // A NaN sent decides too: a choice rounds it to its first step before anyone hears of it,
    // and would keep that as a finite value. An infinity sent is the range's end, as any value
    // beyond the range is.
    if (! std::isnan (newValue) && std::isfinite (v))
        last.store (v, std::memory_order_relaxed);
    else
        p->setValue (last.load (std::memory_order_relaxed)); // silent: the listeners after this one read it back
}

} // namespace tallowfen::hw
