#pragma once
namespace quenfold
{
struct Halfband
{
};
} // namespace quenfold
