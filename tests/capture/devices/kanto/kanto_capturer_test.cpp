// The Kanto card family's capturers on their simulated cards, through the engine: which class serves
// which card, the crossbar's sources in the captured picture, the files ffprobe reads, the driver's
// mode flags, the Kanto card's sound registers and the family's parameters.

#include <gtest/gtest.h>

#include <algorithm>

#include "capture/devices/kanto/kanto_library.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/cpu_probe.h"
#include "common/interfaces/capture.h"
#include "platform/object/memory.h"
#include "support/capture_judge.h"
#include "support/capture_streams.h"
#include "support/card_capture.h"
#include "support/run_tool.h"

namespace fw::capture {
namespace {

// Each test opens a simulated card through CardCapture, drives it through the capturer's COM
// interfaces and judges the outcome by returned values, logged driver calls or the recorded file.
// Parameters and the source are set before a recording is prepared, because the tests look for
// their effect in that graph or file. The call log grows for as long as a card stays open, so an
// expected list of calls covers all matching calls up to that point. Failures are injected into
// the device by call name.
constexpr GUID kVideoCdProfile = MakeGuid("{EF797A75-AA01-4ae8-8981-50503317F193}");

// Takes over the string: the characters are copied out first and the BSTR is then freed, so the
// caller must not touch it again. A null BSTR gives an empty string, and SysFreeString accepts
// null too. SysStringLen reads the stored length, so the copy does not stop at an embedded zero.
std::string Text(BSTR text) {
    const std::string out = text ? Utf16ToUtf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return out;
}

// The framework builds a new fixture for each test, so a card's log, parameters and injected
// failures do not carry over. The card is opened by the test itself and not in SetUp, because the
// tests need different models.
class KantoCards : public ::testing::Test {
protected:
    void Open(const char* model, REFGUID clsid) {
        // ASSERT_TRUE can stand only in a function returning void, which is why Open hands nothing
        // back.
        ASSERT_TRUE(_card.Open(KantoLibraryRegistration(), model, clsid));
    }
    test::CardCapture _card;
};

TEST_F(KantoCards, EachCardIsServedByItsClassAndAnyOtherNameByTheKantoCard) {
    struct Row {
        const char* model;
        GUID clsid;
        const char* name;
    };
    for (const Row& row : {Row{"kanto", CLSID_CapturerTollard, "Talverne Kanto Capture"},
                           Row{"sorrel", CLSID_CapturerOstrakin, "Talverne Sorrel Capture"},
                           Row{"vr10plus-b", CLSID_CapturerVR10PlusB, "Talverne VR10plus-B"}}) {
        // A card local to the loop body is gone before the next model is opened, so one row's
        // device cannot answer for another. The fixture's own card stays unopened in this test.
        test::CardCapture card;
        ASSERT_TRUE(card.Open(KantoLibraryRegistration(), row.model, row.clsid));
        BSTR name = nullptr;
        ASSERT_EQ(card.capturer->get_Name(&name), S_OK);
        EXPECT_EQ(Text(name), row.name);
        GUID device = GUID_NULL;
        ASSERT_EQ(card.capturer->get_DeviceId(&device), S_OK);
        EXPECT_EQ(device, row.clsid) << row.model;
    }
    // Asked with no device at all, the factory still succeeds and answers with the Kanto card's
    // class, the same one the first row expects.
    CCapturerFactoryKanto factory;
    GUID id = GUID_NULL;
    EXPECT_EQ(factory.GetDeviceId(nullptr, &id), S_OK);
    EXPECT_EQ(id, CLSID_CapturerTollard);
}

TEST_F(KantoCards, TheChosenSourceIsWhatTheCardCaptures) {
    FW_REQUIRE_FFMPEG();
    Open("kanto", CLSID_CapturerTollard);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    auto video = _card.As<ITlvnCaptureVideoControl>();
    ASSERT_EQ(video->SetVideoSource(0, 0), S_OK);
    BSTR name = nullptr;
    LONG type = -1, index = -1;
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(Text(name), "Video Composite");
    EXPECT_EQ(type, 0);
    const std::string composite = _card.Capture("composite.avi", 1.5);
    ASSERT_EQ(video->SetVideoSource(1, 0), S_OK);
    // The name variable can be reused because Text freed the earlier string.
    ASSERT_EQ(video->GetCurrentVideoSourceInfo(&name, &type, &index), S_OK);
    EXPECT_EQ(Text(name), "Video SVideo");
    const std::string svideo = _card.Capture("svideo.avi", 1.5);
    // Source types and crossbar inputs run crosswise: type 0, composite, is input 1, and type 1,
    // S-Video, is input 0. The log holds one route for each SetVideoSource so far, so opening the
    // card and recording added none.
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route"),
              (std::vector<std::string>{"IAMCrossbar::Route(0,1)", "IAMCrossbar::Route(0,0)"}));

    // Each file is paired with its crossbar input, not its source type, since SourceMark works
    // from the input.
    for (const auto& [path, input] : {std::pair{composite, 1L}, std::pair{svideo, 0L}}) {
        const auto streams = test::ProbeStreams(path);
        EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "dvvideo") << path;
        EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "pcm_s16le") << path;
        const auto counters = test::FrameCounters(path, _card.folder);
        // The count has to be established first: all_of is true for an empty range, so the mark
        // check alone would accept a file without pictures.
        ASSERT_GT(counters.size(), 10u);
        EXPECT_TRUE(test::CountersRunOn(counters));
        const auto marks = test::SourceMarks(path, _card.folder);
        EXPECT_TRUE(
            std::all_of(marks.begin(), marks.end(), [&](long m) { return m == test::SourceMark(input); }))
            << path << ": first mark " << marks.front();
    }
    // The caller gets S_OK even so; only the log, still at the two routes from before, shows that
    // the card was left as it was.
    EXPECT_EQ(video->SetVideoSource(2, 0), S_OK);  // no such source: nothing routed
    EXPECT_EQ(_card.CallsStarting("IAMCrossbar::Route").size(), 2u);
}

TEST_F(KantoCards, TheSorrelCardRecordsMjpegWithItsSeparateSound) {
    FW_REQUIRE_FFMPEG();
    Open("sorrel", CLSID_CapturerOstrakin);
    // No source is chosen in this test, so the card records from the one it starts on, and just
    // the codecs and the unbroken frame counters are judged.
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    const std::string path = _card.Capture("sorrel.avi", 1.5);
    const auto streams = test::ProbeStreams(path);
    EXPECT_EQ(test::FirstStream(streams, "video")["codec_name"], "mjpeg");
    EXPECT_EQ(test::FirstStream(streams, "audio")["codec_name"], "pcm_s16le");
    EXPECT_TRUE(test::CountersRunOn(test::FrameCounters(path, _card.folder)));
}

TEST_F(KantoCards, DvRecordingSetsTheModeFlagAAndOtherGraphsClearIt) {
    Open("kanto", CLSID_CapturerTollard);
    // ReadModeFlags belongs to the class and not to the COM interface, hence the downcast. It is
    // unchecked, so it holds only while the class serving this card derives from CCapturerOstrak.
    auto* card = static_cast<CCapturerOstrak*>(static_cast<ITlvnCaptureControl2*>(_card.capturer.Get()));
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    std::string path;
    // The flags are read after preparing, with no recording made: building the graph is enough to
    // set them.
    ASSERT_EQ(_card.PrepareInto("dv.avi", &path), S_OK);
    LONG a = -1, b = -1;
    ASSERT_TRUE(card->ReadModeFlags(&a, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    // The same capturer goes from DV to MJPEG, so flag a has to fall from 1 back to 0; a fresh
    // card could show 0 without anything having cleared it.
    ASSERT_EQ(_card.PrepareInto("mjpeg.avi", &path), S_OK);
    ASSERT_TRUE(card->ReadModeFlags(&a, &b));
    EXPECT_EQ(a, 0);
}

TEST_F(KantoCards, ATeeThatCannotBeJoinedFailsTheRecording) {
    Open("kanto", CLSID_CapturerTollard);
    std::string path;
    // The sound pin refuses every connection, however the graph tries to join it to its tee.
    for (int attempt = 0; attempt < 8; ++attempt)
        _card.device->State().FailNext("IPin::Connect(Audio)", E_FAIL);
    EXPECT_EQ(_card.PrepareInto("none.avi", &path), E_FAIL);
    // Refusals that the failed attempt did not use up would otherwise hit the next one. The second
    // preparation runs on the same capturer, which shows that a failed graph leaves it usable.
    _card.device->State().ClearFailures();
    EXPECT_EQ(_card.PrepareInto("some.avi", &path), S_OK);
}

TEST_F(KantoCards, TheKantoCardKeepsLevelAndBalanceInItsRegisters) {
    Open("kanto", CLSID_CapturerTollard);
    auto audio = _card.As<ITlvnCaptureAudioControl>();
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 50), S_OK);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 0), S_OK);
    // Every put writes both registers, 259 and then 263, even where 263 stays at 0. Level 50
    // writes 0 to 259, and level 0 writes 16. The filter matches Set calls only, so reads would
    // not appear here.
    EXPECT_EQ(_card.CallsStarting("IKsPropertySet::Set(audio"),
              (std::vector<std::string>{
                  "IKsPropertySet::Set(audio,259,0,0)", "IKsPropertySet::Set(audio,263,0,0)",
                  "IKsPropertySet::Set(audio,259,16,16)", "IKsPropertySet::Set(audio,263,0,0)"}));
    LONG value = -1;
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioMixLevel, 100), S_OK);
    ASSERT_EQ(audio->PutAudioControlParameter(PRMID_AudioPan, 50), S_OK);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioPan, &value), S_OK);
    EXPECT_EQ(value, 50);  // left 4, right 16
    // The level must still read 100 after the balance has lowered one side.
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), S_OK);
    EXPECT_EQ(value, 100);
    LONG minimum = 1, maximum = 0;
    ASSERT_EQ(audio->GetAudioControlParameterRange(PRMID_AudioPan, &minimum, &maximum), S_OK);
    EXPECT_EQ(minimum, -100);
    ASSERT_EQ(audio->GetAudioControlParameter(PRMID_AudioMono, &value), S_OK);
    EXPECT_EQ(value, 0);
    // The driver's E_FAIL reaches the caller as E_NOINTERFACE. The level read successfully a
    // moment ago is not handed out in place of the failed read.
    _card.device->State().FailNext("IKsPropertySet::Get(audio,262)", E_FAIL);
    EXPECT_EQ(audio->GetAudioControlParameter(PRMID_AudioMixLevel, &value), E_NOINTERFACE);
}

TEST_F(KantoCards, TheFamilysParametersAndControls) {
    Open("sorrel", CLSID_CapturerOstrakin);
    auto video = _card.As<ITlvnCaptureVideoControl>();
    LONG value = -1, minimum = -1, maximum = -1, step = -1;
    ASSERT_EQ(video->GetVideoControlParameter(PRMID_VideoHue, &value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(video->GetVideoControlParameterRange(PRMID_VideoContrast, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 127);
    EXPECT_EQ(_card.capturer->PutCaptureParameter(PRMID_VcrInput, 1), E_FAIL);
    // MJPEG counts as coding each frame by itself only on a fast enough processor.
    ASSERT_EQ(_card.capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoMjpeg), S_OK);
    // SetMeasured replaces the measured speed, so the result does not depend on the machine
    // running the test. 1700 gives 0 and 1800 gives 1, which puts the limit between them. The
    // format is not set again in between, so the answer follows the speed at the time of asking.
    for (const auto& [clock, intra] : {std::pair{1700, 0}, std::pair{1800, 1}}) {
        CapturerCpuProbe::SetMeasured(clock, 0);
        ASSERT_EQ(_card.capturer->GetCaptureParameter(PRMID_IntraFrameFormat, &value), S_OK);
        EXPECT_EQ(value, intra) << clock;
    }
    // The measured speed is shared by the whole process, so it is left well above the limit for
    // whatever runs next.
    CapturerCpuProbe::SetMeasured(3000, 0);

    ITlvnCaptureControl2* capturer = _card.capturer.Get();
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    // Hue could be read at the top of this test; switching the standard to PAL is what makes it
    // fail.
    EXPECT_EQ(video->GetVideoControlParameter(PRMID_VideoHue, &value), E_FAIL);
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Program), S_OK);
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintDvd), S_OK);
    LONG* sizes = nullptr;
    ULONG count = 0;
    // PAL, the program stream and the DVD constraint together decide this list. Comparing whole
    // vectors checks the order as well, from 720x576 down to 352x288.
    ASSERT_EQ(capturer->GetCaptureParameterValues(PRMID_CaptureSize, &sizes, &count), S_OK);
    EXPECT_EQ(std::vector<LONG>(sizes, sizes + count),
              (std::vector<LONG>{PackResolution(720, 576), PackResolution(704, 576), PackResolution(352, 576),
                                 PackResolution(352, 288)}));
    // The capturer allocates the array and the caller frees it, here before the next query
    // overwrites the pointer.
    CoTaskMemFree(sizes);
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxAvi), S_OK);
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintNone), S_OK);
    ASSERT_EQ(capturer->PutCaptureParameter(PRMID_VideoEncodingFormat, kVideoDv), S_OK);
    ASSERT_EQ(capturer->GetCaptureParameterValues(PRMID_CaptureSize, &sizes, &count), S_OK);
    // With the constraint lifted and DV chosen, the full PAL frame is the one size left.
    EXPECT_EQ(std::vector<LONG>(sizes, sizes + count), std::vector<LONG>{PackResolution(720, 576)});
    CoTaskMemFree(sizes);

    ComPtr<IStream> stream = test::MemoryStream();
    ComPtr<ITlvnCaptureProfileEnumerator> profiles = _card.As<ITlvnCaptureProfileEnumerator>();
    ASSERT_EQ(capturer->GetCaptureParameterProfile(kVideoCdProfile, stream.Get()), S_OK);
    // Writing the profile leaves the stream positioned at its end, so it is rewound for
    // PutCaptureParameterSet to read it from the start.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(capturer->PutCaptureParameterSet(stream.Get()), S_OK);
    ASSERT_EQ(capturer->GetCaptureParameter(PRMID_Prefilter, &value), S_OK);
    EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace fw::capture
