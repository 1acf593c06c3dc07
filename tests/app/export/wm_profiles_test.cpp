/*
 * Checks how the profile list gathers custom files and system profiles, and how it fits them to
 * the current video standard. The fixture points the settings at an empty folder, and a list reads
 * that folder when it is constructed, so files and path must be in place before then. The video
 * standard works differently: it is looked up when a profile is requested, so one list serves both
 * standards.
 */
#include "app/export/wm_profiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../model/model_fixture.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// A profile document of one video and one audio stream, as UTF-16 with its byte-order mark.
std::string Utf16Profile(int width, int height, int avg) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        "<profile version=\"589824\" name=\"Own profile\" description=\"test\">\n"
        " <streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" bitrate=\"500000\">\n"
        "  <wmmediatype subtype=\"{32564D57-0000-0010-8000-00AA00389B71}\">\n"
        "   <videoinfoheader avgtimeperframe=\"" + std::to_string(avg) + "\">\n"
        "    <bitmapinfoheader biwidth=\"" + std::to_string(width) + "\" biheight=\"" + std::to_string(height) +
        "\" bicompression=\"WMV2\"/>\n"
        "   </videoinfoheader>\n"
        "  </wmmediatype>\n"
        " </streamconfig>\n"
        " <streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\" bitrate=\"64000\">\n"
        "  <wmmediatype><waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" wBitsPerSample=\"16\"/>"
        "</wmmediatype>\n"
        " </streamconfig>\n"
        "</profile>\n";
    std::string out = "\xFF\xFE";
    // Each character becomes two bytes, low byte first, to match the FF FE mark: '<' turns into 3C
    // 00. This holds because the text is pure ASCII.
    for (char c : xml) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class WmProfilesTest : public test::ModelTest {
protected:
    WmProfilesTest() {
        _folder = HomePath("WmProfiles");
        std::filesystem::create_directories(_folder);
        wm_settings::SetWmProfilePath(_settings, _folder);
    }
    std::string _folder;
};

TEST_F(WmProfilesTest, OneCustomFileComesFirstThenTheSystemProfiles) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the list looks for them. Binary mode keeps the UTF-16 bytes unaltered.
    std::ofstream(_folder + "/TlvnMediumQuality.prx", std::ios::binary) << Utf16Profile(320, 240, 333667);
    std::ofstream(_folder + "/TlvnHighQuality.prx", std::ios::binary) << "not a profile";
    WmProfileList list;
    ASSERT_TRUE(list.IsInitialized());
    // The ranges are half-open and follow one another: the one readable file fills [0, 1), the
    // spare range [1, 1) is empty and the system profiles start at 1. The unreadable file takes no
    // slot.
    EXPECT_EQ(list.custom_begin, 0);
    EXPECT_EQ(list.custom_end, 1);
    EXPECT_EQ(list.spare_begin, 1);
    EXPECT_EQ(list.spare_end, 1);
    EXPECT_EQ(list.system_begin, 1);
    EXPECT_GT(list.system_end, list.system_begin);
    _settings.SetVideoStandard(0);
    const WmProfile custom = list.GetProfile(0);
    ASSERT_TRUE(custom.valid);
    EXPECT_EQ(custom.name, AString::LoadResourceString(ids::kWmMediumName));
    EXPECT_EQ(custom.short_name, AString::LoadResourceString(ids::kWmMediumShortName));
    // This rate is not the 500000 written in the document. It comes from the list's own table of
    // custom files, as do the rates checked in the last test.
    EXPECT_EQ(custom.video_bit_rate, 690000);
    EXPECT_EQ(custom.width, 320);
    EXPECT_EQ(custom.audio_sample_rate, 44100);
    EXPECT_EQ(custom.file_path, _folder + "/TlvnMediumQuality.prx");
    // An index just past the end or below zero yields a profile marked invalid.
    EXPECT_FALSE(list.GetProfile(list.GetCount()).valid);
    EXPECT_FALSE(list.GetProfile(-1).valid);
}

TEST_F(WmProfilesTest, ProfilesFollowTheVideoStandard) {
    WmProfileList list;
    int pal = -1;
    for (int i = list.system_begin; i < list.system_end; ++i) {
        _settings.SetVideoStandard(1);
        // Remembers the last index whose name mentions PAL; -1 means none was found. The same
        // index is then read under the other standard and must change its name, size and frame
        // duration.
        if (list.GetProfile(i).name.find("PAL") != std::string::npos) pal = i;
    }
    ASSERT_GE(pal, 0);
    _settings.SetVideoStandard(0);
    const WmProfile ntsc = list.GetProfile(pal);
    EXPECT_NE(ntsc.name.find("NTSC"), std::string::npos);
    EXPECT_EQ(ntsc.width, 320);
    EXPECT_EQ(ntsc.height, 240);
    EXPECT_EQ(ntsc.frame_duration, 333667);
}

TEST(WmProfileList, ConvertsFrameFormatsBetweenStandards) {
    // Holds the input size, frame duration in 100 ns units and target standard, then the expected
    // size, duration and result. Going to PAL scales the width by 9/8 and the height by 6/5, so
    // 640x480 becomes 720x576.
    struct Case { int32_t w, h; int64_t d; int32_t standard; int32_t ew, eh; int64_t ed; HRESULT hr; };
    const Case cases[] = {
        {320, 240, 333667, 1, 360, 288, 400000, S_OK},   // PAL turns 320x240 into 360x288
        {640, 480, 500000, 1, 720, 576, 500000, S_OK},   // 20 fps stays
        {640, 480, 333333, 1, 720, 576, 400000, S_OK},   // 30 fps lies near 29.97
        {360, 288, 400000, 0, 320, 240, 333667, S_OK},
        {720, 576, 800000, 0, 640, 480, 666666, S_OK},
        {320, 240, 333667, 2, 320, 240, 333667, E_FAIL},  // a third standard changes nothing
        {320, 240, (int64_t{1} << 32) + 666666, 1, 360, 288, 800000, S_OK},  // only the low word counts
    };
    for (const auto& c : cases) {
        // The conversion works in place, so it gets copies. That also shows that the E_FAIL case
        // leaves its values untouched.
        int32_t w = c.w, h = c.h;
        int64_t d = c.d;
        EXPECT_EQ(WmProfileList::ConvertFrameFormat(&w, &h, &d, c.standard), c.hr);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
        EXPECT_EQ(d, c.ed);
    }
    EXPECT_EQ(WmProfileList::ConvertFrameFormat(nullptr, nullptr, nullptr, 0), E_POINTER);
}

TEST_F(WmProfilesTest, TheSelectedProfileIsMadeInTheCurrentStandard) {
    WmProfileList list;
    _settings.SetVideoStandard(1);
    wm_settings::SetWmProfile(_settings, list.system_begin + 1);  // an NTSC broadband profile
    wmruntime::Profile profile;
    ASSERT_EQ(list.CreateSelectedProfile(&profile), S_OK);
    ASSERT_FALSE(profile.streams.empty());
    // The stored profile is 320x240, so 360x288 proves that the conversion was applied to the
    // created streams as well.
    EXPECT_EQ(profile.streams[0].width, 360);
    EXPECT_EQ(profile.streams[0].height, 288);
    // Storing an index beyond the list is accepted, and the failure appears only when the profile
    // is created.
    wm_settings::SetWmProfile(_settings, 999);
    EXPECT_EQ(list.CreateSelectedProfile(&profile), E_FAIL);
    // The bad index is still selected here, so E_POINTER shows that a null output takes precedence
    // over it.
    EXPECT_EQ(list.CreateSelectedProfile(nullptr), E_POINTER);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST_F(WmProfilesTest, TheShippedProfileFilesAllLoad) {
    const char* data = std::getenv("FW_TEST_DATA");
    if (!data) GTEST_SKIP() << "FW_TEST_DATA does not name the test data";
    // Climbs two levels from the data folder, so /a/tests/data leads to
    // /a/resources/content/wmprofiles.
    const std::filesystem::path shipped =
        std::filesystem::path(data).parent_path().parent_path() / "resources/content/wmprofiles";
    // Replaces the empty folder set by the fixture, and has to come before the list is
    // constructed.
    wm_settings::SetWmProfilePath(_settings, shipped.string());
    WmProfileList list;
    // With all three files loaded, list index i matches row i of kCustomFiles. A file that failed
    // to load would shift those after it, so the count is asserted first.
    ASSERT_EQ(list.custom_end - list.custom_begin, 3);
    for (int i = 0; i < 3; ++i) {
        const WmProfile profile = list.GetProfile(i);
        EXPECT_TRUE(profile.valid);
        EXPECT_EQ(profile.video_bit_rate, WmProfileList::kCustomFiles[i].video_bit_rate);
        EXPECT_EQ(profile.video_streams, 1);
        EXPECT_EQ(profile.audio_streams, 1);
    }
}

}  // namespace
}  // namespace fw
