#include "platform/object/utf.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(Utf, WideTextCarriesEveryCharacterAndTheBytesOfOtherEncodings) {
    // Characters of one to four bytes, and the bytes of a name in Latin-1 and of cut sequences.
    for (const std::string text : {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC", "F\xE9rien.avi", "\xE2\x82", "\xFF\xFEz",
                                   "\xEF\xBF\xBD"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    EXPECT_EQ(Utf8ToUtf16("A\xC3\xA9"), (std::u16string{u'A', 0x00E9}));
    EXPECT_EQ(Utf8ToUtf16("F\xE9"), (std::u16string{u'F', 0xDCE9}));
    // Other unpaired surrogates have no byte to stand for.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x', 0xDC20}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

}  // namespace
}  // namespace fw
