/*
 * Connects a decoded DV movie to an OnscreenTarget and checks the filters this adds to the graph,
 * the place of the video and the way in and out of full screen. SetUp builds the source and
 * decoder and leaves one video and one sound pin open; each test hands these to Connect, or an
 * empty pin or no owner to leave a part out. Positions are read back from the renderer's own video
 * window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uikit/onscreen_target.h"
#include "app/modules.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/dv_codec.h"
#include "platform/object/utf.h"
#include "platform/ui/ui_test.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

class OnscreenTargetTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        test::StartTestUi();
        RegisterShippedModules();
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.frames = 10;
        spec.with_audio = true;
        const std::string dv = test::MakeNumberedVideo(spec).string();
        ASSERT_TRUE(_owner.CreateEx(0, WC_DEFAULT, "player", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0));
        ASSERT_TRUE(_graph.CoCreateInstance(0));
        // A DV file's picture decoded to RGB, and its sound: what the preview's chains deliver.
        _source = EFilter(_graph, CLSID_DiskIOSource, "source", 0);
        ComPtr<IFileSourceFilter> load;
        ASSERT_TRUE(_source.QueryInterface(IFileSourceFilter::kIid, load.ReleaseAndGetVoidAddress()));
        // Load takes a UTF-16 path. The string has a name so that its buffer lives until the call
        // is over.
        const std::u16string wide = Utf8ToUtf16(dv);
        ASSERT_EQ(S_OK, load->Load(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr));
        EFilter decoder(_graph, CLSID_DvDecoderFilter, "decoder", 0);
        ASSERT_TRUE(decoder.IsValid());
        // Only the picture goes through the decoder; the sound pin is taken straight from the
        // source.
        ASSERT_TRUE(_source.ConnectToIntelligent(decoder, _source.FindVideoOutput(), 0, nullptr, 0));
        _video = decoder.GetOutputPin(0);
        _audio = _source.GetOutputPin(_source.FindAudioOutput());
    }
    void TearDown() override {
        // The target goes first, while the graph holding its filters and the window that is its
        // parent still exist.
        _target.Disconnect();
        _graph.Clear();
        _owner.DestroyWindow();
    }
    bool HasFilter(const char* name) {
        ComPtr<IBaseFilter> filter;
        return SUCCEEDED(_graph.FindFilterByName(name, filter.ReleaseAndGetAddressOf())) && filter;
    }

    CWnd _owner;
    EGraphBuilder _graph;
    EFilter _source;
    EPin _video, _audio;
    OnscreenTarget _target;
    // Lies inside the 400 x 320 owner and measures 360 x 288, the size the full screen test
    // compares with.
    const RECT _rect{20, 16, 380, 304};
};

TEST_F(OnscreenTargetTest, ConnectsTheVideoChainIntoAChildWindowAndTheSoundToARenderer) {
    ASSERT_TRUE(_target.Connect(&_owner, _rect, _graph, _video, _audio));
    for (const char* name : {"Quality Controller", "Video Info Changer Filter", "Video Renderer", "Audio Renderer"})
        EXPECT_TRUE(HasFilter(name)) << name;
    ASSERT_NE(nullptr, _target.GetVideoWindow());
    EXPECT_EQ(_owner.GetSafeHwnd(), ::GetParent(_target.GetSafeHwnd()));
    EXPECT_TRUE(_target.SetWindowPosition(_rect, 16, 9));
    EXPECT_TRUE(_graph.GetState() >= 0);
}

TEST_F(OnscreenTargetTest, WithoutAnOwnerOnlyTheSoundIsConnected) {
    // Connect succeeds even though the video pin it was given stays unused. With no video window
    // there is nothing to enlarge, so EnterFullScreen refuses.
    ASSERT_TRUE(_target.Connect(nullptr, _rect, _graph, _video, _audio));
    EXPECT_FALSE(HasFilter("Video Renderer"));
    EXPECT_TRUE(HasFilter("Audio Renderer"));
    EXPECT_FALSE(_target.EnterFullScreen());
}

TEST_F(OnscreenTargetTest, FullScreenIsEnteredOnceAndLeavingItTwiceChangesNothing) {
    ASSERT_TRUE(_target.Connect(&_owner, _rect, _graph, _video, EPin()));
    // Leaving before ever entering counts as success, just as entering twice does below.
    EXPECT_TRUE(_target.ExitFullScreen());
    EXPECT_FALSE(_target.IsFullScreen());
    EXPECT_TRUE(_target.EnterFullScreen());
    EXPECT_TRUE(_target.EnterFullScreen());
    EXPECT_TRUE(_target.IsFullScreen());
    EXPECT_TRUE(_target.ExitFullScreen());
    EXPECT_FALSE(_target.IsFullScreen());
    EXPECT_TRUE(_target.ExitFullScreen());
}

// In full screen the video is placed in the movie's display shape, which the renderer keeps on a
// screen of any shape; back in its window it fills the window again.
TEST_F(OnscreenTargetTest, FullScreenPlacesTheVideoInTheMoviesShapeAndLeavingFillsTheWindowAgain) {
    ASSERT_TRUE(_target.Connect(&_owner, _rect, _graph, _video, EPin()));
    IVideoWindow* window = _target.GetVideoWindow();
    ASSERT_NE(window, nullptr);
    struct Shape {
        int x, y;
    };
    for (const Shape shape : {Shape{4, 3}, Shape{16, 9}}) {
        SCOPED_TRACE(std::to_string(shape.x) + ":" + std::to_string(shape.y));
        // The shape is handed over before full screen is entered, and EnterFullScreen uses it to
        // place the video.
        EXPECT_TRUE(_target.SetWindowPosition(_rect, shape.x, shape.y));
        ASSERT_TRUE(_target.EnterFullScreen());
        LONG left = -1, top = -1, width = 0, height = 0;
        ASSERT_EQ(S_OK, window->GetWindowPosition(&left, &top, &width, &height));
        ASSERT_GT(height, 0);
        // Whole pixels cannot give every shape exactly, hence the tolerance. In 360 x 288, 4:3
        // fits as 360 x 270, but 16:9 would need a height of 202.5; 202 or 203 is off by less than
        // 0.005.
        EXPECT_NEAR(double(width) / height, double(shape.x) / shape.y, 0.01);
        EXPECT_TRUE(width == _rect.right - _rect.left || height == _rect.bottom - _rect.top)
            << "as large as the window allows: " << width << " x " << height;
        ASSERT_TRUE(_target.ExitFullScreen());
        ASSERT_EQ(S_OK, window->GetWindowPosition(&left, &top, &width, &height));
        // The position counts from the target's own child window, so the video starts at 0, 0 and
        // not at the 20, 16 where that window lies in its owner.
        EXPECT_EQ((std::vector<LONG>{0, 0, _rect.right - _rect.left, _rect.bottom - _rect.top}),
                  (std::vector<LONG>{left, top, width, height}));
    }
}

TEST_F(OnscreenTargetTest, ADisconnectBringsBackTheDefaultRenderer) {
    const CLSID other = MakeGuid("{00000000-1111-2222-3333-444444444444}");
    _target.SetRendererClsid(other);
    // Nothing is connected yet, but the call must still forget the renderer class set just above.
    _target.Disconnect();
    // A renderer class that nothing serves would fail the video chain.
    EXPECT_TRUE(_target.Connect(&_owner, _rect, _graph, _video, EPin()));
    EXPECT_TRUE(HasFilter("Video Renderer"));
}

}  // namespace
}  // namespace fw
