#pragma once
namespace quenfold
{
struct Biquad
{
};
} // namespace quenfold
