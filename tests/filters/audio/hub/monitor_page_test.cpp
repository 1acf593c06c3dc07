// The hub's settings page in the property frame over a real hub: the lists it offers for each wave
// format and channel code, what applying writes, and its icon.

#include "filters/audio/hub/monitor_page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../../mpeg/graph_fixtures.h"
#include "filters/audio/hub/audio_codec.h"
#include "platform/text/resource_library.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::audiohub {
namespace {

using Page = CAudioCodecProperties;

LONG SelectedValue(HWND page, int box) {
    const LRESULT index = ::SendMessage(::GetDlgItem(page, box), CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : LONG(::SendMessage(::GetDlgItem(page, box), CB_GETITEMDATA, WPARAM(index), 0));
}

int Count(HWND page, int box) { return int(::SendMessage(::GetDlgItem(page, box), CB_GETCOUNT, 0, 0)); }

// Chooses the entry with `value` in a box, as a user's choice tells the page.
void Choose(HWND page, int box, LONG value) {
    const HWND list = ::GetDlgItem(page, box);
    for (int i = 0; i < Count(page, box); ++i) {
        if (LONG(::SendMessage(list, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
            ::SendMessage(list, CB_SETCURSEL, WPARAM(i), 0);
            ::SendMessage(page, WM_COMMAND, MAKEWPARAM(box, CBN_SELCHANGE), LPARAM(list));
            return;
        }
    }
    ADD_FAILURE() << "no entry " << value << " in box " << box;
}

class MonitorPage : public ::testing::Test {
protected:
    void SetUp() override {
        mpeg::test::RegisterModules();
        RegisterModule(SoundHubModule());
        hub = mpeg::test::NewFilter(CLSID_TalverneAudioCodec);
        ASSERT_TRUE(hub);
        hub->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        test::StartTestUi();
    }
    void Open() {
        ASSERT_TRUE(test::OpenPagesOf(hub.Get(), frame, "Audio Codec"));
        page = frame.PageWindow();
        ASSERT_TRUE(page);
    }

    ComPtr<IBaseFilter> hub;
    ComPtr<IGetSetParam> params;
    PropertyFrame frame;
    HWND page = nullptr;
};

TEST_F(MonitorPage, OffersTheListsThatFitTheWaveFormatAndChannels) {
    Open();
    EXPECT_EQ("AudioCodec", frame.PageTitle(0));
    EXPECT_EQ(1, SelectedValue(page, Page::kWaveList));
    EXPECT_EQ(12, Count(page, Page::kCodingList));
    // PCM has no bit rate: the box is off and shows the stereo layer II rates at first.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, Page::kBitRateList)));
    EXPECT_EQ(10, Count(page, Page::kBitRateList));
    EXPECT_EQ(192000, SelectedValue(page, Page::kBitRateList));
    test::SaveFramePicture(frame, "audio_codec_page");

    Choose(page, Page::kWaveList, 80);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, Page::kBitRateList)));
    EXPECT_EQ(2, Count(page, Page::kCodingList));
    Choose(page, Page::kBitRateList, 384000);
    Choose(page, Page::kWaveList, 146);
    EXPECT_EQ(4, Count(page, Page::kCodingList));
    EXPECT_EQ(8, Count(page, Page::kBitRateList));
    EXPECT_EQ(384000, SelectedValue(page, Page::kBitRateList));
    // Six channels: 48 kHz only, and the two rates that carry them.
    Choose(page, Page::kCodingList, 135);
    EXPECT_EQ(1, Count(page, Page::kRateList));
    EXPECT_EQ(48000, SelectedValue(page, Page::kRateList));
    EXPECT_EQ(2, Count(page, Page::kBitRateList));
    EXPECT_EQ(384000, SelectedValue(page, Page::kBitRateList));

    // A rate that the mono list lacks gives way to the mono default.
    Choose(page, Page::kWaveList, 80);
    Choose(page, Page::kCodingList, 2);
    Choose(page, Page::kBitRateList, 256000);
    Choose(page, Page::kCodingList, 1);
    EXPECT_EQ(128000, SelectedValue(page, Page::kBitRateList));
}

TEST_F(MonitorPage, ApplyingWritesTheChosenSettingsToTheHub) {
    Open();
    Choose(page, Page::kWaveList, 146);
    Choose(page, Page::kCodingList, 135);
    Choose(page, Page::kBitRateList, 448000);
    test::ClickButton(page, Page::kSpdifBox);
    EXPECT_EQ(IDOK, test::CloseFrameWith(frame, IDOK));
    const std::pair<LONG, LONG> expected[] = {
        {kParamWaveFormat, 146}, {kParamChannelCode, 135}, {kParamSampleRate, 48000},
        {kParamBitRate, 448000}, {kParamSpdif, 1},         {kParamFixOutput, 1},
    };
    for (const auto& [id, value] : expected) {
        LONG got = 0;
        EXPECT_EQ(S_OK, params->GetParam(id, &got));
        EXPECT_EQ(value, got) << id;
    }
}

// The hub's icon, drawn in the common picture library, stands at the top left of the page.
TEST_F(MonitorPage, ShowsItsIcon) {
    FW_REQUIRE_FFMPEG();
    const auto saved = resources::Chain();
    resources::SetChain({ResourceLibrary::Open(resources::Folder() + "/FaceResBmp.fwres")});
    Open();
    const std::string picture = (test::ProcessHome().Root() / "page.png").string();
    ASSERT_TRUE(ui::SaveWindowPicture(page, picture));
    resources::SetChain(saved);
    // One grey pixel per dialog unit of the 200 x 160 page.
    const auto grey = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-i", picture, "-vf", "scale=200:160",
                                     "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    ASSERT_TRUE(grey.ok());
    ASSERT_EQ(grey.output.size(), 200u * 160u);
    const auto mean = [&](int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += uint8_t(grey.output[size_t(y) * 200 + size_t(x)]);
        return sum / ((x1 - x0) * (y1 - y0));
    };
    // The icon's 20 x 20 units at 14, 10 against the bare margin beside it.
    EXPECT_GT(std::abs(mean(17, 13, 31, 27) - mean(0, 0, 10, 8)), 30.0);
}

}  // namespace
}  // namespace fw::audiohub
