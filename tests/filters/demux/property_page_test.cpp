// The demultiplexer's page in the property frame, over a filter reading a transport stream: the
// program list with its service name, the PID lists and labels a choice fills, and what applying
// sends to the filter.
#include "filters/demux/property_page.h"

#include <gtest/gtest.h>

#include "common/interfaces/mpeg_demux.h"
#include "demux_fixtures.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"
#include "support/run_tool.h"

namespace fw::demux {
namespace {

// Muxes the two generated inputs into one program. Only the service name is set here; the program
// number 1, map PID 4096 (0x1000) and stream PIDs 256 and 257 that the test expects are the
// defaults of ffmpeg's mpegts muxer.
std::filesystem::path TransportStream() {
    auto arguments = test::TestInputs(2, 1);
    arguments.insert(arguments.end(), {"-map", "0", "-map", "1", "-c:v", "mpeg2video", "-c:a", "mp2", "-metadata",
                                       "service_name=Harbour News", "-f", "mpegts"});
    return test::MakeMedia("named.ts", arguments);
}

// Combo boxes and list boxes take different messages for the same job. The message carries no
// buffer length, so an item must fit in 299 characters and a terminator. The buffer starts zeroed,
// so a missing item reads as an empty string and fails the comparison.
std::string ListText(HWND page, int control, int index, bool combo) {
    char text[300] = {};
    ::SendMessage(::GetDlgItem(page, control), combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(index),
                  reinterpret_cast<LPARAM>(text));
    return text;
}

// LB_SETCURSEL moves the selection without notifying the parent, so LBN_SELCHANGE is sent by hand,
// as a user's click would cause.
void Choose(HWND page, int control, int index) {
    ::SendMessage(::GetDlgItem(page, control), LB_SETCURSEL, WPARAM(index), 0);
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(control, LBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(page, control)));
    PumpPending();
}

TEST(DemuxPage, ShowsTheServiceAndThePidsOfTheChosenProgram) {
    FW_REQUIRE_FFMPEG();
    test::DemuxGraph graph(TransportStream());
    ASSERT_EQ(graph.connected, S_OK);
    fw::test::StartTestUi();
    PropertyFrame frame;
    // Borrowed from the graph without a reference of its own; the graph stays in scope to the end
    // of the test.
    IUnknown* filter = graph.demux.Get();
    ASSERT_TRUE(fw::test::OpenPagesOf(filter, frame, "Talverne MPEG Demuxer"));
    EXPECT_EQ("Talverne Demux Properties", frame.PageTitle(0));
    const HWND page = frame.PageWindow();
    ASSERT_TRUE(page);

    // The one MPEG audio stream is MPEG-1 layer II at 48 kHz.
    EXPECT_EQ(::SendMessage(::GetDlgItem(page, CFilterProperties4::kStreams), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(ListText(page, CFilterProperties4::kStreams, 0, true), "#0 MPEG-I Audio");
    ASSERT_EQ(::SendMessage(::GetDlgItem(page, CFilterProperties4::kPrograms), LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(ListText(page, CFilterProperties4::kPrograms, 0, false), "Harbour News");

    // The PID lists, labels and number fields below are read only after this choice.
    Choose(page, CFilterProperties4::kPrograms, 0);
    EXPECT_EQ(ListText(page, CFilterProperties4::kVideoPids, 0, true), "256");
    EXPECT_EQ(ListText(page, CFilterProperties4::kAudioPids, 0, true), "257");
    EXPECT_EQ(::GetWindowText(::GetDlgItem(page, CFilterProperties4::kVideoLabel)), "VPid: MPEG2");
    EXPECT_EQ(::GetWindowText(::GetDlgItem(page, CFilterProperties4::kAudioLabel)), "APid: MPEG1");
    EXPECT_EQ(::GetWindowText(::GetDlgItem(page, CFilterProperties4::kProgramNumber)), "1");
    EXPECT_EQ(::GetWindowText(::GetDlgItem(page, CFilterProperties4::kPmtPid)), "4096");
    // Taken while the frame is still open, since the next step closes it.
    fw::test::SaveFramePicture(frame, "demux_page");

    // Applying chooses that program on the filter.
    fw::test::CloseFrameWith(frame, IDOK);
    ComPtr<IMPEGDemuxDVBFilter> dvb;
    ASSERT_EQ(fw::Query(filter, dvb.GetAddressOf()), S_OK);
    // Starting from zero, values that GetSelection left untouched would fail the checks below.
    LONG program = 0, video = 0, audio = 0;
    dvb->GetSelection(&program, &video, &audio);
    EXPECT_EQ(program, 1);
    EXPECT_EQ(video, 256);
    EXPECT_EQ(audio, 257);
}

}  // namespace
}  // namespace fw::demux
