/*
 * Checks GUIDs as text, as stored bytes, as ordered and hashed keys, and as freshly created
 * values. One sample value passes through the fw helpers and the platform-style calls, so both
 * sets must agree on the same braced, upper-case text. Parsing is more lenient than writing:
 * lower-case digits and missing braces are accepted.
 */
#include "platform/object/guid.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "platform/object/memory.h"

namespace {

constexpr GUID kSample = fw::MakeGuid("{FD2EED86-A94A-4231-8D97-860268981181}");

TEST(Guid, TextRoundTripsInBothDirections) {
    EXPECT_EQ(kSample.Data1, 0xFD2EED86u);
    EXPECT_EQ(kSample.Data2, 0xA94A);
    EXPECT_EQ(kSample.Data3, 0x4231);
    EXPECT_EQ(kSample.Data4[0], 0x8D);
    EXPECT_EQ(kSample.Data4[7], 0x81);
    EXPECT_EQ(fw::GuidToString(kSample), "{FD2EED86-A94A-4231-8D97-860268981181}");

    for (const char* text :
         {"{fd2eed86-a94a-4231-8d97-860268981181}", "FD2EED86-A94A-4231-8D97-860268981181"}) {
        SCOPED_TRACE(text);
        const auto parsed = fw::ParseGuid(std::string_view(text));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, kSample);
    }
    const auto wide = fw::GuidToWideString(kSample);
    EXPECT_EQ(fw::ParseGuid(std::u16string_view(wide)), kSample);
}

TEST(Guid, MalformedTextIsRefused) {
    // The cases are no text, braces alone, one digit too few, one too many, an underscore for a
    // dash, a non-hex letter, the wrong brackets, and an opening brace without its partner.
    for (const char* text :
         {"", "{}", "{FD2EED86-A94A-4231-8D97-86026898118}", "{FD2EED86-A94A-4231-8D97-8602689811811}",
          "{FD2EED86-A94A-4231-8D97_860268981181}", "{FD2EED86-A94A-4231-8D97-86026898118G}",
          "(FD2EED86-A94A-4231-8D97-860268981181)", "{FD2EED86-A94A-4231-8D97-860268981181"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fw::ParseGuid(std::string_view(text)));
    }
    // The value starts as a real GUID, so the last check proves that a failed parse clears the
    // output.
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromString(u"{not a guid}", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
}

TEST(Guid, PlatformCallsWriteAndReadTheBracedForm) {
    char16_t buffer[39];
    // The text has 38 characters and needs one more for the terminator. A buffer of 38 is
    // therefore refused with 0, and success returns 39, terminator included.
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);
    ASSERT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{FD2EED86-A94A-4231-8D97-860268981181}");

    CLSID back{};
    EXPECT_EQ(CLSIDFromString(buffer, &back), S_OK);
    EXPECT_EQ(back, kSample);

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), std::u16string(buffer));
    CoTaskMemFree(allocated);
}

TEST(Guid, StoredBytesPutTheFirstThreeFieldsLittleEndian) {
    const auto bytes = fw::GuidToBytes(kSample);
    // Data1 is 0xFD2EED86 and is stored as 86 ED 2E FD, while the eight bytes of Data4 keep the
    // order of the text.
    const std::array<BYTE, 16> expected{0x86, 0xED, 0x2E, 0xFD, 0x4A, 0xA9, 0x31, 0x42,
                                        0x8D, 0x97, 0x86, 0x02, 0x68, 0x98, 0x11, 0x81};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(fw::GuidFromBytes(bytes.data()), kSample);
}

TEST(Guid, OrdersAndHashesByValue) {
    const GUID a = fw::MakeGuid("{00000001-0000-0000-0000-000000000000}");
    const GUID b = fw::MakeGuid("{00000000-0000-0000-0000-000000000001}");
    EXPECT_LT(b, a);
    EXPECT_NE(a, b);
    std::unordered_set<GUID> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Guid, CreatedGuidsAreVersionFourAndDistinct) {
    std::set<GUID> seen;
    for (int i = 0; i < 1000; ++i) {
        GUID guid;
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10, the standard variant.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
