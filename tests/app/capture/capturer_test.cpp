/*
 * Runs the application's capturers from the base class's own arithmetic up to recordings that the
 * capture engine writes from simulated devices. A shared fixture puts one settings object behind
 * the global pointer, registers the modules and takes everything down again after the test. Some
 * tests get their capturers from the capture manager; the two that record create an engine control
 * themselves and build a capturer on it, so that they can fail its start or work its tape. Those
 * follow one order: Initialize, format and file name, StartCapture, StopCapture, and then a check
 * of the file on disk.
 */
#include "app/capture/capturer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/audio/audio_mixer.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer_tlvncap.h"
#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/modules.h"
#include "capture/devices/dv/dv_library.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/cpu_probe.h"
#include "platform/ui/ui_test.h"
#include "support/capture_judge.h"
#include "support/module_registration.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::RegisterLibrary;

// A sound card's mixer whose record control has one meter and a left and right volume.
class MonoMixer final : public AudioMixer {
public:
    MonoMixer() : AudioMixer("Mono card") {}
    // The -1 on the right marks a meter with a single channel. A capturer that reads it has to
    // work out both sides from this one level and the two record volumes.
    bool GetInputLevels(int* left, int* right, bool) override {
        *left = level;
        *right = -1;
        return true;
    }
    bool GetInputVolume(DWORD* l, DWORD* r) override {
        *l = left;
        *r = right;
        return true;
    }
    bool SetInputVolume(DWORD l, DWORD r) override {
        left = l;
        right = r;
        return true;
    }
    // The starting values are chosen to be lopsided: with left at half of right, a level of 80
    // gives a different result for each side, so swapped channels would show.
    int level = 80;
    DWORD left = 50, right = 100;
};

// GoogleTest builds a new fixture object for each test, so _settings is fresh every time, while
// the pointer given to SetSettings, the manager and the deck holder are global and have to be
// undone in TearDown.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        _settings.Load();
        // These come after Load, so that a device Load may have brought in does not decide which
        // capturer a test finds as the current one.
        _settings.SetVideoDevice("");
        _settings.SetVideoDeviceType(GUID{});
        SetSettings(&_settings);
        // The probe gets fixed figures before any capturer exists, so that results do not hang on
        // the speed of the machine running the tests.
        capture::CapturerCpuProbe::SetMeasured(3000, 0);
        RegisterShippedModules();
        RegisterLibrary(capture::EngineModule());
        RegisterLibrary(capture::GenericCaptureModule());
    }
    // The manager goes while the settings are still installed, because it keeps its choice of
    // capturer there. The pointer is cleared last, but before the fixture and its _settings member
    // are destroyed. A test's local simulated device is already gone by now, since locals of the
    // test body end before TearDown runs.
    void TearDown() override {
        DestroyDeckHolder();
        DestroyCaptureManager();
        SetSettings(nullptr);
    }

    Settings _settings;
};

TEST_F(CaptureTest, TheBaseDescribesASoftwareDeviceWithASoundCard) {
    RefPtr<Capturer> capturer = new Capturer;
    EXPECT_EQ(capturer->GetName(), "VIRTUAL capturer!");
    EXPECT_EQ(capturer->GetVideoParameterDefault(Capturer::kBrightness), 127);
    // Hue follows the standard in the settings at the time of the call, not one kept by the
    // capturer: the same object answers differently as the settings change, and only NTSC makes it
    // available.
    _settings.SetVideoStandard(MovieFormat::kPal);
    EXPECT_FALSE(capturer->IsHueAvailable());
    _settings.SetVideoStandard(2);
    EXPECT_FALSE(capturer->IsHueAvailable());
    _settings.SetVideoStandard(MovieFormat::kNtsc);
    EXPECT_TRUE(capturer->IsHueAvailable());
    EXPECT_TRUE(capturer->IsContrastAvailable());

    // The frame rate check uses the capturer's own standard, which is set separately from the one
    // in the settings.
    capturer->SetVideoStandard(MovieFormat::kNtsc);
    EXPECT_TRUE(capturer->IsNativeFrameRate(30000.0 / 1001.0));
    // 30000 / 1001 is 29.97003, so the rounded 29.97 is off by only 0.00003 and still does not
    // count as native. Callers have to pass the exact fraction.
    EXPECT_FALSE(capturer->IsNativeFrameRate(29.97));
    int minimum = -1, maximum = -1;
    capturer->GetDataRateLimits(0, minimum, maximum);
    EXPECT_EQ(maximum, 375000);
    // Both outputs are written for this type too: maximum has to fall from the 375000 of the call
    // before to 0, not keep its old value.
    capturer->GetDataRateLimits(1, minimum, maximum);
    EXPECT_EQ(maximum, 0);
    EXPECT_EQ(minimum, 0);
    // A name is kept only while the device is open.
    capturer->SetCaptureFileName("/tmp/x.avi");
    EXPECT_EQ(capturer->GetCaptureFileName(), "");
}

TEST_F(CaptureTest, AMonoMeterIsSplitByTheBalanceOfTheRecordVolume) {
    RefPtr<MonoMixer> mixer = new MonoMixer;
    // The list of mixers is global. Emptying it first makes the mono card the only one the
    // capturer can find, and emptying it again at the end keeps the card out of later tests.
    GetAudioMixers()->RemoveAll();
    GetAudioMixers()->Add(mixer.Get());
    RefPtr<Capturer> capturer = new Capturer;
    int balance = 0, volume = 0;
    ASSERT_TRUE(capturer->GetBalanceAndVolume(balance, volume));
    // Volumes of 50 on the left and 100 on the right read as volume 100, the louder side, and
    // balance 50, where a positive number leans to the right.
    EXPECT_EQ(balance, 50);
    EXPECT_EQ(volume, 100);
    int left = 0, right = 0;
    ASSERT_TRUE(capturer->GetRecordLevels(left, right));
    // Each side is the one meter scaled by its own volume: 80 * 50 / 100 is 40 on the left, 80 *
    // 100 / 100 is 80 on the right.
    EXPECT_EQ(left, 40);
    EXPECT_EQ(right, 80);
    // A negative balance leaves the left side at the full volume and lowers the right: -50 at
    // volume 100 gives 100 and 50. Reading it back must return the same balance, and the split of
    // the meter turns round with it.
    capturer->SetAudioBalanceAndVolume(-50, 100);
    EXPECT_EQ(mixer->left, 100u);
    EXPECT_EQ(mixer->right, 50u);
    ASSERT_TRUE(capturer->GetBalanceAndVolume(balance, volume));
    EXPECT_EQ(balance, -50);
    ASSERT_TRUE(capturer->GetRecordLevels(left, right));
    EXPECT_EQ(left, 80);
    EXPECT_EQ(right, 40);
    // A mixer without inputs still counts as one position.
    EXPECT_EQ(capturer->GetAudioInputCount(), 0);  // the base uses no mixer
    GetAudioMixers()->RemoveAll();
}

TEST_F(CaptureTest, TheDvCapturerOffersDvMpegAndProxyPresetsBeforeTheEngineRuns) {
    // The standard is set before the presets are read because their sizes follow it: a PAL picture
    // is 720 x 576, and the proxy's 180 x 144 is a quarter of each side.
    _settings.SetVideoStandard(MovieFormat::kPal);
    RefPtr<CapturerTlvnCap> dv = new CapturerTlvnCap(CLSID_CapturerDV, 0);
    // The flat index runs through the types in turn: 0 is DV, 1 to 4 are the MPEG presets, 5 to 8
    // the proxies. MPEG preset 2 is therefore 1 + 2 = 3, and proxy preset 0 is 1 + 4 = 5. A type
    // the capturer does not offer joins to -1.
    EXPECT_EQ(dv->GetFormatCount(), 1 + 4 + 4);
    EXPECT_EQ(dv->GetFormatTypeCount(), 3);
    EXPECT_EQ(dv->JoinFormatIndex(Capturer::kTypeAvi, 0), -1);
    EXPECT_EQ(dv->JoinFormatIndex(Capturer::kTypeMpeg, 2), 3);
    EXPECT_EQ(dv->JoinFormatIndex(Capturer::kTypeProxy, 0), 5);
    // Neither output can legitimately be -5, so the checks prove that the split writes both even
    // for an index out of range, which falls back to the DV preset. Index 7 splits the other way:
    // 7 - 5 is proxy preset 2.
    int type = -5, preset = -5;
    dv->SplitFormatIndex(99, type, preset);
    EXPECT_EQ(type, Capturer::kTypeDv);
    EXPECT_EQ(preset, 0);
    dv->SplitFormatIndex(7, type, preset);
    EXPECT_EQ(type, Capturer::kTypeProxy);
    EXPECT_EQ(preset, 2);
    EXPECT_TRUE(dv->IsDvDevice());
    EXPECT_TRUE(dv->IsDigitalSource());
    // The proxy presets: 180 x 144 Motion-JPEG at quality 45, then 85 with stereo sound.
    MovieFormat format;
    dv->GetFormatPreset(format, 5);
    EXPECT_EQ(format.GetWidth(), 180);
    EXPECT_EQ(format.GetHeight(), 144);
    EXPECT_EQ(format.GetVideoQuality(), 45);
    EXPECT_EQ(format.GetVideoCompression(false), "PICVIDEO MJPEG");
    dv->GetFormatPreset(format, 0);
    EXPECT_EQ(format.GetVideoCompression(false), "DV");
    EXPECT_EQ(format.GetWidth(), 720);
    // An index out of range leaves the format as it was.
    dv->GetFormatPreset(format, 9);
    EXPECT_EQ(format.GetVideoCompression(false), "DV");
    // MPEG preset 2 without a device profile is MPEG type 2.
    dv->GetFormatPreset(format, 3);
    EXPECT_EQ(format.GetMpegPreset(), 2);
}

TEST_F(CaptureTest, TheManagerListsTheEnginesDevicesAndTheDvCapturerAndKeepsItsChoice) {
    // The camera is in place before the manager is first asked for, so that it is in the list the
    // manager starts with. The other entry is the DV capturer, which is listed although no DV
    // device is simulated here.
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    CaptureManager* manager = GetCaptureManager();
    ASSERT_EQ(manager->GetCapturerCount(), 2);
    Capturer* first = manager->GetCapturerAt(0);
    EXPECT_EQ(first->GetName(), "Simulated USB Camera");
    EXPECT_TRUE(IsEqualGUID(manager->GetCapturerAt(1)->GetDeviceTypeId(), CLSID_CapturerDV));
    EXPECT_EQ(manager->GetCapturerAt(-1), nullptr);
    EXPECT_EQ(manager->GetCapturerAt(2), nullptr);
    EXPECT_EQ(manager->FindCapturer("Simulated USB Camera", GUID{}), first);
    // The name alone is not enough: a type that does not fit rules the capturer out.
    EXPECT_EQ(manager->FindCapturer("Simulated USB Camera", CLSID_CapturerDV), nullptr);
    // Neither is a hardware capturer, so the first one is current; the settings remember it.
    EXPECT_EQ(GetCurrentCapturer(false), first);
    EXPECT_EQ(_settings.GetVideoDevice(), "Simulated USB Camera");

    // A rebuild keeps the current capturer's object and adds no second one for its device.
    manager->UpdateCapturers();
    EXPECT_EQ(manager->GetCapturerCount(), 2);
    EXPECT_EQ(manager->GetCapturerAt(0), first);

    // The choice survives a restart through the settings.
    manager->SetCurrentCapturer(manager->GetCapturerAt(1), false);
    // Destroying the manager stands for the restart, and pointers taken from it, such as first,
    // are not used after this. Asking with false then gives null and builds no manager; asking
    // with true builds one, which finds its choice in _settings.
    DestroyCaptureManager();
    EXPECT_EQ(GetCurrentCapturer(false), nullptr);
    Capturer* again = GetCurrentCapturer(true);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(IsEqualGUID(again->GetDeviceTypeId(), CLSID_CapturerDV));
}

TEST_F(CaptureTest, AChangedStandardRewritesTheDevicesDefaultsAndFormat) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    _settings.SetVideoStandard(MovieFormat::kPal);
    CaptureManager* manager = GetCaptureManager();
    Capturer* camera_capturer = manager->GetCapturerAt(0);
    ASSERT_EQ(manager->GetCurrentCapturer(), camera_capturer);
    // The 3 is a marker: it stays as long as selecting the capturer rewrites nothing.
    _settings.SetCaptureFormatIndex(3);
    manager->SetCurrentCapturer(camera_capturer, false);
    EXPECT_EQ(_settings.GetCaptureFormatIndex(), 3);  // no change: nothing rewritten
    // Only the settings move to NTSC, while the camera stays on PAL. Selecting the same capturer
    // again notices the difference, puts PAL back and replaces the marker with the device's
    // default format index.
    _settings.SetVideoStandard(MovieFormat::kNtsc);
    manager->SetCurrentCapturer(camera_capturer, false);
    EXPECT_EQ(_settings.GetVideoStandard(), MovieFormat::kPal);  // the device's standard wins
    EXPECT_EQ(_settings.GetCaptureFormatIndex(), camera_capturer->GetDefaultFormatIndex());
}

TEST_F(CaptureTest, AnEngineCapturerOpensItsDeviceAndReadsItsInputsAndControls) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    Capturer* capturer = GetCaptureManager()->GetCapturerAt(0);
    // The state goes from closed to idle here and back with Close. The checks on the device and
    // its controls lie between the two, while it is open.
    ASSERT_TRUE(capturer->Initialize());
    EXPECT_EQ(capturer->GetState(), Capturer::kIdle);
    EXPECT_FALSE(capturer->IsDvDevice());
    EXPECT_TRUE(capturer->IsDeviceAvailable());
    EXPECT_TRUE(capturer->IsBrightnessAvailable());
    // A strict comparison, so that a range left at equal ends, such as 0 to 0, does not pass for a
    // working control.
    EXPECT_GT(capturer->GetBrightnessMax(), capturer->GetBrightnessMin());
    capturer->Close();
    EXPECT_EQ(capturer->GetState(), Capturer::kClosed);
}

// The player's video area changes shape when a tape turns out to be 16:9: the picture on screen
// takes the new place at once, not the old width in the new height.
TEST_F(CaptureTest, APreviewOnScreenTakesTheNewShapeOfItsPlace) {
    test::StartTestUi();
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 440, 262}, nullptr, 0));
    Capturer* capturer = GetCaptureManager()->GetCapturerAt(0);
    ASSERT_TRUE(capturer->Initialize());
    // Measures the window shown inside the owner after messages have been pumped for a while. With
    // no child window the rectangle stays empty and the result is 0 x 0, which fits neither
    // expectation.
    auto picture = [&] {
        SIZE size{};
        test::PumpUntil([&] {
            // Looked up afresh on every pass, because the child may appear, or be replaced, while
            // messages are pumped.
            CWnd* shown = owner.GetWindow(GW_CHILD);
            RECT rect{};
            if (shown) shown->GetWindowRect(&rect);
            size = SIZE{rect.right - rect.left, rect.bottom - rect.top};
            // Never satisfied on purpose: the pump runs to its time limit, and size keeps the last
            // measurement, after any late move or resize.
            return false;
        }, 300);
        return std::pair<long, long>(size.cx, size.cy);
    };
    capturer->SetPreviewWindow(&owner, RECT{46, 0, 395, 262});
    ASSERT_TRUE(capturer->StartPreview());
    // The place is 395 - 46 = 349 wide and 262 high. The next one is 440 wide and 255 - 7 = 248
    // high, so a picture that kept its old width would measure 349 x 248 and fail.
    EXPECT_EQ(picture(), (std::pair<long, long>(349, 262)));
    capturer->SetPreviewWindow(&owner, RECT{0, 7, 440, 255});
    EXPECT_EQ(picture(), (std::pair<long, long>(440, 248)));
    // The preview is stopped and the device closed while the owner still exists, since the picture
    // is a child of that window and would be destroyed with it.
    capturer->StopPreview();
    capturer->Close();
    owner.DestroyWindow();
}

// The engine's capturer of a device, with a Start that can be made to fail as a busy device's does.
class RefusingStart final : public ITlvnCaptureControl3 {
public:
    // Takes the third version of the interface, because the forwarding methods below include calls
    // that the second may not have. The reference is held in _real for as long as this object
    // lives.
    explicit RefusingStart(ITlvnCaptureControl2* real) {
        real->QueryInterface(ITlvnCaptureControl3::kIid, _real.ReleaseAndGetVoidAddress());
    }
    // Read at each Start, so a test can change it while a capturer already holds this object.
    bool refuse = true;

    // Answers for the control interfaces itself. If these went to the real object, the capturer
    // would get a pointer past this wrapper and its Start would no longer be refused. Other
    // interfaces come from the real control, which also counts their references.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, ITlvnCaptureControl2::kIid) ||
            IsEqualGUID(iid, ITlvnCaptureControl3::kIid)) {
            *object = static_cast<ITlvnCaptureControl3*>(this);
            AddRef();
            return S_OK;
        }
        return _real->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return ++_refs; }
    // Only counts and never deletes, because the object lives on the test's stack. The count
    // starts at 1 for the test itself.
    ULONG Release() override { return --_refs; }
    // A refused start does not reach the engine at all, whereas Prepare and the other calls before
    // it do. The capturer therefore has a prepared device to put back in order when this fails.
    HRESULT Start() override { return refuse ? E_FAIL : _real->Start(); }
    HRESULT get_Name(BSTR* a) override { return _real->get_Name(a); }
    HRESULT get_FriendlyName(BSTR* a) override { return _real->get_FriendlyName(a); }
    HRESULT get_Id(GUID* a) override { return _real->get_Id(a); }
    HRESULT get_DeviceId(GUID* a) override { return _real->get_DeviceId(a); }
    HRESULT get_Status(ULONG* a) override { return _real->get_Status(a); }
    HRESULT get_ProfileCount(ULONG* a) override { return _real->get_ProfileCount(a); }
    HRESULT get_CaptureFileName(BSTR* a) override { return _real->get_CaptureFileName(a); }
    HRESULT put_CaptureFileName(BSTR a) override { return _real->put_CaptureFileName(a); }
    HRESULT Prepare(ULONG a) override { return _real->Prepare(a); }
    HRESULT Pause() override { return _real->Pause(); }
    HRESULT Stop() override { return _real->Stop(); }
    HRESULT GetCaptureParameter(GUID a, LONG* b) override { return _real->GetCaptureParameter(a, b); }
    HRESULT PutCaptureParameter(GUID a, LONG b) override { return _real->PutCaptureParameter(a, b); }
    HRESULT PutCaptureParameterWithNotify(GUID a, LONG b, GUID** c, ULONG* d) override {
        return _real->PutCaptureParameterWithNotify(a, b, c, d);
    }
    HRESULT GetCaptureParameterRange(GUID a, LONG* b, LONG* c, LONG* d) override {
        return _real->GetCaptureParameterRange(a, b, c, d);
    }
    HRESULT GetCaptureParameterValues(GUID a, LONG** b, ULONG* c) override {
        return _real->GetCaptureParameterValues(a, b, c);
    }
    HRESULT GetCaptureParameterDefault(GUID a, LONG* b) override {
        return _real->GetCaptureParameterDefault(a, b);
    }
    HRESULT GetCaptureResolutionValues(LONG a, LONG* b, LONG* c) override {
        return _real->GetCaptureResolutionValues(a, b, c);
    }
    HRESULT GetCaptureResolutionEnumeration(LONG a, LONG b, LONG* c) override {
        return _real->GetCaptureResolutionEnumeration(a, b, c);
    }
    HRESULT GetCaptureParameterSet(IStream* a) override { return _real->GetCaptureParameterSet(a); }
    HRESULT PutCaptureParameterSet(IStream* a) override { return _real->PutCaptureParameterSet(a); }
    HRESULT GetCaptureParameterProfile(GUID a, IStream* b) override {
        return _real->GetCaptureParameterProfile(a, b);
    }
    HRESULT RegisterNotificationCallback(ITlvnCaptureNotification* a) override {
        return _real->RegisterNotificationCallback(a);
    }
    HRESULT UnregisterNotificationCallback(ITlvnCaptureNotification* a) override {
        return _real->UnregisterNotificationCallback(a);
    }
    HRESULT GrabFrame(LONG a, unsigned char* b) override { return _real->GrabFrame(a, b); }
    HRESULT FindInterface(const GUID* a, IUnknown** b) override { return _real->FindInterface(a, b); }
    HRESULT GetOutputPins(IPin** a, IPin** b) override { return _real->GetOutputPins(a, b); }
    HRESULT ReleaseCaptureResources() override { return _real->ReleaseCaptureResources(); }
    HRESULT Restart() override { return _real->Restart(); }

private:
    ComPtr<ITlvnCaptureControl3> _real;
    ULONG _refs = 1;
};

TEST_F(CaptureTest, ACaptureThatTheEngineCannotStartFailsAndLeavesTheDeviceIdle) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    ComPtr<ITlvnCaptureManager2> engine;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                               ITlvnCaptureManager2::kIid, engine.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<ITlvnCaptureControl2> real;
    ASSERT_EQ(engine->CreateDevice(CLSID_CapturerGeneric, 0, real.GetAddressOf()), S_OK);
    // Declared before the capturer so that it is destroyed after it: the capturer holds a plain
    // counted pointer to this stack object, and no count can keep it alive.
    RefusingStart control(real.Get());
    RefPtr<CapturerTlvnCap> capturer = new CapturerTlvnCap(&control);
    ASSERT_TRUE(capturer->Initialize());
    _settings.SetPreviewDuringCapture(0);  // no window here
    const auto folder = test::ProcessHome().MakeFolder("refused");
    capturer->SetCaptureFileName((folder / "take.avi").string());
    EXPECT_FALSE(capturer->StartCapture());
    EXPECT_NE(capturer->GetState(), Capturer::kCapturing);
    // Stopping after a failed start counts as success, so a caller may call StopCapture without
    // first finding out whether the capture ever ran.
    EXPECT_TRUE(capturer->StopCapture());
    // Without the failure the same capture records.
    control.refuse = false;
    // The same capturer starts again with neither a new Initialize nor a new file name, which
    // shows that the failed attempt left both usable.
    ASSERT_TRUE(capturer->StartCapture());
    EXPECT_EQ(capturer->GetState(), Capturer::kCapturing);
    Sleep(300);
    EXPECT_TRUE(capturer->StopCapture());
    // Checked only after the stop, when the file is finished. This form of file_size throws if the
    // file is missing, so that fails the test as well.
    EXPECT_GT(std::filesystem::file_size(folder / "take.avi"), 0u);
}

// A DV camcorder cannot record MPEG live: the capture records DV and renders the MPEG file when it
// stops. The recording goes only once that file is made; a failed rendering leaves it as the capture.
TEST_F(CaptureTest, AnMpegCaptureFromDvKeepsTheRecordingUnlessTheTranscodingSucceeds) {
    FW_REQUIRE_FFMPEG();
    // The fixture does not register the DV library by name, so this test does it before it asks
    // the engine for a DV device.
    ASSERT_EQ(RegisterCaptureLibrary(capture::DvLibraryRegistration()), S_OK);
    const auto folder = test::ProcessHome().MakeFolder("transcoded");
    const auto tape = folder / "tape.dv";
    // Makes the tape that the camcorder plays: six seconds of PAL DV with a tone. The two captures
    // below take about 1.2 and 3 seconds, and the test does not rewind in between, so a shorter
    // tape could run out during the second.
    const test::ToolResult made =
        test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25",
                       "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t", "6", "-target",
                       "pal-dv", "-f", "dv", tape.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    test::SimulatedDevice camcorder(*test::FindSimulatedModel("dv-camcorder"), tape.string());
    _settings.SetVideoStandard(MovieFormat::kPal);
    _settings.SetPreviewDuringCapture(0);  // no window here
    _settings.SetMpegCaptureMode(2);
    ComPtr<ITlvnCaptureManager2> engine;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                               ITlvnCaptureManager2::kIid, engine.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<ITlvnCaptureControl2> control;
    ASSERT_EQ(engine->CreateDevice(CLSID_CapturerDV, 0, control.GetAddressOf()), S_OK);
    ComPtr<ITlvnCaptureDeviceControl> transport;
    // The transport is another interface of the very control the capturer is built on, so the test
    // plays the same tape that the capturer records.
    ASSERT_EQ(control->QueryInterface(ITlvnCaptureDeviceControl::kIid, transport.ReleaseAndGetVoidAddress()),
              S_OK);
    RefPtr<CapturerTlvnCap> capturer = new CapturerTlvnCap(control.Get());
    ASSERT_TRUE(capturer->Initialize());
    MovieFormat mpeg;
    // Index 3 is MPEG preset 2, after the single DV preset at 0. It is an MPEG format on a DV
    // device that makes the capture a transcoding one.
    capturer->GetFormatPreset(mpeg, 3);
    capturer->SetCaptureFormat(mpeg);
    // Records `ms` of the playing tape into `target`; returns the recording's name.
    const auto capture = [&](const std::filesystem::path& target, bool& stopped, DWORD ms) {
        capturer->SetCaptureFileName(target.string());
        EXPECT_TRUE(capturer->StartCapture());
        EXPECT_TRUE(capturer->IsTranscoding());
        EXPECT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK);
        // The stopped camcorder first threads its tape: the recording's time runs once it moves.
        LONG at = -1, now = -1, drop = 0, rate = 0;
        transport->GetTimecode(&at, &drop, &rate);
        // Waits until the time code differs from the one read before, for at most 500 polls of 10
        // ms, about five seconds, or until a read fails. Without it, the threading time would be
        // taken out of ms and the recording would come out shorter than asked.
        for (int i = 0; i < 500 && SUCCEEDED(transport->GetTimecode(&now, &drop, &rate)) && now == at; ++i)
            Sleep(10);
        Sleep(ms);
        // The recording is written under its own name while it runs: a capture killed now keeps it.
        const std::filesystem::path recording = std::filesystem::path(target).replace_extension(".avi");
        EXPECT_GT(std::filesystem::file_size(recording), 0u);
        // The rendering is part of this call: it returns false if the MPEG file could not be made,
        // and the tape is stopped only afterwards.
        stopped = capturer->StopCapture();
        transport->put_Mode(ED_MODE_STOP);
        std::error_code error;
        EXPECT_GT(std::filesystem::file_size(recording, error), 0u) << error.message();
        return recording;
    };

    // A target that cannot be written (a folder stands in its place): the recording is the capture.
    const auto blocked = folder / "blocked.mpg";
    // The folder has something in it, so that it cannot be overwritten or removed like a plain
    // file, and the test can check later that its content was left alone.
    std::filesystem::create_directories(blocked / "inside");
    // Starts as true, so that the false expected below must come from StopCapture.
    bool stopped = true;
    const auto kept = capture(blocked, stopped, 1200);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(capturer->GetCaptureFileName(), kept.string());
    // Must do nothing to the recording here: after the failed rendering it is the capture itself
    // and no longer a temporary file.
    capturer->DeleteTemporaryFile();
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_GT(std::filesystem::file_size(kept), 0u);
    EXPECT_EQ(test::FirstStream(test::ProbeStreams(kept.string()), "video")["codec_name"], "dvvideo");

    // A rendering that succeeds: the MPEG file is the capture, the recording goes once it is taken.
    // It is long enough to outlast the wait before the progress dialog, which cannot be shown here:
    // the rendering is still waited for, and the file holds the whole recording.
    const auto target = folder / "take.mpg";
    const auto recording = capture(target, stopped, 3000);
    // Measured now, because DeleteTemporaryFile removes the recording further down and the MPEG
    // file's length is compared with it.
    const double recorded =
        test::StreamNumber(test::FirstStream(test::ProbeStreams(recording.string()), "video"), "duration");
    EXPECT_GT(recorded, 2.0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(capturer->GetCaptureFileName(), target.string());
    EXPECT_EQ(capturer->GetTemporaryFileName(), recording.string());
    EXPECT_TRUE(std::filesystem::exists(recording));
    capturer->DeleteTemporaryFile();
    EXPECT_FALSE(std::filesystem::exists(recording));
    const auto streams = test::ProbeStreams(target.string());
    test::ProbedStream video = test::FirstStream(streams, "video");
    EXPECT_NE(video["codec_name"].find("mpeg"), std::string::npos) << video["codec_name"];
    EXPECT_GT(test::StreamNumber(video, "width"), 0);
    // Compared with the recording's measured length, not with the 3 seconds asked for, which are
    // only approximate. The 0.2 seconds allowed are five frames at 25 per second.
    EXPECT_NEAR(test::StreamNumber(video, "duration"), recorded, 0.2);
    capturer->Close();
}

// Needs no fixture: the name is worked out from the path and the files in the folder, without
// settings, modules or devices.
TEST(IntermediateCapture, TheRecordingTakesAFreeNameAndOnlyTheExtensionChanges) {
    const auto folder = test::ProcessHome().MakeFolder("intermediate");
    const std::string target = (folder / "holiday.mpg.mpg").string();
    // Only the last extension is replaced, so the first ".mpg" stays as part of the name.
    EXPECT_EQ(IntermediateCaptureName(target), (folder / "holiday.mpg.avi").string());
    // Each stream is a temporary that closes at the end of its statement, so the file exists
    // before the next name is asked for. With the plain name and "(1)" taken, the next free one is
    // "(2)".
    std::ofstream((folder / "holiday.mpg.avi").string()) << "mine";
    std::ofstream((folder / "holiday.mpg (1).avi").string()) << "mine too";
    const std::string recording = IntermediateCaptureName(target);
    EXPECT_EQ(recording, (folder / "holiday.mpg (2).avi").string());
    EXPECT_EQ(IntermediateCaptureName((folder / "Trip.MPG").string()), (folder / "Trip.avi").string());
    // Never a name that the target's own capture files take for a further part of it.
    std::ofstream(recording) << "recording";
    // The target itself does not exist yet, and the three .avi files beside it must not count as
    // its parts. The first .avi counts only itself, in spite of the numbered names next to it.
    EXPECT_EQ(AString((folder / "holiday.mpg.mpg").string()).CountCaptureFiles(), 0);
    EXPECT_EQ(AString((folder / "holiday.mpg.avi").string()).CountCaptureFiles(), 1);
}

}  // namespace
}  // namespace fw
