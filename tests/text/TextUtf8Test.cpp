#include "TextUtf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

using tallowfen::text::isWellFormedUtf8;

namespace
{

// Well-formedness worked out from the encoding's bit patterns rather than from a table of lead
// bytes: the lead's high bits give the length, each later byte is 10xxxxxx, and the value they
// carry is no NUL, needs that length (no shorter form exists), is no surrogate and is at most
// U+10FFFF.
bool wellFormedByDefinition (const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const auto lead = (unsigned char) s[i];
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                            : (lead >> 4) == 0xe   ? 3
                                            : (lead >> 3) == 0x1e  ? 4
                                                                   : 0;

        if (length == 0 || s.size() - i < length)
            return false;

        std::uint32_t value = length == 1 ? lead : (std::uint32_t) (lead & (0x7f >> length));

        for (size_t k = 1; k < length; ++k)
        {
            const auto c = (unsigned char) s[i + k];

            if ((c >> 6) != 0x2)
                return false;

            value = (value << 6) | (c & 0x3f);
        }

        const std::uint32_t shortest[] = { 0, 0x1, 0x80, 0x800, 0x10000 };

        if (value < shortest[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return false;

        i += length;
    }

    return true;
}

} // namespace

// Every text of one, two and three bytes, and four-byte texts over every lead and second byte
// with the later bytes at the edges of each byte class.
TEST (TextUtf8, AgreesWithTheEncodingsDefinition)
{
    const auto expectAgreement = [] (const std::string& s)
    {
        // A continuation byte lies just past the end, so a check that reads beyond it would
        // complete a sequence that the text cuts short.
        const auto followed = s + '\x80';
        const auto checked = isWellFormedUtf8 (std::string_view (followed.data(), s.size()));

        if (checked != wellFormedByDefinition (s))
        {
            std::string hex;
            for (const auto c : s)
                hex += " " + std::to_string ((unsigned char) c);
            ADD_FAILURE() << "bytes" << hex << ": the check says " << checked;
            return false;
        }

        return true;
    };

    EXPECT_TRUE (isWellFormedUtf8 (""));
    std::string s;

    for (int a = 0; a < 256; ++a)
    {
        if (! expectAgreement (std::string (1, (char) a)))
            return;

        for (int b = 0; b < 256; ++b)
        {
            s = { (char) a, (char) b };

            if (! expectAgreement (s))
                return;

            s += ' ';

            for (int c = 0; c < 256; ++c)
            {
                s[2] = (char) c;

                if (! expectAgreement (s))
                    return;
            }

            for (const int c : { 0x00, 0x7f, 0x80, 0xbf, 0xc0, 0xff })
                for (const int d : { 0x00, 0x7f, 0x80, 0xbf, 0xc0, 0xff })
                    if (! expectAgreement ({ (char) a, (char) b, (char) c, (char) d }))
                        return;
        }
    }
}
