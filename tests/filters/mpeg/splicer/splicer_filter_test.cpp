/*
 * Runs the splicer filter in a real graph and checks what it delivers. The fixture has ffmpeg
 * encode a numbered clip, cuts the stream into one chunk per GOP and gives each chunk the time of
 * its first frame. Splice sends the chunks through the filter and joins the output samples again,
 * so that ffmpeg can read the frame numbers back; the log tells which path the filter took. Two
 * further tests need no clip: they cover the output mode parameter and the property page that
 * shows it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/codec/media_types.h"
#include "common/codec/video_stream.h"
#include "common/interfaces/mpeg_codec.h"
#include "components/layer2/layer2_module.h"
#include "components/log/log_library.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "components/scaler/scaler_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/splicer/splicer_filter.h"
#include "filters/mpegutil/splicer.h"
#include "filters/video/video_module.h"
#include "../graph_fixtures.h"
#include "platform/graph/uuids.h"
#include "platform/system/registry.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"

namespace fw::mpeg {
namespace {

constexpr REFERENCE_TIME kFrame = 400000;

// The tests call this before creating the filter, because the splicer works with classes from
// several modules beside its own.
void RegisterAll() {
    test::RegisterModules();
    RegisterModule(video::VideoFiltersModule());
    RegisterModule(scaler::ScalerModule());
    RegisterModule(mpegvideo::EngineModule());
    RegisterModule(audrel::LibraryModule());
    RegisterModule(audrel::CompanionModule());
    RegisterModule(tlvnlog::LogModule());
    RegisterModule(splice::SpliceLibraryModule());
}

// The tests judge the filter by its log, so logging is switched on in the registry before any
// filter is created. ASSERT leaves only this function, not the test that called it.
void EnableLog() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, tlvnlog::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    const DWORD on = 1, level = 48;
    RegSetValueEx(key, "Active", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegSetValueEx(key, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof(level));
    RegCloseKey(key);
}

// Takes the whole log as it stands. A file that cannot be opened reads as an empty string.
std::string LogText() {
    std::ifstream in(tlvnlog::LogFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// The stream's GOPs as chunks, each with the time of its first frame in display order.
std::vector<test::Chunk> GopChunks(const std::vector<uint8_t>& s, std::vector<int>* pictures) {
    std::vector<size_t> starts;
    std::vector<int> counts;
    // The last sequence header not yet claimed by a group; SIZE_MAX stands for none.
    size_t sequence = SIZE_MAX;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        if (s[i + 3] == 0xB3) sequence = i;
        if (s[i + 3] == 0xB8) {
            // A sequence header ahead of the group belongs to the chunk, so the GOP starts there.
            // It is then forgotten, and a later group without a header of its own starts at its
            // own start code.
            starts.push_back(sequence != SIZE_MAX ? sequence : i);
            counts.push_back(0);
            sequence = SIZE_MAX;
        }
        // 0x00 is the picture start code. A picture seen before any group has no GOP to count for
        // and is skipped.
        if (s[i + 3] == 0x00 && !counts.empty()) ++counts.back();
    }
    std::vector<test::Chunk> chunks;
    int64_t frame = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A chunk ends where the next one starts; the last takes all that remains.
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        test::Chunk c;
        c.bytes.assign(s.begin() + ptrdiff_t(starts[k]), s.begin() + ptrdiff_t(end));
        // The time is set before this GOP's pictures are added: with 12 pictures each, the chunks
        // start at 0, 4800000 and 9600000.
        c.start = frame * kFrame;
        frame += counts[k];
        chunks.push_back(std::move(c));
    }
    *pictures = counts;
    return chunks;
}

// Builds the connection type with the stream's own sequence header in it. The size, shape and
// frame time are fixed here and must agree with the clip the fixture makes.
CMediaType Mpeg2TypeOf(const std::vector<uint8_t>& stream) {
    size_t length = stream.size();
    // `length` goes in as the bytes to search and comes back as the length of the header found.
    const uint8_t* header = FindSequenceHeader(stream.data(), &length);
    VIDEOINFOHEADER2 picture{};
    picture.rcSource = {0, 0, 320, 240};
    picture.rcTarget = picture.rcSource;
    picture.AvgTimePerFrame = kFrame;
    picture.dwPictAspectRatioX = 4;
    picture.dwPictAspectRatioY = 3;
    picture.bmiHeader.biSize = 40;
    picture.bmiHeader.biWidth = 320;
    picture.bmiHeader.biHeight = 240;
    CMediaType type;
    EXPECT_EQ(MakeMpegType(&type, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, picture, -1, header, uint32_t(length)), S_OK);
    // The pictures are progressive, as the stream's sequence says.
    reinterpret_cast<VIDEOINFOHEADER2*>(type.Format())->dwInterlaceFlags = 0;
    return type;
}

struct Spliced {
    test::Outcome outcome;
    std::vector<uint8_t> stream;
};

Spliced Splice(std::vector<test::Chunk> chunks, const CMediaType& type) {
    Spliced run;
    ComPtr<IBaseFilter> filter = test::NewFilter(CLSID_TalverneMpeg2Splicer);
    EXPECT_TRUE(filter);
    // EXPECT above does not leave the function, so a missing filter returns an empty run here.
    if (!filter) return run;
    run.outcome = test::RunThrough(filter.Get(), type, std::move(chunks), MEDIATYPE_Video);
    // The payloads joined in delivery order form a plain elementary stream again.
    for (const auto& s : run.outcome.samples) run.stream.insert(run.stream.end(), s.bytes.begin(), s.bytes.end());
    return run;
}

std::filesystem::path Save(const std::vector<uint8_t>& bytes, const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / name;
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

class SplicerFilter : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        RegisterAll();
        EnableLog();
        // A constant-rate stream with closed GOPs, as a disc's would be.
        fw::test::VideoSpec spec;
        // Four GOPs of 12 frames with the encoder settings below.
        spec.frames = 48;
        // The pictures carry their numbers, so a lost, repeated or misplaced frame can be told
        // after decoding.
        const auto raw = fw::test::MakeNumberedVideo(spec);
        const auto coded = std::filesystem::temp_directory_path() / "splicer_input.m2v";
        const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", raw.string(), "-c:v", "mpeg2video", "-b:v",
                                             "4M", "-minrate", "4M", "-maxrate", "4M", "-bufsize", "1835008", "-g", "12",
                                             "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000", "-f", "mpeg2video", coded.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        clip = ReadFile(coded);
        chunks = GopChunks(clip, &pictures);
        // The tests reach as far as `chunks[3]`.
        ASSERT_GE(chunks.size(), 4u);
        type = Mpeg2TypeOf(clip);
    }
    std::vector<uint8_t> clip;
    std::vector<test::Chunk> chunks;
    std::vector<int> pictures;
    CMediaType type;
};

TEST_F(SplicerFilter, DeliversEveryFrameOfAStreamWhoseTimesFitItsGops) {
    const Spliced run = Splice(chunks, type);
    ASSERT_TRUE(run.outcome.completed);
    ASSERT_EQ(run.outcome.samples.size(), 48u);
    for (size_t i = 0; i < run.outcome.samples.size(); ++i)
        EXPECT_EQ(run.outcome.samples[i].start, REFERENCE_TIME(i) * kFrame) << i;
    std::vector<int> expected(48);
    for (int i = 0; i < 48; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(fw::test::ReadFrameNumbersWithFfmpeg(Save(run.stream, "filter_clean.m2v")), expected);
    // Every GOP went to the engine as it was and was copied.
    const std::string log = LogText();
    // Both checks are for absence: neither a recompression nor a cut or an extension may be
    // logged.
    EXPECT_EQ(log.find("Recompress"), std::string::npos) << log;
    EXPECT_EQ(log.find("have to"), std::string::npos) << log;
}

TEST_F(SplicerFilter, CutsAGopWhoseNextSyncTimeIsEarlyAndRepeatsWhenItIsLate) {
    // The third GOP comes three frames early, the fourth two frames late.
    auto moved = chunks;
    // By frame number the third GOP now starts at 24 - 3 = 21 and the fourth at 36 - 1 = 35. That
    // leaves 9 frames of time for the second GOP and 14 for the third, which is what makes the
    // fourth two frames late.
    moved[2].start -= 3 * kFrame;
    moved[3].start -= 1 * kFrame;
    const Spliced run = Splice(moved, type);
    ASSERT_TRUE(run.outcome.completed);
    const std::string log = LogText();
    EXPECT_NE(log.find("have to cut GOP"), std::string::npos) << log;
    EXPECT_NE(log.find("have to extend GOP"), std::string::npos) << log;
    // Frames follow the time stamps: the early GOP loses three, and each GOP after it, which now
    // falls short of its next sync time by two frames, gets one repeat.
    EXPECT_EQ(run.outcome.samples.size(), 47u) << log;
    const auto numbers = fw::test::ReadFrameNumbersWithFfmpeg(Save(run.stream, "filter_moved.m2v"));
    std::string shown;
    for (int n : numbers) shown += std::to_string(n) + " ";
    // One sample must hold one decodable picture, also where frames were cut or repeated.
    EXPECT_EQ(numbers.size(), run.outcome.samples.size()) << shown;
}

TEST(SplicerFilterSettings, RefusesOtherOutputModesAndThePageShowsWhatItKept) {
    RegisterAll();
    ComPtr<IBaseFilter> filter = test::NewFilter(CLSID_TalverneMpeg2Splicer);
    ASSERT_TRUE(filter);
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    LONG mode = 0;
    EXPECT_EQ(params->GetParam(kParamOutputMode, &mode), S_OK);
    EXPECT_EQ(mode, 7);
    // Setting the mode it already has is accepted; another mode and an unknown parameter number
    // are both refused.
    EXPECT_EQ(params->SetParam(kParamOutputMode, 7), S_OK);
    EXPECT_EQ(params->SetParam(kParamOutputMode, 3), E_INVALIDARG);
    EXPECT_EQ(params->SetParam(100, 1), E_INVALIDARG);
    void* push = nullptr;
    EXPECT_EQ(filter->QueryInterface(tlvnMPEG::IPushStream::kIid, &push), E_NOINTERFACE);

}

TEST(SplicerFilterSettings, ThePagesWindowRefusesSvcdAndShowsVcdAgain) {
    RegisterAll();
    fw::test::StartTestUi();
    ComPtr<IBaseFilter> filter = test::NewFilter(CLSID_TalverneMpeg2Splicer);
    ASSERT_TRUE(filter);
    // The frame takes its objects and pages as spans; these two locals each serve as a span of
    // one.
    IUnknown* object = filter.Get();
    const CLSID page_id = CLSID_SplicerProp;
    PropertyFrame frame;
    ASSERT_EQ(frame.Open(nullptr, POINT{20, 20}, "Splicer", std::span(&object, 1), std::span(&page_id, 1)), S_OK);
    // Lets the page handle its waiting messages before its controls are looked at.
    PumpPending();
    EXPECT_EQ("MPEG Splicer", frame.PageTitle(0));
    const HWND page = frame.PageWindow();
    EXPECT_TRUE(fw::test::IsButtonChecked(page, 122));
    // The click changes the page alone. The filter hears of it at Apply, refuses, and the page
    // goes back to the mode the filter kept.
    fw::test::ClickButton(page, 123);
    EXPECT_TRUE(fw::test::IsButtonChecked(page, 123));
    frame.PressButton(ID_APPLY_NOW);
    PumpPending();
    EXPECT_TRUE(fw::test::IsButtonChecked(page, 122)) << "SVCD is refused: the page shows VCD again";
    EXPECT_FALSE(fw::test::IsButtonChecked(page, 123));
    EXPECT_EQ(IDCANCEL, fw::test::CloseFrameWith(frame, IDCANCEL));
}

}  // namespace
}  // namespace fw::mpeg
