/*
 * Drives a live timeline inside a movie window and checks its effect on the movie, the undo
 * history and the pixels of its rows. The tests put clips into List(), call UpdateTimes so that
 * their times hold, choose a time scale and, where looks matter, repaint and read colours back. A
 * scale of 864 frames on the 864-pixel ruler makes a client x equal to a frame number, which is
 * where many expected coordinates come from. Drags are played by calling a row's drop target
 * directly with serialized clips as the data.
 */
#include "app/views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../../media/wav_writer.h"
#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/export/disc_conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/x_mem_file.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/audio/waveform_data.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/inserter_fixture.h"
#include "app/model/model_fixture.h"
#include "app/model/scene.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/source_tape.h"
#include "app/model/titler/titler.h"
#include "app/model/undoer.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/ui_colors.h"
#include "app/views/movie_wnd.h"
#include "app/views/snapshot.h"
#include "app/views/snapshot_view.h"
#include "app/views/timeline/ruler.h"
#include "app/views/timeline/timeline_tab.h"
#include "app/views/timeline/track.h"
#include "common/bitmap/dib_scale.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"
#include "platform/text/char_class.h"
#include "platform/ui/resource.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "plugins/effect_ids.h"
#include "plugins/module.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "support/contrast.h"

namespace fw::test {

namespace {

using namespace timeline_layout;

// Members are destroyed in reverse order of declaration: the movie window goes before the parent
// it was created in, and both go before the resource modules. Moving a declaration changes that
// order.
class TimelineTest : public ModelTest {
protected:
    // The steps depend on one another: the screen size is set before the modules load, and the
    // windows are created after that. The checks are EXPECT because an ASSERT needs a void
    // function to return from, which a constructor is not, so a failure here is recorded and the
    // test body still runs. Switching to kTimeline comes last and makes the timeline the view
    // under test.
    TimelineTest() {
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        EXPECT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
        EXPECT_TRUE(_window.Create(&_parent, 8, 372));
        _window.SetViewType(MovieWnd::kTimeline);
    }

    // Dereferences without a check, so it may be called only while a timeline exists. The first
    // test asserts on the pointer itself before it uses this.
    Timeline& View() { return *Timeline::GetCurrent(); }

    // Starts the program's titler as a PAL 4:3 movie has it and saves an empty title in the test's
    // home as `name` with the title files' extension. The file's path, or empty when either fails.
    std::string SaveBlankTitle(const std::string& name) {
        if (!StartPalTitler()) return {};
        const std::string file =
            HomePath(name + text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true)));
        // The titler is reached through a global accessor and may still hold something, so it is
        // cleared before saving; otherwise the title written would not be blank. Callers have to
        // test the returned path for emptiness before they build a clip on it.
        GetTitler().Clear();
        return GetTitler().SaveToFile(file, false) ? file : std::string();
    }

    ResourceModules _modules;
    CWnd _parent;
    MovieWnd _window;
};

// A pixel of a picture as the screen shows it.
COLORREF PictureColour(const Dib& picture, int x, int y) {
    // Pixels are stored blue first, so the bytes are swapped into RGB's order. The step comes from
    // the bit count, 3 bytes for 24 bits and 4 for 32, so both depths used here can be read. The
    // coordinates are not checked: x and y must lie within the picture.
    const BYTE* p = picture.RowAddress(y) + x * (picture.BitCount() / 8);
    return RGB(p[2], p[1], p[0]);
}

// Turns a clip list into the bytes a drag would carry, by storing it through an archive into a
// memory file and reading that file back from its start.
std::vector<BYTE> Serialized(ClipList& list) {
    XMemFile file;
    {
        // The archive buffers what it is given. It is closed within this scope so that the last
        // bytes reach the file before its length is taken below; a length read earlier could cut
        // the list short.
        CArchive ar(&file, CArchive::store);
        list.Serialize(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Clips on the clipboard of a drag, in the format its source offers: "KestovaLibraryClipList"
// from the album, "KestovaMovieClipList" from the movie.
struct DraggedClips {
    // The clips are serialized at construction, so later changes to the list do not reach the
    // drag. The data object is attached to the map itself, which is why a test can damage the
    // bytes in formats afterwards and have the drop target see it.
    DraggedClips(const char* format, ClipList& clips)
        : formats{{RegisterClipboardFormat(format), Serialized(clips)}} {
        data.Attach(&formats);
    }
    // A copy would carry a data object still attached to the first object's map, so copying is
    // ruled out.
    DraggedClips(const DraggedClips&) = delete;
    DraggedClips& operator=(const DraggedClips&) = delete;

    // Declared before data, so it is built before data is attached to it and destroyed after data
    // is gone.
    std::map<UINT, std::vector<BYTE>> formats;
    COleDataObject data;
};

}  // namespace

TEST_F(TimelineTest, TheMovieWindowMakesItWithItsRowsAndRuler) {
    ASSERT_NE(Timeline::GetCurrent(), nullptr);
    for (int track = 0; track < kRowCount; ++track) ASSERT_NE(View().GetTrackWnd(track), nullptr) << track;
    // Row numbers run from 0 to 7. One past the end and one below the start both have to give null
    // rather than some neighbouring window.
    EXPECT_EQ(View().GetTrackWnd(8), nullptr);
    EXPECT_EQ(View().GetTrackWnd(-1), nullptr);
    EXPECT_FALSE(View().IsOverlayShown());
    // The scale a new timeline starts with: 3600 frames on 864 pixels, or a little over four
    // frames a pixel.
    EXPECT_EQ(View().Scale().GetVisibleDuration(), 3600.0);
    EXPECT_EQ(View().Scale().GetWidth(), 864);
    for (UINT id : {Timeline::kScrollRight, Timeline::kScrollLeft, Timeline::kScrollBar, Timeline::kZoomOut,
                    Timeline::kZoomIn, Timeline::kMuteAudio1, Timeline::kLockVideo1, Timeline::kLockMusic})
        EXPECT_NE(View().GetDlgItem(id), nullptr) << id;
    // Rows share the ruler's x.
    RECT ruler{}, row{};
    // GetWindowRect gives screen coordinates, so windows can be compared whatever their parents
    // are; client rectangles would start at 0 in both.
    View().GetRuler()->GetWindowRect(&ruler);
    View().GetTrackWnd(kVideo1)->GetWindowRect(&row);
    EXPECT_EQ(ruler.left, row.left);
}

// The timeline takes the whole place of the views, as the storyboard and the text list do: no
// empty strip under its scroll bar, and its rows run as far right as the movie window's buttons.
TEST_F(TimelineTest, TheTimelineFillsThePlaceOfTheViewsAsTheStoryboardDoes) {
    RECT timeline{}, storyboard{};
    View().GetWindowRect(&timeline);
    MovieView* board = _window.GetStoryboard(true);
    ASSERT_NE(board, nullptr);
    board->GetWindowRect(&storyboard);
    EXPECT_EQ(timeline.left, storyboard.left);
    EXPECT_EQ(timeline.top, storyboard.top);
    EXPECT_EQ(timeline.right, storyboard.right);
    EXPECT_EQ(timeline.bottom, storyboard.bottom);
}

TEST_F(TimelineTest, TheRulersTicksFollowAChangeOfTheVideoStandard) {
    // Shown in NTSC at 3600 frames over 864 pixels: a label every 600 frames (20 seconds); then the
    // standard turns PAL and the next paint labels every 1500 frames (a minute), not every 24 seconds.
    Timecode::SetStandardRate(false);
    View().SetTimeScale(0, 3600);
    Ruler& ruler = *View().GetRuler();
    ruler.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const int width = View().Scale().GetWidth();
    EXPECT_EQ(ruler.Ticks().major, RulerTicks::Compute(width, 3600, 30).major);
    Timecode::SetStandardRate(true);
    // Nothing but the rate has changed since the last paint: the origin and the span are the same.
    // The ruler therefore has to work out its ticks again while painting and cannot keep them
    // until the scale changes. Keeping 600 frames would label every 600 / 25 = 24 seconds.
    ruler.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(ruler.Ticks().major, RulerTicks::Compute(width, 3600, 25).major);
    EXPECT_EQ(Timecode(ruler.Ticks().major).Format(), "0:01:00.00");
    Timecode::SetStandardRate(false);
}

// The label at the ruler's left end is drawn whole, from the end, not half cut off.
TEST_F(TimelineTest, TheRulersFirstLabelIsWhole) {
    GetUi()->LoadColors();
    View().SetTimeScale(0, 3600);
    Ruler& ruler = *View().GetRuler();
    ruler.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const COLORREF ink = GetUi()->ColorOf(1310720);
    CClientDC dc(&ruler);
    // The measuring context has to use the ruler's label font, since a fresh context has the
    // system font selected and would give another width.
    dc.SelectObject(GetFonts()->GetControlFont());
    const CSize extent = dc.GetTextExtent(Timecode(0).Format());
    RECT client{};
    ruler.GetClientRect(&client);
    // Letters are smoothed: a pixel near the label colour is ink.
    const auto inked = [&](COLORREF c) {
        // Adds up the differences of the three channels. Against an ink of RGB(0, 0, 0), a pixel
        // of (19, 19, 19) differs by 57 and counts, while (20, 20, 20) differs by 60 and does not.
        return std::abs(int(GetRValue(c)) - int(GetRValue(ink))) + std::abs(int(GetGValue(c)) - int(GetGValue(ink))) +
                   std::abs(int(GetBValue(c)) - int(GetBValue(ink))) < 60;
    };
    // These become the first and last columns that hold ink. One inked pixel settles a column, so
    // the search leaves it at once and goes on with the next. If first stays -1, no label was
    // found.
    int first = -1, last = -1;
    for (int x = 0; x < extent.cx + 4; ++x)
        for (int y = client.top; y < client.bottom; ++y)
            if (inked(dc.GetPixel(x, y))) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    ASSERT_GE(first, 0) << "no label at the left end";
    // Four fifths are asked for rather than the full extent, because the measured width also
    // counts the blank space round the letters. For an extent of 50 the ink must span 40, which a
    // label cut in half at the edge cannot reach.
    EXPECT_GE(last - first, extent.cx * 8 / 10) << "the label spans " << last - first << " of " << extent.cx;
}

TEST_F(TimelineTest, OverlayAndMenuRowsFollowTheMovie) {
    List().AddTail(MakeClip(2, 0, 50, kVideo1).Get());
    List().UpdateTimes();
    View().Refresh();
    EXPECT_FALSE(View().IsOverlayShown());
    EXPECT_FALSE(View().IsMenuRowShown());
    // Copied by value on purpose: the rows are laid out anew below, and a reference to the row's
    // rectangle would move with it and leave nothing to compare with.
    const RECT home = View().GetTrackWnd(kVideo1)->GetLayoutRect();

    List().AddTail(MakeClip(2, 0, 50, kVideo2).Get());
    List().UpdateTimes();
    View().Refresh();
    EXPECT_TRUE(View().IsOverlayShown());
    // The labels follow: the overlay rows' labels and the second title label.
    TimelineTab& tab = *View().GetTab();
    EXPECT_TRUE(tab.IsWindowVisible());
    EXPECT_TRUE(tab.GetLabel(TimelineTab::kVideo2).IsWindowVisible());
    EXPECT_TRUE(tab.GetLabel(TimelineTab::kGraphicOverlay).IsWindowVisible());
    EXPECT_FALSE(tab.GetLabel(TimelineTab::kGraphic).IsWindowVisible());
    EXPECT_FALSE(tab.GetLabel(TimelineTab::kMenu).IsWindowVisible());
    const RECT& v1 = View().GetTrackWnd(kVideo1)->GetLayoutRect();
    const RECT& a1 = View().GetTrackWnd(kAudio1)->GetLayoutRect();
    const RECT& v2 = View().GetTrackWnd(kVideo2)->GetLayoutRect();
    // Strictly less, because the rows keep a gap between them. The order checked is Video_1,
    // Audio_1, Video_2 and then Audio_2 above the graphic row.
    EXPECT_LT(v1.bottom, a1.top);
    EXPECT_LT(a1.bottom, v2.top);
    EXPECT_LT(View().GetTrackWnd(kAudio2)->GetLayoutRect().bottom, View().GetTrackWnd(kGraphic)->GetLayoutRect().top);

    // The last overlay clip gone: every row back home.
    List().RemoveTail();
    List().UpdateTimes();
    View().Refresh();
    EXPECT_FALSE(View().IsOverlayShown());
    EXPECT_FALSE(tab.GetLabel(TimelineTab::kVideo2).IsWindowVisible());
    EXPECT_TRUE(tab.GetLabel(TimelineTab::kGraphic).IsWindowVisible());
    // Leaving the timeline hides its labels, yet the rows keep their layout rectangles, so the
    // return to the home position can still be read afterwards.
    _window.SetViewType(MovieWnd::kStoryboard);
    EXPECT_FALSE(tab.IsWindowVisible()) << "hidden with the timeline";
    const RECT& back = View().GetTrackWnd(kVideo1)->GetLayoutRect();
    EXPECT_EQ(back.top, home.top);
    EXPECT_EQ(back.bottom, home.bottom);
}

TEST_F(TimelineTest, LockAndMuteButtonsRunUndoableCommands) {
    List().AddTail(MakeClip(2, 0, 50, kVideo1).Get());
    List().UpdateTimes();
    // SendMessage returns after the command has been handled, so the list can be checked on the
    // next line. Mute and lock make two separate undo steps; undoing goes backwards, the lock
    // first and then the mute, and both undos are needed to clear the two flags.
    View().SendMessage(WM_COMMAND, Timeline::kMuteAudio1, 0);
    EXPECT_TRUE(List().IsTrackMuted(kAudio1));
    View().SendMessage(WM_COMMAND, Timeline::kLockGraphic, 0);
    EXPECT_TRUE(List().IsTrackLocked(kGraphic));
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    EXPECT_FALSE(List().IsTrackMuted(kAudio1));
    EXPECT_FALSE(List().IsTrackLocked(kGraphic));
    // Brings the buttons into line with the list after the undo, so that the check mark read next
    // speaks for the present state.
    View().UpdateHeaderButtons();
    EXPECT_FALSE(static_cast<DibButton*>(View().GetDlgItem(Timeline::kMuteAudio1))->IsChecked());
}

TEST_F(TimelineTest, ClipsTakeTheirPlaceOnTheRulersScale) {
    List().AddTail(MakeClip(2, 100, 200, kVideo1).Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);  // one pixel a frame
    Track& video = *View().GetTrackWnd(kVideo1);
    Clip& clip = *List().GetClipByIndex(0, false);
    const RECT r = video.GetClipRect(clip);
    // The expected edges are read from the clip after UpdateTimes instead of being written as 100
    // and 300, so the test depends on the scale alone and not on how the list places a lone clip.
    EXPECT_EQ(r.left, clip.GetStart(false).GetValue());
    EXPECT_EQ(r.right, clip.GetEnd(false).GetValue());
    EXPECT_EQ(video.HitTestClip(r.left + 1, 5), &clip);
    EXPECT_EQ(video.HitTestClip(r.left - 1, 5), nullptr);
    EXPECT_EQ(View().GetSnapTolerance(), 5);
    // Scrolling is one undo step that returns to the exact origin.
    View().SetTimeScale(0, 100);
    View().ScrollRight();
    EXPECT_EQ(View().Scale().GetOrigin(), 1.0);
    View().ScrollRight();
    EXPECT_EQ(View().Scale().GetOrigin(), 2.0);
    GetUndoer().OnUndo();
    View().Refresh();
    EXPECT_EQ(View().Scale().GetOrigin(), 0.0);
}

TEST_F(TimelineTest, AnAlbumSceneDropsOnVideoAndOnTheTitleRowGoesToTheOverlay) {
    List().AddTail(MakeClip(2, 0, 100, kVideo1).Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    RefPtr<ClipList> dragged = new ClipList;
    // Track -1 means that the clip belongs to no row yet. The drop target picks the row, and that
    // choice is what the test is after.
    dragged->AddTail(MakeClip(2, 0, 50, -1).Get());
    DraggedClips drag("KestovaLibraryClipList", *dragged);

    // Over the title row with the overlay rows hidden: the scene goes to Video_2.
    TrackDropTarget& graphic = View().GetTrackWnd(kGraphic)->GetDropTarget();
    ASSERT_EQ(graphic.OnDragEnter(View().GetTrackWnd(kGraphic), &drag.data, 0, CPoint(200, 5)), DROPEFFECT_COPY);
    // Both outputs start from values the decision should replace, so a track of kVideo2 afterwards
    // shows that Decide wrote it. At this scale x 200 stands for frame 200.
    Timecode time = 0;
    int32_t track = -1;
    EXPECT_EQ(graphic.Decide(0, 200, time, track), DROPEFFECT_COPY);
    EXPECT_EQ(track, kVideo2);
    ASSERT_TRUE(graphic.OnDrop(View().GetTrackWnd(kGraphic), &drag.data, DROPEFFECT_COPY, CPoint(200, 5)));
    bool on_overlay = false;
    for (const auto& clip : List().Clips()) on_overlay = on_overlay || clip->GetTrack() == kVideo2;
    EXPECT_TRUE(on_overlay);
    EXPECT_TRUE(View().IsOverlayShown());
    // The drop is one step for the user: a single undo leaves the one clip that was there before.
    GetUndoer().OnUndo();
    EXPECT_EQ(List().GetCount(), 1u);

    // A locked row refuses.
    List().SetTrackLocked(kVideo1, true);
    TrackDropTarget& video = View().GetTrackWnd(kVideo1)->GetDropTarget();
    EXPECT_EQ(video.OnDragEnter(View().GetTrackWnd(kVideo1), &drag.data, 0, CPoint(100, 5)), DROPEFFECT_NONE);
    // Ends the refused drag, so the next OnDragEnter starts afresh and not in the middle of an
    // earlier one.
    video.OnDragLeave(View().GetTrackWnd(kVideo1));

    // Damaged data is refused.
    drag.formats.begin()->second.resize(drag.formats.begin()->second.size() / 2);
    EXPECT_EQ(video.OnDragEnter(View().GetTrackWnd(kVideo1), &drag.data, 0, CPoint(100, 5)), DROPEFFECT_NONE);
    EXPECT_EQ(video.GetSource(), TrackDropTarget::kNothing);
}

// A sound that no reader takes is refused by the drop, and the drop tells why: a drag the target
// refuses is never dropped on it, so the target lets this one through to say what the file holds.
TEST_F(TimelineTest, ASoundOfAKindNoReaderTakesIsToldWhenItIsDroppedAndStaysOut) {
    const std::string path = HomePath("gsm.wav");
    {
        // GSM 6.10 as sox writes its header: 8000 Hz mono, blocks of 65 bytes for 320 samples.
        const unsigned char head[] = {'R', 'I', 'F', 'F', 0x5C, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      20, 0, 0, 0, 0x31, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x59, 0x06, 0, 0,
                                      65, 0, 0, 0, 2, 0, 0x40, 0x01, 'd', 'a', 't', 'a', 65, 0, 0, 0};
        // The stream is closed at the end of this scope, so the whole file is on disk before the
        // asset below is given its path. Binary mode keeps the bytes from being translated.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(head), sizeof head);
        file << std::string(65, '\0');
    }
    RefPtr<ClipList> dragged = new ClipList;
    // The temporary pointers let go at the end of this statement, so the list has to hold its own
    // reference to the clip, and the clip one to its asset.
    dragged->AddTail(RefPtr<Clip>(new Clip(RefPtr<Asset>(new WaveAsset(path)).Get(), 0, kMusic)).Get());
    DraggedClips drag("KestovaLibraryClipList", *dragged);
    View().SetTimeScale(0, 864);

    Track& music = *View().GetTrackWnd(kMusic);
    // The target answers with a copy although it will not take the sound. Refusing here would mean
    // that OnDrop is not reached, and with it the message.
    EXPECT_EQ(music.GetDropTarget().OnDragEnter(&music, &drag.data, 0, CPoint(100, 5)), DROPEFFECT_COPY);
    EXPECT_EQ(music.GetDropTarget().OnDragOver(&music, &drag.data, 0, CPoint(120, 5)), DROPEFFECT_COPY);
    EXPECT_TRUE(_view.messages.empty()) << "nothing is shown during the drag";
    ASSERT_TRUE(music.GetDropTarget().OnDrop(&music, &drag.data, DROPEFFECT_COPY, CPoint(120, 5)));
    EXPECT_EQ(List().GetCount(), 0u);
    // A drop that adds nothing must not leave an empty step in the undo history either.
    EXPECT_FALSE(GetUndoer().CanUndo());
    ASSERT_EQ(_view.messages.size(), 1u);
    const std::string told = "The file " + path + " cannot be read. It holds sound of the GSM kind, which Framewell cannot read.";
    EXPECT_EQ(_view.messages[0], told);

    // The storyboard, likewise.
    _window.SetViewType(MovieWnd::kStoryboard);
    // A second target with its own code for the same case, called without a window. Messages pile
    // up in the fixture, so its text is the second one, and it has to match the timeline's word
    // for word.
    SnapshotViewDropTarget board;
    EXPECT_EQ(board.OnDragEnter(nullptr, &drag.data, 0, CPoint(20, 20)), DROPEFFECT_COPY);
    ASSERT_TRUE(board.OnDrop(nullptr, &drag.data, DROPEFFECT_COPY, CPoint(20, 20)));
    EXPECT_EQ(List().GetCount(), 0u);
    EXPECT_FALSE(GetUndoer().CanUndo());
    ASSERT_EQ(_view.messages.size(), 2u);
    EXPECT_EQ(_view.messages[1], told);
}

TEST_F(TimelineTest, ASceneOfAnotherSizeIsTakenAndItsNoticeWaitsForTheEndOfTheDrag) {
    List().AddTail(MediaScene(0, 100, kVideo1, 25.0, 720, 576).Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    RefPtr<ClipList> dragged = new ClipList;
    // Both scenes run at 25.0 frames a second and differ in picture size alone, 640 by 480 against
    // 720 by 576. So the first warning becomes pending and the second stays at 0.
    dragged->AddTail(MediaScene(0, 50, -1, 25.0, 640, 480).Get());
    DraggedClips drag("KestovaLibraryClipList", *dragged);

    Track& video = *View().GetTrackWnd(kVideo1);
    ASSERT_EQ(video.GetDropTarget().OnDragEnter(&video, &drag.data, 0, CPoint(100, 5)), DROPEFFECT_COPY);
    EXPECT_EQ(GetMovie().GetWarningState(0), 1) << "the picture-size notice is pending";
    EXPECT_EQ(GetMovie().GetWarningState(1), 0);
    ASSERT_TRUE(video.GetDropTarget().OnDrop(&video, &drag.data, DROPEFFECT_COPY, CPoint(100, 5)));
    EXPECT_EQ(List().GetCount(), 2u);
    EXPECT_TRUE(_view.messages.empty()) << "nothing is shown during the drag";

    // The album cell the drag came from shows it once.
    GetMovie().ShowPendingWarning(0);
    // The second call must show nothing: showing the notice uses up its pending state, which is
    // why one message is counted below.
    GetMovie().ShowPendingWarning(0);
    ASSERT_EQ(_view.messages.size(), 1u);
    EXPECT_EQ(_view.messages[0], AString::LoadResourceString(ids::kClipGeometryWarning));
}

TEST_F(TimelineTest, TheMovieClipsDraggedAreTheOnesMovedAndKeepTheirPlaceUnderThePointer) {
    // Three clips end to end: a from 0 to 50, b from 50 to 100, c from 100 to 150. Their names are
    // what the order is checked by after the move.
    RefPtr<Clip> a = MakeClip(2, 0, 50, kVideo1, "/media/a.avi"), b = MakeClip(2, 50, 50, kVideo1, "/media/b.avi"),
                 c = MakeClip(2, 100, 50, kVideo1, "/media/c.avi");
    for (const RefPtr<Clip>& clip : {a, b, c}) List().AddTail(clip.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);  // one pixel a frame
    // The last clip was selected; a press on the first shows it alone as selected while it is dragged.
    c->SetSelected(true);
    a->SetShownSelected(true);
    RefPtr<ClipList> dragged = new ClipList;
    dragged->CreateSelectedList(List(), true, true);
    ASSERT_EQ(dragged->GetCount(), 1u);
    DraggedClips drag("KestovaMovieClipList", *dragged);

    // Pressed 40 pixels into the clip and let go at 140: its start lands on the cut at 100, between
    // the other two (at 140 itself it would snap to the end of the last).
    View().SetPressPoint(POINT{40, 5});
    Track& video = *View().GetTrackWnd(kVideo1);
    ASSERT_EQ(video.GetDropTarget().OnDragEnter(&video, &drag.data, 0, CPoint(140, 5)), DROPEFFECT_MOVE);
    ASSERT_TRUE(video.GetDropTarget().OnDrop(&video, &drag.data, DROPEFFECT_MOVE, CPoint(140, 5)));
    std::vector<std::string> order;
    for (const auto& clip : List().Clips()) order.push_back(clip->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"/media/b.avi", "/media/a.avi", "/media/c.avi"}));
}

TEST_F(TimelineTest, FollowingThePlayPositionSelectsNothingWhileADropIsPreviewed) {
    RefPtr<Clip> scene = MakeClip(2, 0, 100, kVideo1);
    List().AddTail(scene.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    RefPtr<ClipList> dragged = new ClipList;
    dragged->AddTail(MakeClip(2, 0, 50, -1).Get());
    DraggedClips drag("KestovaLibraryClipList", *dragged);
    Track& video = *View().GetTrackWnd(kVideo1);
    ASSERT_EQ(video.GetDropTarget().OnDragEnter(&video, &drag.data, 0, CPoint(100, 5)), DROPEFFECT_COPY);
    // Frame 100 while the drop is previewed, -1 when there is none. The same ShowPosition call is
    // made in both states, and only the second may mark the scene under frame 10.
    EXPECT_EQ(View().GetDropPosition(), 100);
    View().ShowPosition(10, true);
    EXPECT_FALSE(scene->IsShownSelected());
    video.GetDropTarget().OnDragLeave(&video);
    EXPECT_EQ(View().GetDropPosition(), -1);
    View().ShowPosition(10, true);
    EXPECT_TRUE(scene->IsShownSelected());
}

TEST_F(TimelineTest, ThePointerShowsWhatAPressWouldDo) {
    RefPtr<Clip> a = MakeClip(2, 0, 100, kVideo1), b = MakeClip(2, 100, 100, kVideo1);
    List().AddTail(a.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);  // one pixel a frame
    Track& video = *View().GetTrackWnd(kVideo1);
    EXPECT_EQ(video.CursorAt(0, 50, 5), 0) << "an unselected clip";
    a->SetSelected(true);
    a->SetShownSelected(true);
    EXPECT_EQ(video.CursorAt(0, 50, 5), 0) << "a lone selected clip on the main row has nowhere to go";
    // With b behind it, a can now change places, so the same point that gave no cursor a moment
    // ago offers the move cursor.
    List().AddTail(b.Get());
    List().UpdateTimes();
    EXPECT_EQ(video.CursorAt(0, 50, 5), Track::kMoveCursor);
    // The clip covers pixels 0 to 99, so x 99 is its last column. The trimming area at the edge
    // has to win over moving, although the clip is selected and movable.
    const int edge = video.CursorAt(0, 99, 5);
    EXPECT_NE(edge, 0);
    EXPECT_NE(edge, Track::kMoveCursor) << "the end of a clip trims";
    // Loading with a null instance finds the system's own cursors only, so this checks that the
    // number returned names one of them.
    EXPECT_NE(::LoadCursor(nullptr, MAKEINTRESOURCE(static_cast<WORD>(edge))), nullptr) << edge;
    EXPECT_EQ(video.CursorAt(0, 300, 5), 0) << "empty space";
}

TEST_F(TimelineTest, TheRulersTipsSayWhatLiesUnderThePointer) {
    List().AddTail(MakeClip(2, 0, 400, kVideo1).Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    View().UpdatePositionMarker(100);
    Ruler& ruler = *View().GetRuler();
    EXPECT_TRUE(View().GetRenderBar(0).IsValid());
    EXPECT_TRUE(View().GetRenderBar(1).IsValid());
    // Timeline client coordinates, as the tool hit test gives them.
    auto tip_at = [&](int x, int y) {
        CPoint p(x, y);
        ruler.ClientToScreen(&p);
        View().ScreenToClient(&p);
        TOOLINFO info{};
        EXPECT_EQ(View().OnToolHitTest(p, &info), static_cast<INT_PTR>(Timeline::kRulerId));
        return ruler.GetToolTipText();
    };
    EXPECT_EQ(tip_at(View().GetMarkerX(), 2), AString::LoadResourceString(ids::kRulerMarkerTip));
    EXPECT_EQ(tip_at(View().GetMarkerX() + 40, 2), AString::LoadResourceString(ids::kRulerTip));
    // A string that failed to load would come back empty and could match an empty tip, so the text
    // itself is checked as well.
    EXPECT_FALSE(AString::LoadResourceString(ids::kRulerTip).empty());
}

TEST_F(TimelineTest, TheRulerShadesWhatDoesNotFitOnTheDiscThePanelMakes) {
    // Four hours: longer than any disc holds.
    List().AddTail(MakeClip(2, 0, 4 * 3600 * 25, kVideo1).Get());
    List().UpdateTimes();
    Ruler& ruler = *View().GetRuler();
    EXPECT_EQ(ruler.GetDiscLimitX(), -1) << "no make-movie window";
    // The window lives on the stack but is registered globally. It is unregistered on the last
    // line of the test, before it goes out of scope, so that the ruler of a later test does not
    // ask a destroyed window for its limit.
    MovieMakerWnd maker;
    SetMovieMakerWnd(&maker);
    maker.SelectConformer(kOutputAvi);
    EXPECT_EQ(ruler.GetDiscLimitX(), -1) << "a file is made";
    maker.SelectConformer(kOutputDisc);
    auto* disc = dynamic_cast<DiscConformer*>(maker.GetConformer());
    ASSERT_NE(disc, nullptr);
    // The disc counts in seconds and the ruler in frames. The two assertions that follow make sure
    // that the limit lies inside the movie; otherwise there would be no end to shade.
    const int fits = disc->GetTotalSeconds() * Timecode::GetFramesPerSecond();
    ASSERT_GT(fits, 0);
    ASSERT_LT(fits, List().GetDuration().GetValue());
    // The limit in the middle of the ruler.
    RECT client{};
    ruler.GetClientRect(&client);
    // The view starts 432 frames before the limit and spans 864, so the limit falls at 432 / 864,
    // half the width. One pixel is allowed for rounding.
    View().SetTimeScale(fits - 432, 864);
    const int x = ruler.GetDiscLimitX();
    EXPECT_NEAR(x, client.right / 2, 1);
    ruler.RedrawWindow();
    const COLORREF zone = GetUi()->ColorOf(8912896);
    // Shaded columns are counted separately on either side of the limit. None may lie to its left,
    // and to its right the count must equal the remaining width, so a single gap in the shading
    // fails too.
    int left = 0, right = 0;
    {
        CClientDC dc(&ruler);
        for (int column = 0; column < client.right; ++column) {
            const bool shaded = dc.GetPixel(column, 1) == zone;
            (column < x ? left : right) += shaded ? 1 : 0;
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, client.right - x);
    auto tip_at = [&](int at) {
        CPoint p(at, 2);
        ruler.ClientToScreen(&p);
        View().ScreenToClient(&p);
        TOOLINFO info{};
        View().OnToolHitTest(p, &info);
        return ruler.GetToolTipText();
    };
    EXPECT_EQ(tip_at(x + 40), AString::LoadResourceString(ids::kRulerDiscLimitTip));
    EXPECT_EQ(tip_at(x - 40), AString::LoadResourceString(ids::kRulerTip));
    // All of it lies beyond when the view starts past the limit.
    View().SetTimeScale(fits + 100, 864);
    // A limit 100 frames before the view's start is held at 0, so the whole ruler counts as past
    // it. It cannot go below, since -1 already says that there is no limit.
    EXPECT_EQ(ruler.GetDiscLimitX(), 0);
    SetMovieMakerWnd(nullptr);
}

TEST_F(TimelineTest, AClipWhoseSceneIsNotCapturedYetShowsItsThumbnailInTheDottedFrame) {
    Dib red(40, 30, 24);
    red.Set(RGB(200, 0, 0));
    const RefPtr<Dib> proxy = Track::OfflineThumbnail(red, 40, 30);
    ASSERT_TRUE(proxy);
    Dib frame(40, 30, 24);
    frame.Set(RGB(0, 0, 0));
    // The reference is drawn by the same function on plain black, so the thumbnail can be compared
    // without knowing the dots' pattern or colour. The rectangle starts at 1, which is why the
    // first row and column stay black.
    Snapshot::DrawProxyFrame(frame, RECT{1, 1, 40, 30});
    for (int x = 0; x < 40; ++x) EXPECT_EQ(PictureColour(*proxy, x, 0), RGB(0, 0, 0)) << "the top row stays black";
    for (int y = 0; y < 30; ++y) EXPECT_EQ(PictureColour(*proxy, 0, y), RGB(0, 0, 0)) << "and the left column";
    for (const POINT p : {POINT{1, 1}, POINT{2, 1}, POINT{39, 29}, POINT{1, 10}})
        EXPECT_EQ(PictureColour(*proxy, p.x, p.y), PictureColour(frame, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(PictureColour(*proxy, 20, 15), RGB(200, 0, 0)) << "the picture within";
    // Without this the comparisons above could hold for a frame that draws nothing. The colour at
    // this point also serves below to find the dots on the row.
    EXPECT_NE(PictureColour(frame, 1, 1), RGB(0, 0, 0));
    // A smaller picture is scaled up to the thumbnail's size first.
    Dib small(10, 10, 24);
    small.Set(RGB(0, 0, 200));
    // The point (20, 15) lies outside the 10 by 10 source, so blue there shows that the picture
    // was enlarged and not just copied into a corner.
    EXPECT_EQ(PictureColour(*Track::OfflineThumbnail(small, 40, 30), 20, 15), RGB(0, 0, 200));

    // On the row: the captured clip shows no frame, the one still on tape does.
    RefPtr<SourceTape> tape = new SourceTape("/tapes/Holiday.avi", 0);
    // The namespace is spelled out because plain Scene is the name of a helper function in these
    // tests and hides the class.
    RefPtr<Clip> online = new Clip(new fw::Scene(tape.Get(), 0, 2000), 0, kVideo1);
    online->SetSourceDuration(200, false);
    RefPtr<SourceTape> offline_tape = new SourceTape("/tapes/Later.avi", 0);
    // The flag on the tape is what sets the second clip apart. Length and thumbnail are the same,
    // so a difference on the row can come only from the capture state.
    offline_tape->SetFlags(0x0002, true);
    RefPtr<Clip> offline = new Clip(new fw::Scene(offline_tape.Get(), 0, 2000), 200, kVideo1);
    offline->SetSourceDuration(200, false);
    for (Clip* clip : {online.Get(), offline.Get()}) {
        List().AddTail(clip);
        RefPtr<Dib> picture = new Dib(80, 60, 24);
        picture->Set(RGB(200, 0, 0));
        clip->SetThumbnail(picture.Get());
    }
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    View().Refresh();
    Track& row = *View().GetTrackWnd(kVideo1);
    row.RedrawWindow();
    const COLORREF dot = PictureColour(frame, 1, 1);
    // Counts pixels of the exact dot colour in the clip's first 40 columns. The clips are 200
    // pixels wide at this scale, so the count for one cannot pick up the other's frame.
    auto dots_in = [&](const Clip& clip) {
        CClientDC dc(&row);
        const RECT r = row.GetClipRect(clip);
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.left + 40; ++x) count += dc.GetPixel(x, y) == dot ? 1 : 0;
        return count;
    };
    EXPECT_EQ(dots_in(*online), 0);
    EXPECT_GT(dots_in(*offline), 20);
}

TEST_F(TimelineTest, ACutTheClipsCouldBeJoinedAcrossIsDotted) {
    // Two halves of one scene, then a clip of another file.
    for (const RefPtr<Clip>& clip : {Scene(0, 50, kVideo1, "/media/a.avi", 400, 0), Scene(50, 50, kVideo1, "/media/a.avi", 400, 50),
                                     Scene(100, 50, kVideo1, "/media/b.avi", 400, 0)})
        List().AddTail(clip.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    Track& row = *View().GetTrackWnd(kVideo1);
    GetUi()->LoadColors();
    const COLORREF line = GetUi()->ColorOf(4587520);
    row.RedrawWindow();
    CClientDC dc(&row);
    // Reads eight pixels down the clip's last column, where the cut is drawn, as a string. The
    // pattern repeats every four pixels, two drawn and two left out, so the offsets 4, 5, 8 and 9
    // are inked on a dotted cut.
    auto column = [&](const Clip& clip) {
        const RECT r = row.GetClipRect(clip);
        std::string marks;
        for (int y = r.top + 4; y < r.top + 12; ++y) marks += dc.GetPixel(r.right - 1, y) == line ? '#' : '.';
        return marks;
    };
    EXPECT_EQ(column(*List().GetClipByIndex(0, false)), "##..##..") << "the halves join";
    EXPECT_EQ(column(*List().GetClipByIndex(1, false)), "########") << "another file follows";
}

TEST_F(TimelineTest, AClipShowsAnIconForEachOfItsEffects) {
    // Remembers whether this call did the registering. Only then is the module taken out again at
    // the end, so a module that was there before the test stays.
    const bool registered = RegisterModule(plugins::VideoRackModule());
    InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
    EffectManager& manager = *GetEffectManager();
    RefPtr<Clip> scene = MakeClip(2, 0, 100, kVideo1), sound = MakeClip(2, 0, 100, kAudio1);
    for (const RefPtr<Clip>& clip : {scene, sound}) {
        List().AddTail(clip.Get());
        EffectList& effects = *clip->GetEffectList(true);
        for (const GUID& id : {kSpeedEffect, plugins::kPictureInPictureEffect, plugins::kChromaKeyEffect})
            if (EffectType* type = manager.FindType(id)) effects.Add(type, effects.GetCount());
    }
    List().UpdateTimes();
    Track& video = *View().GetTrackWnd(kVideo1);
    Track& audio = *View().GetTrackWnd(kAudio1);
    // A type the manager did not find was skipped without a word in the loop above, so the count
    // is asserted here. Without it a missing effect would look like an icon that the row left out.
    ASSERT_EQ(scene->GetEffectList()->GetCount(), 3);
    // Each effect once; a change of speed shows on the picture but not on the sound.
    auto shown = [](Track& row, Clip& clip) {
        int count = 0, speed = 0;
        while (EffectUse* use = row.GetEffectAt(clip, count)) {
            speed += use->IsOfType(kSpeedEffect) ? 1 : 0;
            ++count;
        }
        return std::pair{count, speed};
    };
    EXPECT_EQ(shown(video, *scene), std::pair(3, 1));
    EXPECT_EQ(shown(audio, *sound), std::pair(2, 0));
    const RECT second = video.GetEffectIconRect(1);
    RECT client{};
    video.GetClientRect(&client);
    // Icon 1 begins at 1 + 23 = 24, one icon width after the first, and the icons end a pixel
    // above the row's bottom.
    EXPECT_EQ(second.left, 24);
    EXPECT_EQ(second.right - second.left, 23);
    EXPECT_EQ(second.bottom, client.bottom - 1);
    // Taken down in the reverse of the order of setting up: the manager first, while the module
    // whose effects it may know is still registered.
    ShutDownEffectManager();
    if (registered) UnregisterModule(plugins::VideoRackModule());
}

TEST_F(TimelineTest, LabelsAndButtonsTellTheirTips) {
    // Asks for a tip the way a tooltip control does, with TTN_NEEDTEXT. The flag says that idFrom
    // holds a window handle and not a command number. The text pointer starts out null, so an
    // owner that leaves the request unanswered gives an empty string, which is how the last check
    // finds tips switched off.
    auto tip_of = [](CWnd& owner, CWnd& tool) {
        NMTTDISPINFO info{};
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(tool.m_hWnd);
        info.hdr.code = TTN_NEEDTEXT;
        info.uFlags = TTF_IDISHWND;
        info.lpszText = nullptr;
        owner.SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        return info.lpszText ? std::string(info.lpszText) : std::string();
    };
    TimelineTab& tab = *View().GetTab();
    EXPECT_EQ(tip_of(tab, tab.GetLabel(TimelineTab::kMusic)),
              AString::LoadResourceString(ids::kTimelineLabelMusic));
    EXPECT_EQ(tip_of(View(), *View().GetDlgItem(Timeline::kLockVideo1)),
              AString::LoadResourceString(ids::kTimelineLockVideo1Tip));
    EXPECT_EQ(tip_of(View(), *View().GetRuler()), AString::LoadResourceString(ids::kRulerTip));
    _settings.SetToolTips(false);
    EXPECT_EQ(tip_of(tab, tab.GetLabel(TimelineTab::kMusic)), "") << "tips are off";
}

TEST_F(TimelineTest, TheMenuRowDrawsItsMenusChaptersAndReturnsWithTheSkinsPictures) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Menu><ItemsPerPage>6</ItemsPerPage><SceneIndex>false</SceneIndex></Menu>"));
    RefPtr<DiscMenu> menu = new DiscMenu;
    menu->ReadFromXml(document.root.Get());
    // One chapter one button leads to, one that two lead to.
    RefPtr<MenuButtonList> buttons = new MenuButtonList;
    buttons->SetAt(0, new MenuButton(2, 2, 0, 0, false));
    buttons->SetAt(1, new MenuButton(3, 3, 0, 0, false));
    buttons->SetAt(2, new MenuButton(3, 3, 0, 0, false));
    menu->SetButtonList(buttons.Get());
    RefPtr<Clip> menu_clip = new Clip(menu.Get(), 0, kVideo1);
    menu_clip->SetSourceDuration(100, false);
    menu_clip->SetLinkId(1);
    List().AddTail(menu_clip.Get());
    List().AddTail(MakeClip(2, 100, 500, kVideo1).Get());
    std::vector<RefPtr<Clip>> chapters;
    // A chapter no button leads to is not drawn.
    for (const auto& [at, link] : {std::pair{200, 2}, std::pair{300, 3}, std::pair{450, 9}}) {
        RefPtr<Clip> chapter = new Clip(new DiscChapter, at, kMenu);
        chapter->SetSourceDuration(1, false);
        chapter->SetLinkId(link);
        // Inserted by time, not at the end, because the chapters at 200, 300 and 450 start while
        // the clip from 100 is still running.
        List().InsertSorted(chapter.Get());
        chapters.push_back(chapter);
    }
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    View().Refresh();
    Track& row = *View().GetTrackWnd(kMenu);
    ASSERT_TRUE(row.IsWindowVisible());
    const Timeline::MenuRowPictures& pictures = View().GetMenuRowPictures();
    for (const Dib* picture : {&pictures.menu_bars[0], &pictures.chapters[0], &pictures.chapters[5], &pictures.chapter_marks[0]})
        ASSERT_TRUE(picture->IsValid());
    const int h = pictures.chapters[0].Height();
    // Repaints before each reading, so a change of selection made between two calls is already on
    // screen. The offsets count from the clip's own corner.
    auto shown_at = [&](const Clip& clip, int dx, int dy) {
        row.RedrawWindow();
        CClientDC dc(&row);
        const RECT r = row.GetClipRect(clip);
        return dc.GetPixel(r.left + dx, r.top + dy);
    };
    EXPECT_EQ(shown_at(*menu_clip, 60, h / 2), PictureColour(pictures.menu_bars[0], 20, h / 2)) << "the first menu's bar";
    // The chapter lasts one frame, one pixel at this scale, yet its rectangle takes the width of
    // its picture, so it can still be seen and hit.
    EXPECT_EQ(row.GetClipRect(*chapters[0]).right - row.GetClipRect(*chapters[0]).left, pictures.chapters[0].Width());
    EXPECT_EQ(shown_at(*chapters[0], 2, h / 2), PictureColour(pictures.chapters[0], 2, h / 2)) << "its chapter";
    EXPECT_NE(shown_at(*chapters[2], 2, h / 2), PictureColour(pictures.chapters[0], 2, h / 2)) << "no button leads there";
    // Two buttons lead to the second chapter: it carries the first mark.
    const Dib& mark = pictures.chapter_marks[0];
    EXPECT_EQ(shown_at(*chapters[1], mark.Width() / 2, mark.Height() / 2),
              PictureColour(mark, mark.Width() / 2, mark.Height() / 2));
    EXPECT_NE(shown_at(*chapters[0], mark.Width() / 2, mark.Height() / 2),
              PictureColour(mark, mark.Width() / 2, mark.Height() / 2));
    // A selected marker takes the selected picture.
    chapters[0]->SetShownSelected(true);
    EXPECT_EQ(shown_at(*chapters[0], 2, h / 2), PictureColour(pictures.chapters[5], 2, h / 2));
}

TEST_F(TimelineTest, ADoubleClickOnATitleOpensItInTheTitleEditor) {
    const std::string file = SaveBlankTitle("title");
    ASSERT_FALSE(file.empty());
    Titler& titler = GetTitler();

    List().AddTail(MakeClip(2, 0, 400, kVideo1).Get());
    RefPtr<Clip> title = new Clip(RefPtr<Asset>(new GraphicAsset(file)).Get(), 50, kGraphic);
    // The title runs from frame 50 to 150 on the title row. The pixels checked below follow from
    // that: a double click at 80 falls inside it and one at 260 inside the picture from 250 to
    // 300.
    title->SetDuration(100, false);
    List().AddTail(title.Get());
    // A picture on the title row is no title: a double click opens the row's tool, not the editor.
    RefPtr<Clip> picture = new Clip(RefPtr<Asset>(new GraphicAsset(HomePath("picture.png"))).Get(), 250, kGraphic);
    picture->SetDuration(50, false);
    List().AddTail(picture.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);  // one pixel a frame
    Track& row = *View().GetTrackWnd(kGraphic);
    Toolbox toolbox;
    SetStandaloneToolbox(&toolbox);
    auto double_click = [](Track& track, int x) { track.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(x, 5)); };

    double_click(row, 80);
    EXPECT_EQ(titler.EditTrack(), kGraphic);
    // The position is the frame clicked, 80, not the start of the title, while the duration of 100
    // comes from the clip.
    EXPECT_EQ(titler.EditPosition(), 80);
    EXPECT_EQ(titler.PendingDuration(), 100) << "the clip's title is edited";
    EXPECT_EQ(toolbox.GetEditObject(), title.Get());
    EXPECT_EQ(toolbox.GetEditState(), 2);
    const RECT editor = toolbox.GetEditRect();
    CPoint origin(0, 0);
    row.ClientToScreen(&origin);
    // The editing area is given in screen coordinates, so the row's origin is added: it begins at
    // the title's frame 50 and may not reach beyond frame 150.
    EXPECT_EQ(editor.left, origin.x + 50);
    EXPECT_GT(editor.right, editor.left);
    EXPECT_LE(editor.right, origin.x + 150);

    // A picture on the title row does not open the editor.
    SetStandaloneToolbox(nullptr);
    // Clears the target left by the first double click. Without this the track would still be
    // kGraphic, and -1 could not show that the picture left the editor alone.
    titler.SetEditTarget(-1, 0);
    double_click(row, 260);
    EXPECT_EQ(titler.EditTrack(), -1);

    // A locked row takes no double click.
    List().SetTrackLocked(kGraphic, true);
    double_click(row, 80);
    EXPECT_EQ(titler.EditTrack(), -1);
}

TEST_F(TimelineTest, ATitlesClearPartsShowTheThumbnailBackgroundOrBlackAsTheSettingSays) {
    const std::string file = SaveBlankTitle("clear");  // nothing on it: clear all over
    ASSERT_FALSE(file.empty());
    RefPtr<Clip> title = new Clip(RefPtr<Asset>(new GraphicAsset(file)).Get(), 50, kGraphic);
    title->SetDuration(100, false);
    List().AddTail(title.Get());
    // A picture without transparency: its corner colour is taken as what lies behind it.
    Dib square(160, 120, 24);
    square.Set(RGB(0, 0, 200));
    const RECT middle{40, 30, 120, 90};
    // A red middle on a blue ground, so corner and middle tell apart what is cleared and what is
    // kept.
    square.Set(RGB(200, 0, 0), &middle);
    const std::string bitmap = HomePath("square.bmp");
    ASSERT_TRUE(square.SaveToFile(bitmap));
    RefPtr<Clip> picture = new Clip(RefPtr<Asset>(new GraphicAsset(bitmap)).Get(), 250, kGraphic);
    picture->SetDuration(100, false);
    List().AddTail(picture.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 864);
    View().Refresh();

    const Dib& background = View().GetThumbnailBackground();
    ASSERT_TRUE(background.IsValid()) << "the skin gives the picture";
    struct Shown {
        COLORREF title, picture_corner, picture_middle, under, under_corner;
    };
    // Applies one setting and reads the resulting colours. The thumbnails are thrown away first,
    // since those already made would still show the previous background, and the render steps are
    // run until none is left, so the new ones are complete before they are read.
    const auto shown = [&](int kind) {
        GetSettings()->SetThumbnailBackground(kind);
        View().InvalidateThumbnails();
        View().SetActive(false, true);
        while (View().RenderStep()) {
        }
        const RefPtr<Dib> made = title->GetThumbnail(), keyed = picture->GetThumbnail();
        EXPECT_TRUE(made && made->IsValid() && keyed && keyed->IsValid());
        // The check above reports a missing thumbnail but does not stop, and the code below
        // dereferences both. An all-zero result is returned instead.
        if (!made || !made->IsValid() || !keyed || !keyed->IsValid()) return Shown{};
        // The background is scaled to the thumbnail's own size, so that the same coordinates in
        // both pictures can be compared.
        Dib under(made->Width(), made->Height(), 32);
        DibScale(&under, &background, 5);
        const int x = made->Width() / 2, y = made->Height() / 2;
        return Shown{PictureColour(*made, x, y), PictureColour(*keyed, 3, 3),
                     PictureColour(*keyed, keyed->Width() / 2, keyed->Height() / 2), PictureColour(under, x, y),
                     PictureColour(under, 3, 3)};
    };
    const Shown light = shown(1);
    // If the background were black at this point, the setting that shows it could not be told from
    // the two that show black.
    EXPECT_NE(light.under, RGB(0, 0, 0)) << "the background is not black itself";
    EXPECT_EQ(light.title, light.under);
    EXPECT_EQ(light.picture_corner, light.under_corner);
    EXPECT_EQ(light.picture_middle, RGB(200, 0, 0));
    for (const int kind : {0, 2}) {
        const Shown dark = shown(kind);
        EXPECT_EQ(dark.title, RGB(0, 0, 0)) << kind;
        EXPECT_EQ(dark.picture_corner, RGB(0, 0, 0)) << kind;
        EXPECT_EQ(dark.picture_middle, RGB(200, 0, 0)) << kind;
    }
    GetSettings()->SetThumbnailBackground(1);
}

TEST_F(TimelineTest, ASoundClipsWaveformIsComputedForTheShownClipsAndDrawnOnItsRow) {
    // One second of silence, then one second of tone.
    const std::string path = HomePath("silence_then_tone.wav");
    WriteSilenceThenTone(path, 44100, 44100, 44100);
    RefPtr<Clip> sound = new Clip(RefPtr<Asset>(new WaveAsset(path)).Get(), 0, kAudio1);
    const int32_t frames = sound->GetAsset()->GetDuration().GetValue();
    ASSERT_GT(frames, 0);
    // A clip of the same sound beyond the shown span gets no waveform.
    RefPtr<Clip> later = new Clip(RefPtr<Asset>(new WaveAsset(path)).Get(), 3 * frames, kMusic);
    List().AddTail(sound.Get());
    List().AddTail(later.Get());
    List().UpdateTimes();
    View().SetTimeScale(0, 2 * frames);  // the first clip fills the row's left half

    WaveformManager* manager = View().GetWaveformManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(WaveformManager::GetCurrent(), manager);
    ASSERT_TRUE(View().RefreshAll());
    WaveformData* data = sound->GetWaveformData();
    ASSERT_NE(data, nullptr);
    // The waveform is finished in the background, so messages are pumped until it is ready and has
    // pixels to draw, not checked once straight after the refresh.
    ASSERT_TRUE(PumpUntil([&] { return data->GetState() == WaveformData::kReady && data->GetCachedPixelCount() > 0; }))
        << "state " << data->GetState();
    {
        // The queue and the clips' waveform data are read under the manager's lock, because its
        // work goes on outside this thread. The scope ends the lock before the row is painted.
        std::lock_guard hold(manager->GetLock());
        EXPECT_TRUE(manager->empty());
        EXPECT_EQ(later->GetWaveformData()->GetCachedPixelCount(), 0) << "never queued";
        EXPECT_NE(later->GetWaveformData()->GetState(), WaveformData::kComputing);
    }

    Track& row = *View().GetTrackWnd(kAudio1);
    const RECT clip_rect = row.GetClipRect(*sound);
    const int half = (clip_rect.left + clip_rect.right) / 2;
    ASSERT_GT(clip_rect.right - clip_rect.left, 200);
    GetUi()->LoadColors();
    const COLORREF line = GetUi()->ColorOf(7208960);
    // If the line had the colour of the body, the counting below would take body pixels for
    // waveform.
    ASSERT_NE(line, GetUi()->ColorOf(2621440)) << "the line shows on the clip's body";
    row.RedrawWindow();
    CClientDC dc(&row);
    RECT client{};
    row.GetClientRect(&client);
    auto inked = [&](int x) {
        int count = 0;
        for (int y = client.top; y < client.bottom; ++y) count += dc.GetPixel(x, y) == line ? 1 : 0;
        return count;
    };
    // The columns lie an eighth of the width from either end and from the middle. In a clip 400
    // pixels wide that makes 50 and 150 in the silence, 250 and 350 in the tone, well away from
    // the change at 200.
    const int quarter = (clip_rect.right - clip_rect.left) / 4;
    for (int x : {clip_rect.left + quarter / 2, half - quarter / 2}) EXPECT_LE(inked(x), 2) << "silence at " << x;
    for (int x : {half + quarter / 2, clip_rect.right - quarter / 2}) EXPECT_GE(inked(x), 6) << "tone at " << x;
    EXPECT_EQ(inked(clip_rect.right + 20), 0) << "nothing past the clip";
}

// A music clip's name stays readable: its volume line passes behind the name, not through it, and
// its letters stand out from the body, selected or not.
TEST_F(TimelineTest, AMusicClipsVolumeLinePassesBehindItsName) {
    const std::string path = HomePath("quiet.wav");
    // Four seconds of silence and no tone at all.
    WriteSilenceThenTone(path, 4 * 44100, 0, 44100);
    RefPtr<Clip> music = new Clip(RefPtr<Asset>(new WaveAsset(path)).Get(), 0, kMusic);
    music->SetComment("Summer song");
    List().AddTail(music.Get());
    List().UpdateTimes();
    music->SetShownSelected(true);  // a selected clip shows its line, flat at the default
    View().SetTimeScale(0, 2 * music->GetDuration(true).GetValue());

    Track& row = *View().GetTrackWnd(kMusic);
    GetUi()->LoadColors();
    const COLORREF line = GetUi()->ColorOf(7864320);
    row.RedrawWindow();
    CClientDC dc(&row);
    const RECT r = row.GetClipRect(*music);
    dc.SelectObject(GetFonts()->GetDialogFont());
    const CSize extent = dc.GetTextExtent("Summer song");
    // The line is looked for to the right of the name, so the clip has to be wide enough to leave
    // it room there.
    ASSERT_GT(r.right - r.left, extent.cx + 40);
    // Where the line runs, right of the name.
    int line_y = -1;
    for (int y = r.top; y < r.bottom && line_y < 0; ++y)
        if (dc.GetPixel(r.right - 10, y) == line) line_y = y;
    ASSERT_GE(line_y, r.top + 2) << "the line shows";
    // The line has to cross the height of the name. If it ran above or below, finding none of it
    // among the letters would prove nothing.
    ASSERT_LT(line_y, r.top + 2 + extent.cy) << "the row puts the line at the name's height";
    int struck = 0;
    for (int x = r.left + 4; x < r.left + 4 + extent.cx; ++x) struck += dc.GetPixel(x, line_y) == line ? 1 : 0;
    EXPECT_EQ(struck, 0) << "pixels of the line across the name";
    int beyond = 0;
    // Starts 4 pixels after the name's end, so a small margin round the letters is allowed, and
    // stops short of the clip's border.
    for (int x = r.left + 8 + extent.cx; x < r.right - 2; ++x) beyond += dc.GetPixel(x, line_y) == line ? 1 : 0;
    EXPECT_GT(beyond, 20) << "the line goes on after the name";
    // The letters' strongest pixel against the body the name stands on.
    const auto standing_out = [&](COLORREF body) {
        row.RedrawWindow();
        CClientDC shown(&row);
        // Starts at 1, the ratio of a colour against itself. The strongest pixel counts because
        // smoothing leaves the edges of letters paler than their cores. The mask keeps the three
        // colour bytes and drops the fourth.
        double best = 1.0;
        for (int y = r.top + 2; y < r.top + 2 + extent.cy; ++y)
            for (int x = r.left + 4; x < r.left + 4 + extent.cx; ++x)
                best = std::max(best, test::ContrastRatio(shown.GetPixel(x, y) & 0xFFFFFF, body));
        return best;
    };
    EXPECT_GE(standing_out(GetUi()->ColorOf(1966080)), test::kReadableContrast) << "on the selected body";
    music->SetShownSelected(false);
    EXPECT_GE(standing_out(GetUi()->ColorOf(2621440)), test::kReadableContrast) << "on the body";
}

TEST_F(TimelineTest, ASoundTransitionShowsTheCrossFadeFigure) {
    // Two sounds on Audio_1 that a dissolve of 20 frames joins.
    RefPtr<Clip> fade = Transition(80, 20, kAudio1);
    for (const RefPtr<Clip>& clip : {Scene(0, 100, kAudio1, "/media/a.avi"), fade, Scene(80, 100, kAudio1, "/media/b.avi")})
        List().AddTail(clip.Get());
    List().FixTimes();
    ASSERT_GT(fade->GetDuration(true), 0);
    fade->SetShownSelected(true);  // a selected clip shows its line
    // 864 / 214 is about 4 pixels a frame, which makes the 20 frames some 80 pixels wide, enough
    // to see the two lines apart.
    View().SetTimeScale(0, 214);  // four pixels a frame

    Track& row = *View().GetTrackWnd(kAudio1);
    GetUi()->LoadColors();
    const COLORREF line = GetUi()->ColorOf(7864320);
    ASSERT_NE(line, GetUi()->ColorOf(1966080));
    row.RedrawWindow();
    CClientDC dc(&row);
    const RECT r = row.GetClipRect(*fade);
    ASSERT_GT(r.right - r.left, 20);
    // The rows come out in ascending order, so the last minus the first is the distance between
    // the outermost lines in that column.
    auto rows_inked = [&](int x) {
        std::vector<int> ys;
        for (int y = r.top; y < r.bottom; ++y)
            if (dc.GetPixel(x, y) == line) ys.push_back(y);
        return ys;
    };
    // A fade out from the top and a fade in from the bottom: two lines apart near the ends, one
    // where they cross.
    const int quarter = (r.right - r.left) / 4;
    // An eighth of the width in from either end, about 10 pixels here. The lines must be more than
    // 4 pixels apart there, and within 2 of each other in the middle.
    const auto left = rows_inked(r.left + quarter / 2), right = rows_inked(r.right - 1 - quarter / 2);
    for (const auto& ys : {left, right}) {
        ASSERT_GE(ys.size(), 2u);
        EXPECT_GT(ys.back() - ys.front(), 4);
    }
    const auto middle = rows_inked((r.left + r.right) / 2);
    ASSERT_FALSE(middle.empty());
    EXPECT_LE(middle.back() - middle.front(), 2);
}

TEST_F(TimelineTest, EachRowOffersItsOwnContextMenu) {
    List().AddTail(MakeClip(asset_type::kDiscMenu, 0, 100, kVideo1).Get());
    List().AddTail(MakeClip(asset_type::kGraphic, 0, 50, kGraphic, "/media/photo.jpg").Get());
    List().UpdateTimes();
    // Lists the entries' command numbers in menu order. Separators are included and give 0, so
    // positions in the list are positions in the menu.
    auto commands = [](const Track& row) {
        CMenu menu;
        EXPECT_TRUE(menu.CreatePopupMenu());
        row.BuildContextMenu(menu);
        std::vector<UINT> ids;
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(static_cast<int>(i)));
        return ids;
    };
    auto has = [](const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    const Track& video = *View().GetTrackWnd(kVideo1);
    EXPECT_EQ(video.GetContextMenuId(), 112);

    // The edit-title entry leads over a disc menu, goes over a plain picture, stays second elsewhere.
    _window.SetInsertTrack(kVideo1, 10);
    auto ids = commands(video);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], 33035u);
    EXPECT_EQ(ids[1], 33044u);
    EXPECT_EQ(
        std::vector<UINT>(ids.end() - 3, ids.end()),
        (std::vector<UINT>{ids::kCommandMenuSetLink, ids::kCommandMenuTrackEnd, ids::kCommandSetThumbnail}));
    _window.SetInsertTrack(kGraphic, 10);
    EXPECT_FALSE(has(commands(video), 33035));
    // Frame 500 lies past both clips, the case of empty space: the edit-title entry is back, but
    // in second place instead of first.
    _window.SetInsertTrack(kVideo1, 500);
    ids = commands(video);
    EXPECT_EQ(ids[1], 33035u);
    const auto overlay = commands(*View().GetTrackWnd(kVideo2));
    EXPECT_FALSE(has(overlay, 33164)) << "disc-menu links on the main video row only";
    EXPECT_EQ(overlay.back(), 33166u);

    struct Row {
        int track, menu;
        UINT first, own;
    } rows[] = {{kGraphic, 113, ids::kCommandEditTitle, ids::kCommandThumbnailsDark},
                {kSoundEffect, 114, ids::kCommandToolCurrentClip, ids::kCommandToolVoiceover},
                {kMusic, 115, ids::kCommandToolCurrentClip, ids::kCommandToolMusic},
                {kAudio1, 116, ids::kCommandToolCurrentClip, ids::kCommandShowVolumeKeys},
                {kMenu, 117, ids::kCommandPlayPause, ids::kCommandMenuSetLink},
                {kVideo2, 112, ids::kCommandToolCurrentClip, ids::kCommandSetThumbnail}};
    for (const Row& row : rows) {
        const Track& track = *View().GetTrackWnd(row.track);
        EXPECT_EQ(track.GetContextMenuId(), row.menu) << row.track;
        const auto entries = commands(track);
        ASSERT_FALSE(entries.empty()) << row.track;
        EXPECT_EQ(entries[0], row.first) << row.track;
        EXPECT_TRUE(has(entries, row.own)) << row.track;
        // Every entry has its text.
        CMenu menu;
        menu.CreatePopupMenu();
        track.BuildContextMenu(menu);
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
            // Separators have the number 0 and no text, so they are passed over.
            if (menu.GetMenuItemID(static_cast<int>(i)) == 0) continue;
            EXPECT_FALSE(menu.GetMenuString(i, MF_BYPOSITION).empty()) << row.track << " " << i;
        }
    }
}

}  // namespace fw::test
