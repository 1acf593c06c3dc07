// The Clipcase Deluxe box's capturer on its simulated box: the size its resolution class lets the box
// deliver, the pictures scaled up in the file, its two sources, and the sound levels of the box
// driver's level record.

#include <gtest/gtest.h>

#include "capture/devices/quillon/quillon_library.h"
#include "capture/framework/capture_params.h"
#include "platform/system/registry.h"
#include "support/card_capture.h"
#include "support/run_tool.h"

namespace fw::capture {
namespace {

class QuillonBox : public ::testing::Test {
protected:
    // The class the throughput check stored; a negative one leaves the value out.
    void Open(LONG resolution_class) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kQuillonSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (resolution_class >= 0) {
            const DWORD value = static_cast<DWORD>(resolution_class);
            RegSetValueEx(key, "MaxResUnCompressed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
        } else {
            RegDeleteValue(key, "MaxResUnCompressed");
        }
        RegCloseKey(key);
        ASSERT_TRUE(_box.Open(QuillonLibraryRegistration(), "quillon", CLSID_CapturerQuillon));
    }
    test::CardCapture _box;
};

TEST_F(QuillonBox, AClassThreeBoxDeliversHalfWidthAndTheFileHasTheFullSize) {
    FW_REQUIRE_FFMPEG();
    Open(3);
    ASSERT_EQ(_box.capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_box.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    LONG size = 0;
    ASSERT_EQ(_box.capturer->GetCaptureParameter(PRMID_CaptureSize, &size), S_OK);
    EXPECT_EQ(size, PackResolution(720, 576));
    auto video = _box.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(1, 0), S_OK);
    const std::string path = _box.Capture("box.avi", 1.5);
    EXPECT_EQ(_box.CallsStarting("IAMStreamConfig::SetFormat(3"),
              std::vector<std::string>{"IAMStreamConfig::SetFormat(352x576)"});
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["width"], "720");
    EXPECT_EQ(test::FirstStream(streams, "video")["height"], "576");
    test::ExpectRecording(path, _box.folder, "dvvideo", "pcm_s16le", test::SourceMark(1));
    EXPECT_EQ(video->SetVideoSource(2, 0), E_FAIL);
}

// The scaler's pictures pass the synchroniser on their way to the MJPEG codec.
TEST_F(QuillonBox, AClassThreeBoxRecordsFullSizeMjpegThroughTheSynchroniser) {
    FW_REQUIRE_FFMPEG();
    Open(3);
    ASSERT_EQ(_box.capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_box.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    auto video = _box.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(1, 0), S_OK);
    const std::string path = _box.Capture("box-mjpeg.avi", 1.5);
    EXPECT_EQ(_box.CallsStarting("IAMStreamConfig::SetFormat(3"),
              std::vector<std::string>{"IAMStreamConfig::SetFormat(352x576)"});
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["width"], "720");
    EXPECT_EQ(test::FirstStream(streams, "video")["height"], "576");
    test::ExpectRecording(path, _box.folder, "mjpeg", "pcm_s16le", test::SourceMark(1));
}

TEST_F(QuillonBox, WithoutAClassTheBoxDeliversTheFullSize) {
    Open(-1);
    std::string path;
    ASSERT_EQ(_box.PrepareInto("full.avi", &path), S_OK);
    EXPECT_EQ(_box.CallsStarting("IAMStreamConfig::SetFormat(7"),
              std::vector<std::string>{"IAMStreamConfig::SetFormat(720x480)"});
}

TEST_F(QuillonBox, LevelsFollowTheDriversRangeAndItsRefusals) {
    Open(0);
    auto audio = _box.As<ITlvnCaptureAudioControl>();
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 50), S_OK);
    LONG value = -1;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 50);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 100), S_OK);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, -50), S_OK);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, -50);
    EXPECT_EQ(
        _box.CallsStarting("IKsPropertySet::Set"),
        (std::vector<std::string>{"IKsPropertySet::Set(levels,-5000,-5000)",
                                  "IKsPropertySet::Set(levels,0,0)", "IKsPropertySet::Set(levels,0,-5000)"}));

    // A refused write is reported, and the level stays.
    _box.device->State().FailNext("IKsPropertySet::Set(levels", E_FAIL);
    EXPECT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, 0), E_FAIL);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, -50);

    // A range of fewer than 100 units has no level step: the level calls fail instead of dividing by 0.
    _box.device->State().level_minimum = -40;
    EXPECT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), E_FAIL);
    EXPECT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 20), E_FAIL);

    // Every call reads the range first, whatever it is for, and a failed read does not stop it.
    _box.device->State().ClearCalls();
    _box.device->State().FailNext("IKsPropertySet::Get(levels)", E_FAIL);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMono, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(_box.CallsStarting("IKsPropertySet::Get(levels)").size(), 1u);
    _box.device->State().level_minimum = -10000;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(_box.CallsStarting("IKsPropertySet::Get(levels)").size(), 3u);  // the range, then the levels
}

TEST_F(QuillonBox, ATeeThatCannotBeJoinedFailsThePreparation) {
    Open(0);
    // The sound pin refuses every connection, however the graph tries to join it to its tee.
    for (int attempt = 0; attempt < 8; ++attempt)
        _box.device->State().FailNext("IPin::Connect(Audio)", E_FAIL);
    std::string path;
    EXPECT_EQ(_box.PrepareInto("none.avi", &path), E_FAIL);
    _box.device->State().ClearFailures();
    EXPECT_EQ(_box.PrepareInto("some.avi", &path), S_OK);
}

TEST_F(QuillonBox, TheStandardDecidesWhichControlsTheBoxOffers) {
    Open(0);
    auto video = _box.As<ITlvnCaptureVideoControl>();
    struct Row {
        LONG standard;
        GUID control;
        HRESULT expected;
    };
    for (const Row& row : {Row{kNtsc, PRMID_VideoHue, S_OK}, Row{kNtsc, PRMID_VideoSharpness, S_OK},
                           Row{kPal, PRMID_VideoHue, E_FAIL}, Row{kPal, PRMID_VideoSharpness, S_OK},
                           Row{kSecam, PRMID_VideoSharpness, E_FAIL}}) {
        ASSERT_EQ(_box.capturer->PutCaptureParameter(PRMID_VideoStandard, row.standard), S_OK);
        LONG value = -1;
        EXPECT_EQ(video->GetVideoControlParameter(row.control, &value), row.expected) << row.standard;
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(video->GetVideoSourceInfo(0, nullptr, nullptr, nullptr), E_INVALIDARG);
    LONG type = -1;
    EXPECT_EQ(video->GetVideoSourceInfo(1, nullptr, &type, nullptr), S_OK);
    EXPECT_EQ(type, 1);
}

}  // namespace
}  // namespace fw::capture
