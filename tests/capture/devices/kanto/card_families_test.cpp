// One table over the simulated analog cards and boxes of every card library: the engine hands each
// device to its library's class, the source chosen is the picture recorded, and the file is whole.

#include <gtest/gtest.h>

#include "capture/devices/caldor/caldor_library.h"
#include "capture/devices/kanto/kanto_library.h"
#include "capture/devices/lumo/lumo_library.h"
#include "capture/devices/quillon/quillon_library.h"
#include "capture/devices/tessel/tessel_library.h"
#include "capture/devices/vr10/vr10_library.h"
#include "capture/framework/capture_params.h"
#include "support/card_capture.h"
#include "support/run_tool.h"

namespace fw::capture {
namespace {

struct Model {
    const char* key;
    const CaptureLibraryRegistration& (*library)();
    GUID clsid;
    LONG source_type;     // the source chosen before recording
    LONG crossbar_input;  // where the card's crossbar takes it from
    const char* video_codec;
};

const Model kModels[] = {
    {"caldor", &CaldorLibraryRegistration, CLSID_CapturerCaldor, 1, 2, "dvvideo"},
    {"kanto", &KantoLibraryRegistration, CLSID_CapturerTollard, 1, 0, "dvvideo"},
    {"sorrel", &KantoLibraryRegistration, CLSID_CapturerOstrakin, 0, 1, "dvvideo"},
    {"vr10plus-b", &KantoLibraryRegistration, CLSID_CapturerVR10PlusB, 1, 0, "dvvideo"},
    {"quillon", &QuillonLibraryRegistration, CLSID_CapturerQuillon, 1, 1, "dvvideo"},
    {"pelko90", &TesselLibraryRegistration, CLSID_CapturerTessel, 0, 2, "dvvideo"},
    {"lumo-usb2", &TesselLibraryRegistration, CLSID_CapturerGarvel, 1, 3, "dvvideo"},
    {"lumo-tv", &LumoLibraryRegistration, CLSID_CapturerLumo, 0, 2, "dvvideo"},
    {"vr10", &Vr10LibraryRegistration, CLSID_CapturerVR10, 1, 1, "mjpeg"},
};

TEST(CardFamilies, EachCardReachesItsClassAndRecordsTheSourceChosen) {
    FW_REQUIRE_FFMPEG();
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.key);
        test::CardCapture card;
        // Every library is registered, so the engine chooses among them all.
        for (const Model& other : kModels)
            RegisterCaptureLibrary(other.library());
        ASSERT_TRUE(card.Open(model.library(), model.key, model.clsid));
        if (model.clsid == CLSID_CapturerCaldor)
            card.UseWindow();  // the receiver previews while it records
        ComPtr<ITlvnCaptureEnumerator> devices;
        ASSERT_EQ(
            card.manager->QueryInterface(ITlvnCaptureEnumerator::kIid, devices.ReleaseAndGetVoidAddress()),
            S_OK);
        ComPtr<ITlvnCaptureControl2> found;
        ASSERT_EQ(devices->Next(&found), S_OK);
        GUID device = GUID_NULL;
        ASSERT_EQ(found->get_DeviceId(&device), S_OK);
        EXPECT_EQ(device, model.clsid);
        found = nullptr;

        if (model.clsid != CLSID_CapturerVR10) {
            ASSERT_EQ(card.capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxAvi), S_OK);
            ASSERT_EQ(card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
        }
        ASSERT_EQ(card.As<ITlvnCaptureVideoControl>()->SetVideoSource(model.source_type, 0), S_OK);
        const std::string path = card.Capture(std::string(model.key) + ".avi", 1.2);
        test::ExpectRecording(path, card.folder, model.video_codec, "pcm_s16le",
                              test::SourceMark(model.crossbar_input));
        // Not the generic capturer behind another name: the card's own routes and calls are logged.
        EXPECT_FALSE(card.CallsStarting("IAMCrossbar::Route").empty());
    }
}

}  // namespace
}  // namespace fw::capture
