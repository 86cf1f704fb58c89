#include "NoticesOverlay.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The Windows build embeds the notices with Windows line ends; the committed text has LF ends.
namespace
{
std::string withCrLf (const std::string& lf)
{
    std::string crlf;
    crlf.reserve (lf.size() + lf.size() / 16);
    for (const char c : lf)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}
} // namespace

TEST (WindowsNotices, EmbedsTheCommittedTextWithCrLfLineEnds)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (TF_NOTICES_LF_FILE).loadFileAsData (bytes)) << TF_NOTICES_LF_FILE;
    const std::string lf (static_cast<const char*> (bytes.getData()), bytes.getSize());
    ASSERT_NE (lf.find ('\n'), std::string::npos);
    ASSERT_EQ (lf.find ('\r'), std::string::npos) << "the committed text has LF line ends only";

    const auto embedded = tallownotices::noticesText();
    const std::string shown (embedded.toRawUTF8(), embedded.getNumBytesAsUTF8());
    const auto expected = withCrLf (lf);
    const auto common = std::min (shown.size(), expected.size());
    const auto firstDifference = std::mismatch (shown.begin(), shown.begin() + static_cast<std::ptrdiff_t> (common), expected.begin()).first - shown.begin();
    EXPECT_TRUE (shown == expected) << "the embedded text (" << shown.size() << " bytes) differs from the expected ("
                                    << expected.size() << " bytes) from byte " << firstDifference;
}
