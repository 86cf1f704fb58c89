// Compares the update checker's JSON guard with the framework's JSON parser: every input the
// guard accepts (with an item bound, as the manifest's envelope is read) goes to the parser as
// well, both as the guard hands it on and as it came, on a thread whose stack survives any depth
// an input can reach. The run fails when a tree nests deeper than the guard's depth bound or
// holds more items than the item bound the guard was called with: the guard must read every
// token as the parser does.
#include "LargeStack.h"
#include "tests/support/JsonShape.h"
#include "update/UpdateJsonGuard.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using tallowfen::fuzz::LargeStack;
using tallowfen::test::JsonShape;
using tallowfen::update::JsonGuard;

constexpr int itemBound = 64;

[[noreturn]] void fail (const char* what, const JsonShape& shape)
{
    std::fprintf (stderr, "JSON guard: %s (depth %d, %d items)\n", what, shape.depth, shape.items);
    std::abort();
}

void expectWithinBounds (const char* which, const JsonShape& shape)
{
    if (shape.depth > JsonGuard::maxDepth || shape.items > itemBound)
        fail (which, shape);
}

// Whatever the guard accepts: the parser must read it, as both the guard's text and the input,
// into trees within the bounds. And the guard must count no fewer items and levels than the
// parser builds, so that an input which hides a bracket or a comma from it is caught without
// having to pass a bound on its own: allowed one item less than the parser built, or wrapped in
// brackets up to one level deeper than allowed, the same text is refused.
void compare (const uint8_t* data, size_t size)
{
    const auto guarded = JsonGuard::parse (data, size, itemBound);

    if (guarded.isVoid())
        return;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::var alone;

    if (juce::JSON::parse (text, alone).failed())
        fail ("the parser refuses what the guard accepted", {});

    const auto ours = tallowfen::test::shapeOf (guarded);
    const auto theirs = tallowfen::test::shapeOf (alone);
    expectWithinBounds ("the guard let a larger tree through", ours);
    expectWithinBounds ("the parser reads the accepted text as a larger tree", theirs);

    const JsonShape built { juce::jmax (ours.depth, theirs.depth), juce::jmax (ours.items, theirs.items) };

    if (built.items > 0 && ! JsonGuard::parse (data, size, built.items - 1).isVoid())
        fail ("the guard counted fewer items than the parser built", built);

    const auto wraps = JsonGuard::maxDepth + 1 - built.depth;
    const auto wrapped = juce::String::repeatedString ("[", wraps) + text + juce::String::repeatedString ("]", wraps);

    if (! JsonGuard::parse (wrapped).isVoid())
        fail ("the guard counted fewer levels than the parser built", built);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    LargeStack::call ([data, size]
                      { compare (data, size); });
    return 0;
}
