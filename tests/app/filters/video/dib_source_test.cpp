// The still-image source in a graph: each clip's picture in every sample, stamped on the timeline,
// and one end of stream after the last clip.

#include "app/filters/video/dib_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "../../model/titler/two_button_menu.h"
#include "../../model/titler/white_title_text.h"
#include "../../model/model_fixture.h"
#include "app/foundation/timecode.h"
#include "app/model/titler/titler.h"
#include "app/foundation/astring.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_button.h"
#include "app/model/graphic_asset.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "common/graph/media_type_util.h"
#include "platform/ui/ui_test.h"
#include "support/audio_test_graph.h"
#include "support/test_home.h"
#include "titler/control/control_module.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/render/renderer.h"
#include "titler/render/size_box.h"

namespace fw {
namespace {

constexpr int kWidth = 32, kHeight = 24;

// Saves a picture of one colour in the test's own folder and returns its path. Different names
// keep the pictures of one test apart.
std::string SolidPicture(const std::string& name, BYTE blue, BYTE green, BYTE red) {
    const auto path = test::ProcessHome().MakeFolder("stills") / name;
    Dib picture(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Pixels are stored blue first, the order in which the tests later read them back.
            BYTE* pixel = picture.PixelAddress(x, y);
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(picture.SaveToFile(path.string()));
    return path.string();
}

class DibSourceGraph : public test::ModelTest {};

TEST_F(DibSourceGraph, DeliversEachStillForItsClipAndEndsOnce) {
    // One frame in units of 100 ns, rounded to the nearest: 400000 at 25 frames a second.
    const REFERENCE_TIME frame = REFERENCE_TIME(10000000 / Timecode::GetVideoRate() + 0.5);
    RefPtr<ClipList> clips = new ClipList;
    RefPtr<Clip> red = new Clip(new GraphicAsset(SolidPicture("red.bmp", 0, 0, 255)), 0, track::kVideo1);
    red->SetDuration(5, false);
    // Starts at frame 5, right where the red clip of five frames ends, so the timeline has no gap.
    RefPtr<Clip> blue = new Clip(new GraphicAsset(SolidPicture("blue.bmp", 255, 0, 0)), 5, track::kVideo1);
    blue->SetDuration(5, false);
    clips->AddTail(red.Get());
    clips->AddTail(blue.Get());
    // Runs after both clips are in the list with their durations set, because the source stamps
    // its samples by their places on the timeline.
    clips->PrepareTimes();

    HRESULT hr = S_OK;
    ComPtr<DibSource> source(static_cast<DibSource*>(DibSource::CreateInstance(nullptr, &hr)));
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, kWidth, kHeight, 24, BI_RGB, frame);
    ASSERT_EQ(source->SetMediaType(&type), S_OK);
    ASSERT_EQ(source->SetSampleDuration(frame), S_OK);
    // A duration of zero is refused, and the samples below still have the length set before.
    EXPECT_EQ(source->SetSampleDuration(0), E_INVALIDARG);
    ASSERT_EQ(source->SetClipList(clips.Get()), S_OK);

    // Registered first, so that CoCreateInstance can find the filter graph's class.
    RegisterModule(graph::RuntimeModule());
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<test::Recorder> recorder(new test::Recorder);
    graph->AddFilter(source.Get(), u"stills");
    graph->AddFilter(recorder.Get(), u"recorder");
    ComPtr<IPin> out;
    ASSERT_EQ(source->FindPin(u"Dib Stream 0", &out), S_OK);
    // Connected directly, with the type given, so that the graph puts no converter between the
    // source and the recorder.
    ASSERT_EQ(graph->ConnectDirect(out.Get(), recorder->Pin(), &type), S_OK);
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Without a reference clock nothing paces the samples, so the run takes as long as the drawing
    // and not the playing time.
    media->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The loop waits for the end of stream but gives up after 20 s, so a stream that never ends
    // makes the checks below fail instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder->EndsOfStream() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    control->Stop();

    // One end for the whole list: the change from the red clip to the blue must not end the
    // stream.
    EXPECT_EQ(recorder->EndsOfStream(), 1);
    const auto samples = recorder->Samples();
    ASSERT_EQ(samples.size(), 10u);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // Contiguous frames of the sample duration, each cut at its clip's end.
        EXPECT_EQ(samples[i].start, i == 0 ? 0 : samples[i - 1].stop);
        EXPECT_LE(samples[i].stop - samples[i].start, frame);
        // Ten units are one microsecond. A frame may come out that much shorter, but never longer
        // than the sample duration.
        EXPECT_GT(samples[i].stop - samples[i].start, frame - 10);
        ASSERT_GE(samples[i].data.size(), 3u);
        // Blue, green, red of the first pixel.
        EXPECT_EQ(samples[i].data[2], i < 5 ? 255 : 0);
        EXPECT_EQ(samples[i].data[0], i < 5 ? 0 : 255);
    }
    // The change of clip falls exactly on the blue clip's start, so the small differences between
    // frames do not add up to a drift.
    EXPECT_EQ(samples[5].start, blue->GetStartRefTime());
    EXPECT_EQ(samples[9].stop, blue->GetEndRefTime(0));

    // After a seek the stream times count from the seek, while the media times, which the renderer
    // reports as the position, stay places on the timeline (before, they were the stream times too,
    // so a readout over a still counted from 0 after every seek).
    const size_t first = recorder->Samples().size();
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(out->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress()), S_OK);
    // Two frames into the blue clip of five, so three are left to play.
    LONGLONG seek = blue->GetStartRefTime() + 2 * frame;
    ASSERT_EQ(seeking->SetPositions(&seek, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The ends of stream are counted over both runs, so the second run is over when the count
    // reaches two.
    while (recorder->EndsOfStream() < 2 && std::chrono::steady_clock::now() < again)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    control->Stop();
    const auto all = recorder->Samples();
    const std::vector<test::Received> after(all.begin() + std::ptrdiff_t(first), all.end());
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        // With the seek at timeline frame 7, the sample for frame 8 has frame 8's time as its
        // media time and one frame length as its stream time.
        EXPECT_EQ(after[i].start, after[i].media_start - seek);
        EXPECT_EQ(after[i].media_start, i == 0 ? seek : after[i - 1].media_stop);
    }
    EXPECT_EQ(after[2].media_stop, blue->GetEndRefTime(0));
    // Taking the filters out of the graph also breaks the connection between their pins.
    graph->RemoveFilter(recorder.Get());
    graph->RemoveFilter(source.Get());
}

TEST_F(DibSourceGraph, DrawsAStillAgainOnlyWhenItChanged) {
    RefPtr<GraphicAsset> asset = new GraphicAsset(SolidPicture("green.bmp", 0, 255, 0));
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track::kVideo1);
    HRESULT hr = S_OK;
    ComPtr<DibSource> source(static_cast<DibSource*>(DibSource::CreateInstance(nullptr, &hr)));
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, kWidth, kHeight, 24, BI_RGB, 400000);
    ASSERT_EQ(source->SetMediaType(&type), S_OK);
    // The stream is used without a graph here: once the media type is set, RenderClip can be
    // called directly on the source's first pin.
    auto* stream = static_cast<DibStream*>(source->GetPin(0));
    RefPtr<Dib> first = stream->RenderClip(clip.Get(), 0);
    ASSERT_TRUE(first);
    // The same object has to come back, not just an equal picture; that shows the still was not
    // drawn again.
    EXPECT_EQ(stream->RenderClip(clip.Get(), 0).Get(), first.Get());
    // A turn of the picture moves its change count: the next frame draws it afresh.
    asset->SetRotation(90);
    RefPtr<Dib> turned = stream->RenderClip(clip.Get(), 0);
    ASSERT_TRUE(turned);
    // `first` is still held, so a new picture cannot be given its address and the comparison of
    // pointers is sound.
    EXPECT_NE(turned.Get(), first.Get());
}

// A roll of two lines, the second far below the first screen, saved as a title file.
std::string RollingTitle() {
    using namespace titler;
    // The screen box, output frame and titler are shared by the whole process, so they are set
    // before anything is drawn and do not rely on what an earlier test left.
    SetScreenBox(576, 4.0 / 3.0);
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
    SetRenderIdleSlice(0);
    Titler& host = GetTitler();
    host.SetDisplayAspect(4.0 / 3.0);
    EXPECT_TRUE(host.Initialize());
    // Cleared before the lines are added, so nothing left in the document gets into the file, and
    // again after saving, so the title is known only through its path.
    host.Clear();
    KGEN_DOC& doc = *KiroModule::Get().PreviewDocument();
    test::AddWhiteLine(doc, "Hello", 100, -100);
    test::AddWhiteLine(doc, "END", -964, -1440);
    doc.SetRoll(true);
    doc.SetEffectKind(kEffectRoll);
    // The extension comes from the string resources, so the file name matches what the program
    // itself uses for titles.
    const std::string extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    const auto path = test::ProcessHome().MakeFolder("titles") / ("roll" + extension);
    EXPECT_TRUE(host.SaveToFile(path.string(), false));
    host.Clear();
    // Set to 0 while the title was made, and to 50 again for whatever runs next.
    SetRenderIdleSlice(50);
    return path.string();
}

bool SamePicture(const Dib& a, const Dib& b) {
    // The sizes are compared first, so that the byte comparison does not read past the end of the
    // smaller picture.
    return a.ImageSize() == b.ImageSize() && std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits());
}

TEST_F(DibSourceGraph, ATitleMovesWithTheTimeAndCountsACutClipFromWhereTheCutBegins) {
    const std::string path = RollingTitle();
    const REFERENCE_TIME frame = Timecode(1).ToReferenceTime();
    // Both clips read the same file, so any difference between their pictures comes from the time
    // and the cut alone.
    RefPtr<Clip> whole = new Clip(new GraphicAsset(path), 0, track::kVideo1);
    whole->SetDuration(60, false);
    // The same title with its first ten frames cut away.
    RefPtr<Clip> cut = new Clip(new GraphicAsset(path), 0, track::kVideo1);
    cut->SetDuration(50, false);
    cut->SetRangeCutStart(10);
    // Called once durations and cut are final, since the reference times are derived from them.
    whole->UpdateRefTimes();
    cut->UpdateRefTimes();
    HRESULT hr = S_OK;
    ComPtr<DibSource> source(static_cast<DibSource*>(DibSource::CreateInstance(nullptr, &hr)));
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, 180, 144, 32, BI_RGB, frame);
    ASSERT_EQ(source->SetMediaType(&type), S_OK);
    auto* stream = static_cast<DibStream*>(source->GetPin(0));

    // Three points of the roll: its start, frame 10 where the other clip's cut begins, and the end
    // of the 60 frames. They must all differ from their neighbours, or a roll that stands still
    // would pass the comparisons below.
    RefPtr<Dib> first = stream->RenderClip(whole.Get(), 0);
    RefPtr<Dib> tenth = stream->RenderClip(whole.Get(), 10 * frame);
    RefPtr<Dib> last = stream->RenderClip(whole.Get(), 60 * frame);
    ASSERT_TRUE(first && tenth && last);
    EXPECT_FALSE(SamePicture(*first, *tenth));
    EXPECT_FALSE(SamePicture(*tenth, *last));
    // The roll goes on where the cut begins, and stops at its end.
    RefPtr<Dib> cut_first = stream->RenderClip(cut.Get(), 0);
    ASSERT_TRUE(cut_first);
    // Time 0 of the cut clip is frame 10 of the title, not its first frame.
    EXPECT_TRUE(SamePicture(*cut_first, *tenth));
    // Frame 90 lies past the clip's 60 frames; the roll holds its last picture there.
    RefPtr<Dib> beyond = stream->RenderClip(whole.Get(), 90 * frame);
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(SamePicture(*beyond, *last));
}

TEST_F(DibSourceGraph, DrawsAMenuWhoseTitleDoesNotMoveOnceForEachPage) {
    using namespace titler;
    SetScreenBox(576, 4.0 / 3.0);
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
    SetRenderIdleSlice(0);
    Titler& host = GetTitler();
    host.SetDisplayAspect(4.0 / 3.0);
    ASSERT_TRUE(host.Initialize());
    // The titler is shared by the process, so its document is emptied before the menu title is
    // made and again afterwards.
    host.Clear();
    const std::string path = test::SaveTwoButtonMenuTitle(test::ProcessHome().MakeFolder("menus"), "still");
    host.Clear();
    // Three buttons, two a page: the second page holds the third.
    RefPtr<DiscMenu> menu = new DiscMenu(path);
    RefPtr<MenuButtonList> buttons = new MenuButtonList;
    // The indexes count from 0, so with two buttons a page, 0 and 1 are on page 0 and 2 is on page
    // 1.
    for (const auto& [index, text] : {std::pair{0, "Beach"}, std::pair{1, "Dunes"}, std::pair{2, "Harbour"}}) {
        RefPtr<MenuButton> button = new MenuButton(2 + index, 0, 0, 0, false);
        button->SetText(text);
        buttons->SetAt(index, button.Get());
    }
    menu->SetButtonList(buttons.Get());
    RefPtr<Clip> clip = new Clip(menu.Get(), 0, track::kVideo1);
    clip->SetDuration(100, false);
    clip->UpdateRefTimes();
    const REFERENCE_TIME frame = Timecode(1).ToReferenceTime();
    // Hands back a plain pointer to the source's pin. The caller's ComPtr keeps the source, and
    // with it the stream, alive.
    auto stream_of = [&](ComPtr<DibSource>& source) {
        HRESULT hr = S_OK;
        source = ComPtr<DibSource>(static_cast<DibSource*>(DibSource::CreateInstance(nullptr, &hr)));
        CMediaType type;
        MediaTypeUtil::SetVideoTypeFromDib(type, 180, 144, 32, BI_RGB, frame);
        EXPECT_EQ(source->SetMediaType(&type), S_OK);
        return static_cast<DibStream*>(source->GetPin(0));
    };
    ComPtr<DibSource> source, other;
    DibStream* stream = stream_of(source);
    RefPtr<Dib> first = stream->RenderClip(clip.Get(), 0);
    ASSERT_TRUE(first);
    // Fifty frames on, nothing in the menu has moved, so the picture drawn for time 0 is given out
    // again.
    EXPECT_EQ(stream->RenderClip(clip.Get(), 50 * frame).Get(), first.Get());
    // Choosing the third button turns to page 1, since 2 / 2 = 1. The next line makes sure of it,
    // as the comparisons after it mean nothing on the first page.
    menu->SetCurrentItem(2);
    ASSERT_EQ(menu->GetCurrentPage(), 1);
    RefPtr<Dib> second = stream->RenderClip(clip.Get(), 60 * frame);
    ASSERT_TRUE(second);
    // Both checks are needed: the first shows that a new picture was made, the second that its
    // content really is the other page.
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_FALSE(SamePicture(*first, *second));
    EXPECT_EQ(stream->RenderClip(clip.Get(), 70 * frame).Get(), second.Get());
    // The page kept is the page a stream of its own draws at that frame.
    RefPtr<Dib> fresh = stream_of(other)->RenderClip(clip.Get(), 70 * frame);
    ASSERT_TRUE(fresh);
    // Compared by content, because the other stream draws a picture of its own and the pointers
    // would differ anyway.
    EXPECT_TRUE(SamePicture(*fresh, *second));
    host.Clear();
    SetRenderIdleSlice(50);
}

TEST_F(DibSourceGraph, ATitleFrameWantedWhileTheEditorIsOpenGoesWithoutItAndTheStreamGoesOn) {
    test::StartTestUi();  // this thread is the UI thread that edits
    const std::string path = RollingTitle();
    RefPtr<Clip> clip = new Clip(new GraphicAsset(path), 0, track::kGraphic);
    clip->SetDuration(60, false);
    clip->UpdateRefTimes();
    HRESULT hr = S_OK;
    ComPtr<DibSource> source(static_cast<DibSource*>(DibSource::CreateInstance(nullptr, &hr)));
    CMediaType type;
    // 32 bits a pixel, so that the picture can carry the alpha that is checked below.
    MediaTypeUtil::SetVideoTypeFromDib(type, 180, 144, 32, BI_RGB, Timecode(1).ToReferenceTime());
    ASSERT_EQ(source->SetMediaType(&type), S_OK);
    auto* stream = static_cast<DibStream*>(source->GetPin(0));
    // The graph's picture thread draws the title's first frame.
    auto draw = [&] {
        RefPtr<Dib> picture;
        // Drawn on a thread other than the one that edits. The join comes before `picture` is
        // read, so the shared variable needs no lock.
        std::thread graph([&] { picture = stream->RenderClip(clip.Get(), 0); });
        graph.join();
        return picture;
    };
    RefPtr<Dib> before = draw();
    ASSERT_TRUE(before);
    Titler& titler = GetTitler();
    // Editing begins with no clip attached, so the clip drawn here is not the one being edited.
    ASSERT_TRUE(titler.SetEditClip(nullptr));
    ASSERT_TRUE(titler.StartEditing());
    RefPtr<Dib> meanwhile = draw();
    ASSERT_TRUE(meanwhile) << "a frame to deliver, not an error that stops the stream";
    // All bytes zero means alpha zero as well: the frame is fully transparent and not an opaque
    // black picture that would hide the video.
    EXPECT_TRUE(std::all_of(meanwhile->Bits(), meanwhile->Bits() + meanwhile->ImageSize(), [](BYTE b) { return b == 0; }))
        << "no title in it, and see-through over the video";
    EXPECT_TRUE(meanwhile->HasAlpha());
    titler.EndEditing(true);
    // The same clip at the same time as before. The empty frame must not have been kept as its
    // picture, or it would come back here in place of the title.
    RefPtr<Dib> after = draw();
    ASSERT_TRUE(after);
    EXPECT_TRUE(SamePicture(*after, *before)) << "drawn again once the editor is closed";
}

}  // namespace
}  // namespace fw
