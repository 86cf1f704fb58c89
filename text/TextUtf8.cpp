#include "TextUtf8.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace tallowfen::text
{

namespace
{
    // The Unicode standard's table of well-formed UTF-8 byte sequences: for each range of lead
    // bytes, how many bytes follow and the range of the first of them (which rules out overlong
    // forms, surrogates and values above U+10FFFF); every later byte is 80 to BF. A lead byte
    // in no row (80 to C1, F5 to FF) is never well-formed.
    struct LeadBytes
    {
        unsigned char first, last;
        size_t following;
        unsigned char lowest, highest;
    };

    constexpr LeadBytes wellFormedLeads[] = {
        { 0xc2, 0xdf, 1, 0x80, 0xbf },
        { 0xe0, 0xe0, 2, 0xa0, 0xbf },
        { 0xe1, 0xec, 2, 0x80, 0xbf },
        { 0xed, 0xed, 2, 0x80, 0x9f },
        { 0xee, 0xef, 2, 0x80, 0xbf },
        { 0xf0, 0xf0, 3, 0x90, 0xbf },
        { 0xf1, 0xf3, 3, 0x80, 0xbf },
        { 0xf4, 0xf4, 3, 0x80, 0x8f },
    };
} // namespace

bool isWellFormedUtf8 (std::string_view s) noexcept
{
    for (size_t i = 0; i < s.size();)
    {
        const auto lead = (unsigned char) s[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto* row = std::find_if (std::begin (wellFormedLeads), std::end (wellFormedLeads), [lead] (const LeadBytes& r)
                                        { return lead >= r.first && lead <= r.last; });

        if (row == std::end (wellFormedLeads) || s.size() - i <= row->following)
            return false;

        for (size_t k = 1; k <= row->following; ++k)
        {
            const auto c = (unsigned char) s[i + k];

            if (c < (k == 1 ? row->lowest : 0x80) || c > (k == 1 ? row->highest : 0xbf))
                return false;
        }

        i += row->following + 1;
    }

    return true;
}

} // namespace tallowfen::text
