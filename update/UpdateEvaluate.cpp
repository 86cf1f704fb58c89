/*
 * Decides in a fixed order: a missing product gives noProduct, a release that is not newer gives
 * upToDate, no installer for the platform gives noInstaller, an OS below min_os gives osTooOld,
 * and anything else gives available. Each early return keeps current and whatever was found so
 * far.
 */
#include "UpdateEvaluate.h"

namespace tallowfen::update
{

Verdict evaluate (const Manifest& manifest, const juce::String& productKey, const Version& current, const juce::String& platformKey, const std::optional<Version>& osVersion)
{
    Verdict v;
    v.kind = Verdict::noProduct;
    v.current = current;

    const auto product = manifest.products.find (productKey);

    if (product == manifest.products.end())
        return v;

    v.release = product->second;

    // An equal version counts as up to date.
    if (v.release.version.compare (current) <= 0)
    {
        v.kind = Verdict::upToDate;
        return v;
    }

    const auto installer = v.release.installers.find (platformKey);

    if (installer == v.release.installers.end())
    {
        v.kind = Verdict::noInstaller;
        return v;
    }

    v.installer = installer->second;
    // An empty or unparseable min_os sets no requirement. With min_os "10.15" and an OS of 10.14,
    // the verdict is osTooOld.
    const auto needed = v.installer.min_os.isEmpty() ? std::nullopt : Version::parse (v.installer.min_os);
    v.kind = (osVersion.has_value() && needed.has_value() && osVersion->compare (*needed) < 0) ? Verdict::osTooOld
                                                                                               : Verdict::available;
    return v;
}

} // namespace tallowfen::update
