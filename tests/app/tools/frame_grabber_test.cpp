#include "app/tools/frame_grabber_tool.h"

#include <gtest/gtest.h>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/model/scene.h"
#include "app/foundation/capture_services.h"
#include "app/modules.h"
#include "components/imaging/file_dib.h"
#include "app/model/undoer.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/cpu_probe.h"
#include "common/bitmap/dib.h"
#include "platform/object/module.h"
#include "support/module_registration.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

class FrameGrabberTest : public ToolsTest {
protected:
    // A two-second 320 x 240 scene: red for a second, then blue; the tool on the movie source.
    void OpenScene() {
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
        const std::string path = HomePath("red_blue.avi");
        const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "color=c=red:s=320x240:r=25:d=1", "-f", "lavfi", "-i",
                                         "color=c=blue:s=320x240:r=25:d=1", "-filter_complex", "[0][1]concat=n=2:v=1",
                                         "-c:v", "rawvideo", "-pix_fmt", "yuyv422", path});
        ASSERT_TRUE(made.ok()) << made.output;
        _scene = Scene::CreateClipForFile(path, 0);
        ASSERT_TRUE(_scene);
        List().AddTail(_scene.Get());
        List().UpdateTimes();
        _scene->SetSelected(true);
        ASSERT_TRUE(_tool.Create(&_parent, 0, 0));
        _tool.Activate(true, false);
        _tool.SetSource(FrameGrabberTool::kMovieSource);
        _tool.UpdateDisplay();
    }

    RefPtr<Clip> _scene;
    FrameGrabberTool _tool;
};

TEST_F(FrameGrabberTest, TheFrameAtThePositionIsGrabbedAndSavedAtTheChosenSize) {
    FW_REQUIRE_FFMPEG();
    OpenScene();
    GetMovie().SeekPlayee(37);
    _tool.UpdateDisplay();
    _tool.Grab();
    Dib* frame = _tool.GetGrabbedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width(), 320);
    // Bytes of a pixel: blue, green, red. Frame 37 lies in the blue second.
    const BYTE* pixel = frame->PixelAddress(frame->Width() / 2, frame->Height() / 2);
    EXPECT_GT(int(pixel[0]), int(pixel[2]) + 100);

    const std::string path = HomePath("grab.png");
    ASSERT_TRUE(_tool.SaveFrameTo(path, 640, 480));
    EXPECT_EQ(_tool.GetLastSavedFile(), path);
    const ToolResult probe = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=width,height", "-of", "csv=p=0", path});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_EQ(probe.output.substr(0, 7), "640,480");
    // A size with a zero side saves nothing.
    EXPECT_TRUE(_tool.GetScaledFrame(0, 0) == frame);
}

TEST_F(FrameGrabberTest, TheGrabGoesIntoTheMovieAtTheClipsStartOrAtItsLastFrame) {
    FW_REQUIRE_FFMPEG();
    OpenScene();
    const std::string picture = HomePath("still.jpg");
    {
        imaging::FileDib file;
        ASSERT_TRUE(file.Create(64, 48, 24));
        file.Set(RGB(200, 30, 30));
        ASSERT_TRUE(file.SaveJpeg(picture, 20));
    }
    struct Case {
        Timecode position, expected_start;
    };
    // Inside the scene the picture goes in at the scene's start; from its last frame it is not
    // moved back (the insert snaps it to the scene's end).
    for (const Case& c : {Case{20, 0}, Case{49, 50}}) {
        SCOPED_TRACE(c.position);
        InsertGrabbedFrameCommand(c.position, track::kVideo1, picture, 25).Execute(true, false);
        const Clip* inserted = nullptr;
        for (const auto& clip : List().Clips())
            if (clip->GetAssetType() == asset_type::kGraphic) inserted = clip.Get();
        ASSERT_NE(inserted, nullptr);
        EXPECT_EQ(inserted->GetStart(false), c.expected_start);
        EXPECT_EQ(inserted->GetDuration(false), 25);
        GetUndoer().OnUndo();
    }
}

// The video input is the current capture device: its grab preview runs in the window given, and a
// grab is a frame of its own picture.
TEST_F(FrameGrabberTest, TheVideoInputIsTheCaptureDeviceAndGrabsItsPicture) {
    EXPECT_EQ(CurrentGrabCapturer(), nullptr) << "no capture manager, no video input";
    RegisterShippedModules();
    capture::CapturerCpuProbe::SetMeasured(3000, 0);
    ASSERT_NO_FATAL_FAILURE(test::RegisterLibrary(capture::EngineModule()));
    ASSERT_NO_FATAL_FAILURE(test::RegisterLibrary(capture::GenericCaptureModule()));
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    GetSettings()->SetVideoDevice("");
    ASSERT_NE(GetCurrentCapturer(true), nullptr);
    GrabCapturer* device = CurrentGrabCapturer();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsDvDevice());
    EXPECT_FALSE(device->KeepsFrameAspect());
    ASSERT_TRUE(device->StartPreview(&_parent, RECT{0, 0, 320, 240}));
    EXPECT_TRUE(device->IsPreviewRunning());
    const RefPtr<Dib> frame = device->GrabFrame(false);
    ASSERT_TRUE(frame) << "no frame from the device";
    EXPECT_GT(frame->Width(), 0);
    device->StopPreview();
    device->SetActive(false);
    EXPECT_FALSE(device->IsPreviewRunning());
    DestroyDeckHolder();
    DestroyCaptureManager();
    // Asked again, the video input lets go of the device, and with it of the capture engine, which
    // a later test makes anew with the capture libraries it registers.
    EXPECT_EQ(CurrentGrabCapturer(), nullptr);
}

}  // namespace
}  // namespace fw::test
