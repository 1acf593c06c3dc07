// The encoders' pages in their windows, against real filters.

#include <gtest/gtest.h>

#include <cstring>

#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/audio/audio_encoder_filter.h"
#include "filters/mpeg/encoder/encoder_page.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/uuids.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"
#include "encoder_fixtures.h"

namespace fw::mpeg {
namespace {

// CB_SETCURSEL moves the selection without notifying the parent, so the CBN_SELCHANGE that a
// user's click would cause is sent by hand. Without it the page would never learn of the choice.
// Pending messages are then pumped so that their effects are visible to the caller.
void Choose(HWND page, int list, int index) {
    ::SendMessage(::GetDlgItem(page, list), CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(page, list)));
    fw::PumpPending();
}

TEST(EncoderPages, TheVideoPageConstrainsToDvdAndRefusesVcdForPal) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    fw::test::StartTestUi();
    auto graph = test::NewGraph();
    // The source has no chunks: the connection alone gives the filter its picture size and rate,
    // and nothing is streamed.
    ComPtr<test::ChunkSource> source(new test::ChunkSource(test::I420Type(720, 576), {}));
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(filter.Get(), u"encoder");
    ASSERT_EQ(graph->ConnectDirect(test::PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                   test::PinOf(filter.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    fw::PropertyFrame frame;
    ASSERT_TRUE(fw::test::OpenPagesOf(filter.Get(), frame, "Talverne MPEG 2 Encoder"));
    const HWND page = frame.PageWindow();
    EXPECT_EQ("MPEG Encoder", frame.PageTitle(0));
    // Width and height are padded to four characters, hence the blanks before 720 and 576; the
    // rate comes from the 400000 in the input type.
    EXPECT_EQ(::GetWindowText(::GetDlgItem(page, kResolutionText)), " 720x 576, 25.00 fps");
    Choose(page, kConstraintList, 1);  // VCD
    EXPECT_EQ(::GetWindowText(::GetDlgItem(page, kStatusText)), "Resolution/Frame Rate not within VCD specifications");
    Choose(page, kConstraintList, 3);  // DVD
    fw::test::SaveFramePicture(frame, "mpeg_video_encoder");
    // The enabled Apply button shows that the page has reported a change to its frame.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame.Window(), ID_APPLY_NOW)));
    // Closing with IDOK makes the page write its settings, so the filter is read only after this.
    fw::test::CloseFrameWith(frame, IDOK);
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    // Pairs of parameter id and value. Among them 229 is the GOP, 230 the P distance, 243 the
    // buffer size and 249 the constraint code.
    const std::pair<LONG, LONG> expected[] = {{229, 12}, {230, 3}, {243, 112}, {249, 401}, {248, 3920000}, {233, 2}};
    for (const auto& [id, value] : expected) {
        LONG got = 0;
        params->GetParam(id, &got);
        EXPECT_EQ(got, value) << "id " << id;
    }
}

TEST(EncoderPages, TheAudioPageListsTheRatesOfItsModeAndWritesTheChoice) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpaEncoder);
    fw::test::StartTestUi();
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    // The mode is set before the page opens, because the list of rates is filled to match it: ten
    // for a single channel.
    ASSERT_EQ(params->SetParam(Cmd_MpaMode, kMpaSingleChannel), S_OK);
    fw::PropertyFrame frame;
    ASSERT_TRUE(fw::test::OpenPagesOf(filter.Get(), frame, "Talverne MPEG Layer-2 Audio Encoder"));
    const HWND page = frame.PageWindow();
    EXPECT_EQ("MPA Encoder", frame.PageTitle(0));
    EXPECT_EQ(::SendMessage(::GetDlgItem(page, CMPAEncoderProp::kRateList), CB_GETCOUNT, 0, 0), 10);
    EXPECT_FALSE(IsWindowEnabled(::GetDlgItem(page, CMPAEncoderProp::kModeList)));
    // The index counts from 0, and the layer-2 rates for one channel begin 32000, 48000, 56000.
    Choose(page, CMPAEncoderProp::kRateList, 2);  // 56000
    fw::test::ClickButton(page, CMPAEncoderProp::kPreciseButton);
    fw::test::ClickButton(page, CMPAEncoderProp::kCrcBox);
    fw::test::SaveFramePicture(frame, "mpeg_audio_encoder");
    fw::test::CloseFrameWith(frame, IDOK);
    // All three start at 0, which none of the expected values is, so a read that fails cannot pass
    // for a right answer.
    LONG rate = 0, precise = 0, crc = 0;
    params->GetParam(Cmd_MpaBitrate, &rate);
    params->GetParam(Cmd_MpaPrecise, &precise);
    params->GetParam(Cmd_MpaCrc, &crc);
    EXPECT_EQ(rate, 56000);
    EXPECT_EQ(precise, 1);
    EXPECT_EQ(crc, 1);
}

}  // namespace
}  // namespace fw::mpeg
