#include "Transient.h"

namespace quenfold
{
// Placeholder until the fitted network lands: passes the detector value through.
void Transient::init (double) noexcept {}
double Transient::process (double x, double, double, double, double) noexcept { return x; }
void Transient::clear() noexcept {}
} // namespace quenfold
