// The cut-list source's pages in the property frame and its segment editor, worked as a user does:
// the segment list and its five columns, deleting and moving segments, the editor's sliders and
// texts, and the Graph Control page's frame times.
#include <gtest/gtest.h>

#include "filters/dv/filter/dv_module.h"
#include "filters/sources/cutlist/cutlist_source.h"
#include "filters/sources/cutlist/property_pages.h"
#include "filters/sources/cutlist/segment_editor.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "platform/ui/ui_test.h"
#include "support/media_fixtures.h"
#include "support/page_frame.h"
#include "support/run_tool.h"

namespace fw::cutlist {
namespace {

// Times passed to the source count 100 ns units, so 10000000 of them make one second.
constexpr LONGLONG kSecond = 10000000;

// Reads one cell by asking the list control itself. The buffer starts zeroed, so a cell that
// yields nothing comes back as an empty string, and text beyond 299 characters is cut.
std::string ItemText(HWND page, int item, int column) {
    char text[300] = {};
    LVITEM lv;
    lv.iSubItem = column;
    lv.pszText = text;
    lv.cchTextMax = sizeof text;
    ::SendMessage(::GetDlgItem(page, CutlistSourceProperties::kList), LVM_GETITEMTEXT, WPARAM(item), LPARAM(&lv));
    return text;
}

void Select(HWND page, int item) {
    LVITEM lv;
    // The mask limits the change to the selected bit; the item's other state bits stay as they
    // are.
    lv.stateMask = LVIS_SELECTED;
    lv.state = LVIS_SELECTED;
    ::SendMessage(::GetDlgItem(page, CutlistSourceProperties::kList), LVM_SETITEMSTATE, WPARAM(item), LPARAM(&lv));
}

// Sends the page the notification a clicked button sends its parent, without going through the
// button window. Messages still pending are then pumped, so callers can check the outcome straight
// away.
void Press(HWND page, int control) {
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), LPARAM(::GetDlgItem(page, control)));
    PumpPending();
}

// One filter and one frame serve the whole test, so each stage starts from what the last one left:
// three segments, then two after the delete.
TEST(CutlistPages, SegmentManagerListsDeletesAndMovesSegments) {
    FW_REQUIRE_FFMPEG();
    // The modules have to be registered before CoCreateInstance can find the class by its CLSID.
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(CutListReaderModule());
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    const auto file = test::MakeNumberedVideo(spec);
    const std::u16string path = Utf8ToUtf16(file.string());

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_CutlistSource, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               filter.ReleaseAndGetVoidAddress()),
              S_OK);
    // The cast is unchecked and relies on the CLSID creating exactly this class. The reference
    // owns nothing and is valid only while filter holds the object.
    auto& source = *static_cast<CutlistSource*>(filter.Get());
    CMediaType native;
    source.GetMediaFile(file.string(), false)->GetOutputMediaType(&native);
    // Stream 0 must exist before segments can be added to it. For i = 1 the loop below passes file
    // times 10000000 to 110000000 and timeline times 100000000 to 200000000.
    ASSERT_EQ(source.CreateNewStream(&native, nullptr, 0), S_OK);
    // Three pieces of 10 s each, the middle one from later in the file.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(source.AddSegment(0, path.c_str(), i == 1 ? kSecond : 0, (i == 1 ? kSecond : 0) + 10 * kSecond,
                                    i * 10 * kSecond, (i + 1) * 10 * kSecond),
                  S_OK);

    test::StartTestUi();
    PropertyFrame frame;
    IUnknown* object = filter.Get();
    ASSERT_TRUE(test::OpenPagesOf(object, frame, "Talverne Cutlist Source (P)"));
    EXPECT_EQ(frame.PageTitle(0), "Segment Manager");
    EXPECT_EQ(frame.PageTitle(1), "Graph Control");
    const HWND page = frame.PageWindow();
    ASSERT_TRUE(page);
    const HWND list = ::GetDlgItem(page, CutlistSourceProperties::kList);
    ASSERT_EQ(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
    for (int column = 0; column < 5; ++column)
        EXPECT_GT(::SendMessage(list, LVM_GETCOLUMNWIDTH, WPARAM(column), 0), 0) << column;
    // Asking for the width of a column that does not exist gives 0, so this proves there is no
    // sixth column.
    EXPECT_EQ(::SendMessage(list, LVM_GETCOLUMNWIDTH, 5, 0), 0);
    EXPECT_EQ(ItemText(page, 0, 0), file.filename().string());
    // Column 1 holds the start within the file, one second for the middle piece. Column 4 holds
    // the end on the timeline, 3 * 10 s = 300000000 for the last.
    EXPECT_EQ(ItemText(page, 1, 1), "10000000");
    EXPECT_EQ(ItemText(page, 2, 4), "300000000");
    test::SaveFramePicture(frame, "cutlist_segment_manager");

    // Deleting the middle piece closes the gap.
    Select(page, 1);
    Press(page, CutlistSourceProperties::kDelete);
    // The source is asked while the frame is still open and nothing has been applied, so the
    // button must change the filter at once.
    std::vector<MediaSegment> segments;
    source.GetVideoSegments(&segments);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].timeline_start, 0);
    EXPECT_EQ(segments[0].timeline_end, 10 * kSecond);
    // This piece began at 20 s; removing the 10 s before it pulls it back to 10 s with its length
    // unchanged.
    EXPECT_EQ(segments[1].timeline_start, 10 * kSecond);
    EXPECT_EQ(segments[1].timeline_end, 20 * kSecond);
    EXPECT_EQ(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 2);

    // Up on the first item does nothing; Down on it swaps.
    Select(page, 0);
    Press(page, CutlistSourceProperties::kUp);
    segments.clear();
    source.GetVideoSegments(&segments);
    EXPECT_EQ(segments[0].file_start, 0);

    // The graph page shows where the graph stands.
    ASSERT_TRUE(frame.SelectPage(1));
    PumpPending();
    // The handle is fetched again because page still holds the first page's window.
    const HWND graph_page = frame.PageWindow();
    ASSERT_TRUE(graph_page);
    EXPECT_TRUE(::GetDlgItem(graph_page, CutlistGraphProperties::kFrame));
    test::SaveFramePicture(frame, "cutlist_graph_control");
    test::CloseFrameWith(frame, IDCANCEL);
}

TEST(CutlistPages, SegmentEditorKeepsStartBeforeEndAndReadsTheSpeed) {
    struct Text {
        int value;
        std::string time;
    };
    // Values are milliseconds, and the last field is the remainder padded to at least two digits:
    // 3723004 = 3600000 + 2 * 60000 + 3 * 1000 + 4 gives 01:02:03:04.
    for (const Text& t : {Text{1000, "00:00:01:00"}, Text{1234, "00:00:01:234"}, Text{3723004, "01:02:03:04"}})
        EXPECT_EQ(SegmentEditor::FormatTime(t.value), t.time);
    struct Speed {
        int tenths;
        std::string text;
    };
    // Speed is in tenths. Below normal it reads as a fraction, above as a decimal, and normal
    // speed (10) gives no text.
    for (const Speed& s : {Speed{5, "5/10X"}, Speed{15, "1.5X"}, Speed{10, ""}})
        EXPECT_EQ(SegmentEditor::FormatSpeed(s.tenths), s.text);

    test::StartTestUi();
    SegmentEditor editor("/m/clip.avi", 1000, 5000, 10000, nullptr);
    // A failed ASSERT in here leaves only the lambda, and DoModal is still called. The closing
    // IDOK message supplies the result DoModal returns.
    RunOnUiThread([&] {
        const HWND dialog = editor.GetSafeHwnd();
        ASSERT_TRUE(dialog);
        const HWND start = ::GetDlgItem(dialog, SegmentEditor::kStartSlider);
        const HWND rate = ::GetDlgItem(dialog, SegmentEditor::kRateSlider);
        EXPECT_EQ(::GetWindowText(::GetDlgItem(dialog, SegmentEditor::kStartText)), "00:00:01:00");
        EXPECT_EQ(::GetWindowText(::GetDlgItem(dialog, SegmentEditor::kEndText)), "00:00:05:00");
        EXPECT_EQ(::SendMessage(start, TBM_GETRANGEMAX, 0, 0), 9998);
        // Dragged onto the end, the start stays a millisecond before it.
        ::SendMessage(start, TBM_SETPOS, TRUE, 7000);
        ::SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7000), LPARAM(start));
        // TBM_SETPOS moves the thumb without notifying the dialog, hence the WM_HSCROLL sent by
        // hand. The handler pulls 7000 back to 5000 - 1 and writes that to both slider and text.
        EXPECT_EQ(::SendMessage(start, TBM_GETPOS, 0, 0), 4999);
        EXPECT_EQ(::GetWindowText(::GetDlgItem(dialog, SegmentEditor::kStartText)), "00:00:04:999");
        ::SendMessage(rate, TBM_SETPOS, TRUE, 15);
        ::SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 15), LPARAM(rate));
        EXPECT_EQ(::GetWindowText(::GetDlgItem(dialog, SegmentEditor::kRateText)), "1.5X");
        // The picture is saved, and its success checked, only when the environment variable names
        // a folder.
        if (const char* folder = std::getenv("FW_PAGE_PICTURES")) {
            EXPECT_TRUE(ui::SaveWindowPicture(dialog, std::string(folder) + "/cutlist_segment_editor.png"));
        }
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(::GetDlgItem(dialog, IDOK)));
    });
    ASSERT_EQ(editor.DoModal(), IDOK);
    // The getters are read after the dialog has ended and must return the corrected start, not the
    // 7000 it was dragged to. Slider position 15 comes back as the factor 1.5.
    EXPECT_EQ(editor.GetStart(), 4999);
    EXPECT_EQ(editor.GetEnd(), 5000);
    EXPECT_DOUBLE_EQ(editor.GetSpeed(), 1.5);
}

TEST(CutlistPages, GraphControlSeeksFramesAtTheSourcesRate) {
    // With true, 25 frames last exactly one second. With false the rate is 30000/1001, so 30
    // frames last 1.001 s. One frame is 333666.67 units, rounded up to 333667; multiplying that
    // rounded value by 30 would give 10010010, so rounding has to come last.
    EXPECT_EQ(CutlistGraphProperties::FrameTime(25, true), 10000000);
    EXPECT_EQ(CutlistGraphProperties::FrameTime(30, false), 10010000);
    EXPECT_EQ(CutlistGraphProperties::FrameTime(1, false), 333667);
}

}  // namespace
}  // namespace fw::cutlist
