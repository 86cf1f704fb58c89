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
} // namespace quenfold
