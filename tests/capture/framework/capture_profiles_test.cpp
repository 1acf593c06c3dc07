#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/framework/capture_profiles.h"

namespace fw::capture {
namespace {

// Resources 1, 2, ... in the order given.
class Texts final : public ProfileResources {
public:
    explicit Texts(std::vector<std::string> texts) : _texts(std::move(texts)) {}
    const std::string* Find(WORD id) const override {
        // Zero has to be turned away before the subtraction, as ids count from 1. An id past the
        // end gives null, which is how a test names a missing resource: with two texts, 7 is
        // missing. The pointer leads into this object's own vector, so it holds only while the
        // object lives.
        return id >= 1 && id <= _texts.size() ? &_texts[id - 1] : nullptr;
    }

private:
    std::vector<std::string> _texts;
};

std::string Profile(const std::string& attributes, const std::string& standard = "PAL") {
    // Lines end in a bare carriage return, so the reader has to cope with text that has no line
    // feeds. The attributes go in as they are, which lets a case leave one out or spoil it.
    return "<?xml version=\"1.0\"?>\r<ParameterSet " + attributes + ">\r\t<VideoStandard>" + standard +
           "</VideoStandard>\r</ParameterSet>\r";
}

TEST(CaptureProfiles, ListsOnlyCompleteProfilesAndTakesOnlyABracedId) {
    const std::string kId = "{642394CE-1870-47f8-9C9B-D59DA28524B0}";
    struct Case {
        std::string text;
        bool listed;
        bool own_id;  // listed under the document's id, not a fresh one
        ULONG rank;
    };
    // A missing class, an empty name, and a rank that is absent or 0 each keep a profile off the
    // list, as does a tag that never closes. The rank is read leniently: ' 2 best' counts as 2. A
    // bad id costs only the id: substr(1, 36) strips the braces, and the profile is still listed,
    // under a new id.
    const std::vector<Case> cases{
        {Profile("ProfileClass='AVI' ProfileName='Best' ProfileRank='3' ProfileId='" + kId + "'"), true, true, 3},
        {Profile("ProfileClass='AVI' ProfileName='Best' ProfileRank='0' ProfileId='" + kId + "'"), false, false, 0},
        {Profile("ProfileClass='AVI' ProfileName='Best' ProfileId='" + kId + "'"), false, false, 0},
        {Profile("ProfileClass='AVI' ProfileName='' ProfileRank='1' ProfileId='" + kId + "'"), false, false, 0},
        {Profile("ProfileName='Best' ProfileRank='1' ProfileId='" + kId + "'"), false, false, 0},
        // A rank beyond 32 bits stops at the limit rather than wrapping to 0.
        {Profile("ProfileClass='AVI' ProfileName='Best' ProfileRank='4294967296' ProfileId='" + kId + "'"), true,
         true, 0x7FFFFFFF},
        {Profile("ProfileClass='AVI' ProfileName='Best' ProfileRank=' 2 best'"), true, false, 2},
        {Profile("ProfileClass='AVI' ProfileName='Best' ProfileRank='2' ProfileId='" + kId.substr(1, 36) + "'"), true,
         false, 2},
        {"<ParameterSet ProfileClass='AVI' ProfileName='Best' ProfileRank='3'", false, false, 0},
    };
    for (const Case& c : cases) {
        const Texts texts({c.text});
        const ULONG ids[] = {1, 0};
        const std::vector<CaptureProfile> first = BuildProfileList(ids, texts);
        ASSERT_EQ(first.size(), c.listed ? 1u : 0u) << c.text;
        if (!c.listed)
            continue;
        EXPECT_EQ(first[0].rank, c.rank) << c.text;
        EXPECT_EQ(first[0].video_standard, 1u);
        // The same input is listed twice because one listing can't tell a fresh id from a fixed
        // substitute; only two differing ids can.
        const std::vector<CaptureProfile> second = BuildProfileList(ids, texts);
        if (c.own_id) {
            EXPECT_EQ(first[0].id, *ParseGuid(std::string_view(kId))) << c.text;
        } else {
            EXPECT_NE(first[0].id, *ParseGuid(std::string_view(kId))) << c.text;
            EXPECT_NE(first[0].id, second[0].id) << "a fresh id at every listing: " << c.text;
        }
    }
}

TEST(CaptureProfiles, KeepsTheResourceOrderAndSkipsWhatIsMissing) {
    const Texts texts({Profile("ProfileClass='MPEG' ProfileName='A' ProfileRank='1'", "SECAM"),
                       Profile("ProfileClass='AVI' ProfileName='B' ProfileRank='3'", "Klingon")});
    // Only the low 16 bits of an entry count; 7 is missing; the list ends at 0.
    const ULONG ids[] = {0x10002, 7, 1, 0, 2};
    // 0x10002 has 2 in its low word, so B leads although it is the second resource; 1 then gives
    // A. The 2 behind the zero must not be read, or there would be three profiles.
    const std::vector<CaptureProfile> profiles = BuildProfileList(ids, texts);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "B");
    // An unknown standard name is no reason to drop the profile; it reads as 0, where PAL gives 1
    // and SECAM 2.
    EXPECT_EQ(profiles[0].video_standard, 0u);
    EXPECT_EQ(profiles[1].name, "A");
    EXPECT_EQ(profiles[1].profile_class, "MPEG");
    EXPECT_EQ(profiles[1].video_standard, 2u);
}

}  // namespace
}  // namespace fw::capture
