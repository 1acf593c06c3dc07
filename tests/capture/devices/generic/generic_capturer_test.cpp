/*
 * Exercises the generic capturer through its COM interfaces, with simulated cameras standing in
 * for hardware. The fixture registers the library and plugs in a camera before the manager creates
 * the capturer, and the parameter tests then write values and read back what was accepted,
 * adjusted or derived. Parameter sets and profiles travel through memory streams as XML, out of
 * the capturer and in again. Separate tests without the fixture cover which devices the library's
 * factory declines, how device names become file names, and how the registry's log level decides
 * whether a log is written.
 */
#include "capture/devices/generic/generic_capturer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/engine/capture_engine.h"
#include "capture/framework/cpu_probe.h"
#include "common/graph/device_lookup.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"
#include "support/capture_streams.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

// The generic library's capturer of a simulated camera, created through the engine.
class GenericCapturer : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        // A fixed measurement keeps the CPU-dependent parameters the same on every machine.
        // Against the minimum of 2000 that a test reads for one MPEG-2 level, 3000 counts as
        // sufficient.
        CapturerCpuProbe::SetMeasured(3000, 0);
        ASSERT_EQ(RegisterCaptureLibrary(GenericLibraryRegistration()), S_OK);
        _camera = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("camera"));
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureManager2::kIid,
                                   _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        // The camera has to be plugged in and the library registered by now, since this asks for
        // the first device of the generic class.
        ASSERT_EQ(_manager->CreateDevice(CLSID_CapturerGeneric, 0, &_capturer), S_OK);
    }

    // The starting value is one that no test expects, so a failed read can't pass for a correct
    // result. The failure message names the parameter by its GUID.
    LONG Get(const GUID& id) {
        LONG value = -12345;
        EXPECT_EQ(_capturer->GetCaptureParameter(id, &value), S_OK) << GuidToString(id);
        return value;
    }
    // Copies the returned array into a vector and frees the original. If the call fails and leaves
    // its outputs alone, the null pointer and zero count give an empty list, and freeing null does
    // nothing.
    std::vector<LONG> Values(const GUID& id) {
        LONG* values = nullptr;
        ULONG count = 0;
        EXPECT_EQ(_capturer->GetCaptureParameterValues(id, &values, &count), S_OK);
        std::vector<LONG> list(values, values + count);
        CoTaskMemFree(values);
        return list;
    }

    // Members are destroyed in reverse order, so the capturer and then the manager are released
    // while the camera is still plugged in. Keep the camera declared first.
    std::unique_ptr<test::SimulatedDevice> _camera;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
};

TEST_F(GenericCapturer, AFreshSetCapturesMjpegWithPcm) {
    EXPECT_EQ(Get(PRMID_VideoEncodingFormat), kVideoMjpeg);
    EXPECT_EQ(Get(PRMID_VideoEncodingQuality), 16);
    LONG minimum = 0, maximum = 0, step = -1;
    ASSERT_EQ(_capturer->GetCaptureParameterRange(PRMID_VideoEncodingQuality, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 20);
    EXPECT_EQ(Get(PRMID_AudioEncodingFormat), kAudioPcm);
    // Equals 48000 samples a second times 2 channels times 16 bits.
    EXPECT_EQ(Get(PRMID_AudioBitrate), 1536000);
    EXPECT_EQ(Values(PRMID_SceneDetectMethod), (std::vector<LONG>{0, 2, 3, 4}));
    LONG value = 0;
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_MuxBitrate, &value), E_FAIL);  // unavailable under AVI
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_TVTunerModeType, &value), E_FAIL);  // not in this set
    EXPECT_EQ(Get(PRMID_CapabilityFlags), 0x10003);
    EXPECT_EQ(Get(PRMID_IntraFrameFormat), 1);
    EXPECT_EQ(Get(PRMID_MinimumCpuMpeg2Level3), 2000);
    EXPECT_EQ(Get(PRMID_CpuSufficientMpeg2Level3), 1);
    // The host level can be written and read, as a later test does, but it has no default to
    // report.
    EXPECT_EQ(_capturer->GetCaptureParameterDefault(PRMID_HostLevel, &value), E_FAIL);
}

TEST_F(GenericCapturer, MpegDvdUnderPalAndTheBitRateCascade) {
    // Changing the container moves the video encoding along with it: a fresh set holds MJPEG, and
    // the program stream turns that into MPEG-2 without a separate write.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Program), S_OK);
    EXPECT_EQ(Get(PRMID_VideoEncodingFormat), kVideoMpeg2);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_VideoStandard, kPal), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_FormatConstraint, kConstraintDvd), S_OK);
    // The sizes offered depend on the standard as well as the constraint: with PAL set, the
    // heights are 576 and 288.
    EXPECT_EQ(Values(PRMID_CaptureSize), (std::vector<LONG>{PackResolution(720, 576), PackResolution(704, 576),
                                                           PackResolution(352, 576), PackResolution(352, 288)}));
    // The lengths offered are three apart, and the longest of them is the one selected.
    EXPECT_EQ(Values(PRMID_GopLength), (std::vector<LONG>{4, 7, 10, 13}));
    EXPECT_EQ(Get(PRMID_GopLength), 13);

    // The audio rate is fixed before the mux rate is written, because the video rate derived below
    // depends on it.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioEncodingFormat, kAudioMp2), S_OK);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_AudioBitrate, 224000), S_OK);
    GUID* changed = nullptr;
    ULONG count = 0;
    ASSERT_EQ(_capturer->PutCaptureParameterWithNotify(PRMID_MuxBitrate, 7000000, &changed, &count), S_OK);
    // The identifiers are copied out so that the returned array can be freed before the checks,
    // whichever of them fail.
    const std::vector<GUID> ids(changed, changed + count);
    CoTaskMemFree(changed);
    // Of the 7000000 written, 224000 goes to audio and a further 350000, equal to five per cent of
    // the mux rate, is held back: 7000000 - 224000 - 350000 = 6426000.
    EXPECT_EQ(Get(PRMID_VideoBitrate), 6426000);
    // The notification lists the derived video rate and also the parameter that was written.
    // Searching leaves room for other changed parameters and for any order.
    EXPECT_NE(std::find(ids.begin(), ids.end(), PRMID_VideoBitrate), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), PRMID_MuxBitrate), ids.end());
}

TEST_F(GenericCapturer, StoresTheHostValuesAndRefusesWhatItCannotDo) {
    LONG value = 0;
    // Values outside the accepted range are not refused. The write succeeds and the stored value
    // is brought into range, so 7 reads back as 2 and the -5 below reads back as 1.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostLevel, 7), S_OK);
    EXPECT_EQ(Get(PRMID_HostLevel), 2);
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_HostFlag, -5), S_OK);
    EXPECT_EQ(Get(PRMID_HostFlag), 1);
    // With the mode refused there is nothing prepared, so Start fails too. Neither failure may
    // move the status on from created; 99 is there to show that the status was really written.
    EXPECT_EQ(_capturer->Prepare(2), E_FAIL);
    EXPECT_EQ(_capturer->Start(), E_POINTER);
    ULONG status = 99;
    EXPECT_EQ(_capturer->get_Status(&status), S_OK);
    EXPECT_EQ(status, ULONG{kCapturerCreated});
    LONG width = 0, height = 0;
    // Width sits in the upper 16 bits and height in the lower: 720 is 0x2D0 and 576 is 0x240,
    // which makes 0x02D00240. The call after it splits the same number again.
    EXPECT_EQ(_capturer->GetCaptureResolutionEnumeration(720, 576, &value), S_OK);
    EXPECT_EQ(value, 0x02D00240);
    EXPECT_EQ(_capturer->GetCaptureResolutionValues(0x02D00240, &width, &height), S_OK);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(_capturer->GetCaptureParameter(GUID_NULL, &value), E_FAIL);
    EXPECT_EQ(_capturer->GetCaptureParameter(PRMID_VideoStandard, nullptr), E_POINTER);

    ComPtr<ITlvnCaptureTunerControl> tuner;
    EXPECT_EQ(_capturer->QueryInterface(ITlvnCaptureTunerControl::kIid, tuner.ReleaseAndGetVoidAddress()),
              E_NOINTERFACE);
    ComPtr<ITlvnCaptureInit> init;
    EXPECT_EQ(_capturer->QueryInterface(ITlvnCaptureInit::kIid, init.ReleaseAndGetVoidAddress()), E_NOINTERFACE);
    ComPtr<ITlvnCaptureControl3> three;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureControl3::kIid, three.ReleaseAndGetVoidAddress()), S_OK);
    // The newer interface is cast to the older one before comparing, so that both pointers have
    // the same type. Equality shows that the query returned the same object rather than a second
    // one.
    EXPECT_EQ(static_cast<ITlvnCaptureControl2*>(three.Get()), _capturer.Get());
    ComPtr<ITlvnCapturePreviewControl> preview;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(preview->GetPreviewParameter(PRMID_PreviewWithoutVideoPort, &value), S_OK);
    EXPECT_EQ(value, 1);
    // This preview parameter can be read but not written, even with a value other than the one it
    // holds.
    EXPECT_EQ(preview->PutPreviewParameter(PRMID_PreviewWithoutVideoPort, 0), E_FAIL);
    EXPECT_EQ(preview->GetPreviewParameter(PRMID_PreviewDuringCapture, &value), S_OK);
    EXPECT_EQ(value, 2);
}

TEST_F(GenericCapturer, WritesItsSetAsValidXmlAndRefusesABrokenOne) {
    auto stream = test::MemoryStream();
    ASSERT_EQ(_capturer->GetCaptureParameterSet(stream.Get()), S_OK);
    const std::string text = test::StreamText(stream.Get());
    EXPECT_NE(text.find("<ParameterSet"), std::string::npos);
    EXPECT_NE(text.find("\t\t<VcrInput>false</VcrInput>"), std::string::npos) << text;
    EXPECT_LT(text.find("<VcrInput>"), text.find("<SceneDetection>"));
    const std::string path = (test::ProcessHome().MakeFolder("generic") / "set.xml").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_TRUE(test::RunTool({"xmllint", "--noout", path}).ok());

    // Moves the format away from AVI so that the next step can tell a refused set from an applied
    // one. The broken text names AVI but never closes its root element; if it were applied piece
    // by piece, AVI would be back.
    ASSERT_EQ(_capturer->PutCaptureParameter(PRMID_MuxFormat, kMuxMpeg2Program), S_OK);
    auto broken = test::MemoryStream("<ParameterSet><MuxFormat>AVI</MuxFormat>");
    EXPECT_TRUE(FAILED(_capturer->PutCaptureParameterSet(broken.Get())));
    EXPECT_EQ(Get(PRMID_MuxFormat), kMuxMpeg2Program);
    // The text was saved while the capturer still held its fresh values, so loading it has to undo
    // the change to the program stream.
    auto back = test::MemoryStream(text);
    ASSERT_EQ(_capturer->PutCaptureParameterSet(back.Get()), S_OK);
    EXPECT_EQ(Get(PRMID_MuxFormat), kMuxAvi);
    EXPECT_EQ(_capturer->PutCaptureParameterSet(nullptr), E_POINTER);
}

TEST_F(GenericCapturer, OffersItsProfilesAndAppliesThem) {
    // Profiles can't be fetched by identifier until they have been enumerated. The same identifier
    // succeeds further down, after the loop over Next.
    auto missing = test::MemoryStream();
    EXPECT_EQ(_capturer->GetCaptureParameterProfile(MakeGuid("{EF797A75-AA01-4ae8-8981-50503317F193}"),
                                                    missing.Get()),
              E_FAIL);  // the list was never asked for
    ComPtr<ITlvnCaptureProfileEnumerator> profiles;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid, profiles.ReleaseAndGetVoidAddress()),
              S_OK);
    std::vector<GUID> ids;
    GUID id;
    ULONG standard = 0, rank = 0;
    BSTR profile_class = nullptr, name = nullptr;
    // Each successful step hands over two strings that the caller must free. The loop stops at the
    // first result other than S_OK, which comes after twelve profiles.
    while (profiles->Next(&id, &standard, &profile_class, &name, &rank) == S_OK) {
        ids.push_back(id);
        SysFreeString(profile_class);
        SysFreeString(name);
    }
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(profiles->Skip(12), E_FAIL);

    struct Expected {
        const char* id;
        LONG encoding, width, height, frame_rate, audio, rate;
    };
    const Expected kProfiles[] = {
        {"{EF797A75-AA01-4ae8-8981-50503317F193}", kVideoMpeg1, 352, 240, 3, kAudioMp2, 44100},  // 106
        {"{5989F0CC-76C0-4cfc-80CD-293813206F8A}", kVideoMpeg2, 720, 576, 2, kAudioMp2, 48000},  // 107
        {"{7C6FBE54-CCDA-4ec7-852B-C650EF306A76}", kVideoMjpeg, 720, 480, 3, kAudioPcm, 48000},  // 113
    };
    // The profiles are applied one over another on the same capturer, so each must replace the
    // encoding, size, frame rate and audio settings that the previous one left.
    for (const Expected& expected : kProfiles) {
        SCOPED_TRACE(expected.id);
        auto stream = test::MemoryStream();
        ASSERT_EQ(_capturer->GetCaptureParameterProfile(*ParseGuid(std::string_view(expected.id)), stream.Get()),
                  S_OK);
        const std::string text = test::StreamText(stream.Get());
        ASSERT_FALSE(text.empty());
        // The stored text ends in a terminating null, and that must be the only one: an earlier
        // null would cut the XML short for a reader that stops there.
        EXPECT_EQ(text.back(), '\0');
        EXPECT_EQ(text.find('\0'), text.size() - 1);
        // Rewinds the stream so that the set is read from its first byte and not from wherever
        // writing and inspecting it left the position.
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(_capturer->PutCaptureParameterSet(stream.Get()), S_OK);
        EXPECT_EQ(Get(PRMID_VideoEncodingFormat), expected.encoding);
        EXPECT_EQ(Get(PRMID_CaptureSize), PackResolution(expected.width, expected.height));
        EXPECT_EQ(Get(PRMID_Framerate), expected.frame_rate);
        EXPECT_EQ(Get(PRMID_AudioEncodingFormat), expected.audio);
        EXPECT_EQ(Get(PRMID_AudioSampleRate), expected.rate);
    }
    EXPECT_EQ(Get(PRMID_VideoEncodingQuality), 16);
}

TEST(GenericLibrary, DeclinesDevicesOfOtherLibrariesAndKeepsNamesSafe) {
    RegisterModule(graph::RuntimeModule());
    struct Case {
        const char* name;
        bool declined;
    };
    for (const Case& c : {Case{"USB Camera", false}, Case{"Creative WebCam NX Pro (VFW)", true},
                          Case{"Cirrus Logic USB-DVR2 Source", true}}) {
        test::SimulatedModel model{"x", c.name, "", test::StreamKind::kRaw, {}, 0, 0, false, 0, {}, {}, false, {}, {}};
        test::SimulatedDevice device(model);
        DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
        ASSERT_TRUE(lookup.FindByName(c.name));
        ComPtr<IMoniker> moniker;
        ASSERT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
        ComPtr<ITlvnCaptureFactory> factory;
        ASSERT_EQ(CoCreateInstance(CLSID_CapturerFactoryGeneric, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureFactory::kIid, factory.ReleaseAndGetVoidAddress()),
                  S_OK);
        // Starts as an identifier that is neither possible answer. A declined device is reported
        // with S_OK and GUID_NULL, so this shows that the factory wrote the null itself.
        GUID id = MakeGuid("{11111111-1111-1111-1111-111111111111}");
        EXPECT_EQ(factory->GetDeviceId(moniker.Get(), &id), S_OK);
        EXPECT_EQ(id, c.declined ? GUID_NULL : CLSID_CapturerGeneric) << c.name;
    }
    // Slashes, backslashes and colons each become an underscore while dots stay. A name that is
    // just two dots has no such character to replace, so it gets a leading underscore and no
    // longer means the parent folder.
    EXPECT_EQ(CCapturerGeneric::SafeName("../../etc/Cam\\era:1"), ".._.._etc_Cam_era_1");
    EXPECT_EQ(CCapturerGeneric::SafeName(".."), "_..");
    // The path is built from the cleaned name, so a/../b adds no folder steps and ends up as
    // a_.._b within a single file name.
    const std::string path = CCapturerGeneric::LogPath("a/../b");
    EXPECT_EQ(path.find("/../"), std::string::npos);
    EXPECT_NE(path.find("IngestEngine_a_.._b.txt"), std::string::npos);
}

}  // namespace
}  // namespace fw::capture

namespace fw::capture {
namespace {

// Creates the key if it is absent and stores the level as a 32-bit value. A failed assertion
// leaves only this helper; the calling test records the failure and carries on.
void SetLogLevel(DWORD level) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\IngestEngine", 0, nullptr, 0, KEY_WRITE,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
    RegCloseKey(key);
}

std::string FileText(const std::string& path) {
    return fw::test::ReadFileBytes(path);
}

TEST_F(GenericCapturer, AdjustsThePictureWithinTheDevicesRanges) {
    ComPtr<ITlvnCaptureVideoControl> video;
    ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()), S_OK);
    LONG value = 0, minimum = 0, maximum = 0, step = 0;
    ASSERT_EQ(video->GetVideoControlParameterRange(PRMID_VideoBrightness, &minimum, &maximum, &step), S_OK);
    EXPECT_EQ(maximum, 255);
    ASSERT_EQ(video->GetVideoControlParameterDefault(PRMID_VideoBrightness, &value), S_OK);
    EXPECT_EQ(value, 128);
    // A value above the maximum is accepted and reduced to 255. The call log confirms that the
    // reduced number, not 999, is what reached the camera, where property 0 is brightness.
    ASSERT_EQ(video->PutVideoControlParameter(PRMID_VideoBrightness, 999), S_OK);
    ASSERT_EQ(video->GetVideoControlParameter(PRMID_VideoBrightness, &value), S_OK);
    EXPECT_EQ(value, 255);
    const auto calls = _camera->State().Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMVideoProcAmp::Set(0,255)"), calls.end());
    EXPECT_EQ(video->GetVideoControlParameter(PRMID_VideoGain, &value), E_FAIL);  // the camera has none

    // A camera without a crossbar has no video sources to choose from.
    ULONG count = 9;
    // The count starts at 9 so that a call that succeeds without writing its output would be
    // noticed.
    ASSERT_EQ(video->get_VideoSourceCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(video->SetVideoSource(kVideoSourceComposite, 0), E_FAIL);
    EXPECT_EQ(Get(PRMID_FramesDropped), 0);
}

TEST(GenericLog, AnyNonZeroLevelWritesTheLogIntoTheStateFolder) {
    RegisterModule(graph::RuntimeModule());
    CapturerCpuProbe::SetMeasured(3000, 0);
    ASSERT_EQ(RegisterCaptureLibrary(GenericLibraryRegistration()), S_OK);
    // The name contains a path step on purpose. It reuses the camera's video formats, so the name
    // is what sets this device apart for the log.
    const test::SimulatedModel model{"odd", "Cam/../era", "", test::StreamKind::kRaw,
                                     test::FindSimulatedModel("camera")->video_formats, 720, 576, true, 0, {}, {},
                                     false, {}, {}};
    test::SimulatedDevice device(model);
    const std::string path = CCapturerGeneric::LogPath(std::string(model.friendly_name));
    for (DWORD level : {0u, 2u, 1u}) {
        SCOPED_TRACE(level);
        // Removing the file first makes each level answer for its own log. Otherwise the file from
        // level 2 could satisfy the checks for level 1.
        std::filesystem::remove(path);
        // The level is set before the manager and capturer exist, so everything the capturer does
        // from its creation on falls under it.
        SetLogLevel(level);
        ComPtr<ITlvnCaptureManager2> manager;
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureManager2::kIid,
                                   manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<ITlvnCaptureControl2> capturer;
        ASSERT_EQ(manager->CreateDevice(CLSID_CapturerGeneric, 0, &capturer), S_OK);
        ComPtr<ITlvnCaptureVideoControl> video;
        ASSERT_EQ(capturer->QueryInterface(ITlvnCaptureVideoControl::kIid, video.ReleaseAndGetVoidAddress()), S_OK);
        ULONG count = 0;
        ASSERT_EQ(video->get_VideoSourceCount(&count), S_OK);
        // Both pointers refer to the capturer, and either one would keep it alive. Releasing them
        // before the file is examined lets its work end first.
        video = nullptr;
        capturer = nullptr;
        if (level == 0) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        const std::string text = FileText(path);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. The heading keeps the device name as it was given, although the file's own
        // name uses the cleaned form.
        EXPECT_EQ(text.rfind("Message Log Created for Cam/../era\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("getting crossbar assuming webcam"), std::string::npos) << text;
        EXPECT_NE(text.find("Video Source Count 0\r\n"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace fw::capture
