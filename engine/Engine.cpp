#include "Engine.h"

namespace quenfold
{
void Engine::construct() noexcept {}
void Engine::reset (double) noexcept {}
void Engine::prologue() noexcept {}
void Engine::sample (double inL, double inR, double, double, double& outL, double& outR) noexcept
{
    outL = inL;
    outR = inR;
}
void Transient::init (double) noexcept {}
double Transient::process (double x, double, double, double, double) noexcept { return x; }
void Transient::clear() noexcept {}
} // namespace quenfold
