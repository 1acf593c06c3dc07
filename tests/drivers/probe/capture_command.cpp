// fw-probe capture MODEL PROFILE SECONDS OUT [SOURCE]: captures from a simulated device through the
// capture engine with a capture profile (its number, or "-" for the device's default) for that long,
// then prints the graph that captured (each filter, its pins and where each connected pin leads) and
// the frames the device delivered and dropped.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <span>
#include <string>
#include <thread>

#include "app/foundation/astring.h"
#include "app/modules.h"
#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/devices/dv/dv_library.h"
#include "capture/devices/ferrox/ferrox_library.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/devices/micromv/micromv_library.h"
#include "capture/devices/morvek/morvek_library.h"
#include "capture/devices/tivrel/tivrel_library.h"
#include "capture/devices/vr10/vr10_library.h"
#include "capture/devices/zoran/zoran_library.h"
#include "capture/framework/capture_profiles.h"
#include "common/graph/check_hresult.h"
#include "common/graph/egraph.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/object/stream.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/wnd.h"
#include "probe/capture_setup.h"
#include "probe/probe_command.h"
#include "resources/string_ids.h"

namespace fw::probe {
namespace {

ComPtr<ITlvnCaptureControl2> CapturerNamed(ITlvnCaptureManager2* manager, const std::string& friendly_name) {
    ComPtr<ITlvnCaptureEnumerator> enumerator;
    if (FAILED(Query(manager, enumerator.GetAddressOf())))
        throw ProbeError("the capture engine has no enumerator");
    ITlvnCaptureControl2* raw = nullptr;
    while (enumerator->Next(&raw) == S_OK) {
        ComPtr<ITlvnCaptureControl2> capturer;
        capturer.Attach(raw);
        BSTR name = nullptr;
        capturer->get_FriendlyName(&name);
        const std::string found = Utf16ToUtf8(name ? name : u"");
        SysFreeString(name);
        if (found == friendly_name)
            return capturer;
    }
    throw ProbeError("the capture engine has no capturer for \"" + friendly_name + "\"");
}

// The profile resources of the library whose capturer this is: a profile number is a resource of the
// device's own library, and the libraries number the same documents differently (one's 111 is
// another's 109). The libraries that keep no table of their own carry the standard documents.
const capture::ProfileResources& OwnProfiles(ITlvnCaptureControl2* capturer) {
    struct Library {
        const capture::CaptureLibraryRegistration& registration;
        const capture::ProfileResources& profiles;
    };
    static const Library kLibraries[] = {
        {capture::GenericLibraryRegistration(), capture::GenericProfiles()},
        {capture::DvLibraryRegistration(), capture::DvProfiles()},
        {capture::MicroMvLibraryRegistration(), capture::MicroMvProfiles()},
        {capture::Vr10LibraryRegistration(), capture::Vr10Profiles()},
        {capture::ZoranLibraryRegistration(), capture::ZoranProfiles()},
        {capture::FerroxLibraryRegistration(), capture::FerroxProfiles()},
        {capture::MorvekLibraryRegistration(), capture::MorvekProfiles()},
        {capture::TivrelLibraryRegistration(), capture::TivrelProfiles()},
        {capture::CirrusLibraryRegistration(), capture::CirrusProfiles()}};
    static const capture::ProfileTable kStandard(capture::StandardProfileDocuments());
    GUID device = GUID_NULL;
    if (SUCCEEDED(capturer->get_DeviceId(&device)))
        for (const Library& library : kLibraries)
            for (const capture::CaptureClassRegistration& served : library.registration.capturers)
                if (served.clsid == device)
                    return library.profiles;
    return kStandard;
}

// The profile of that resource number in the device's own library, when the capturer offers it.
void ApplyProfile(ITlvnCaptureControl2* capturer, const std::string& number) {
    char* end = nullptr;
    const long resource = std::strtol(number.c_str(), &end, 10);
    if (end == number.c_str() || *end != '\0' || resource <= 0 || resource > 0xFFFF)
        throw ProbeError("the profile \"" + number + "\" is not a number");
    ComPtr<ITlvnCaptureProfileEnumerator> profiles;
    if (FAILED(Query(capturer, profiles.GetAddressOf())))
        throw ProbeError("the device offers no profile " + number);
    const ULONG wanted[] = {static_cast<ULONG>(resource), 0};
    for (const capture::CaptureProfile& profile : capture::BuildProfileList(wanted, OwnProfiles(capturer))) {
        ComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(capturer->GetCaptureParameterProfile(profile.id, stream.Get())))
            break;
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        if (FAILED(capturer->PutCaptureParameterSet(stream.Get())))
            throw ProbeError("the profile " + number + " was refused");
        return;
    }
    throw ProbeError("the device offers no profile " + number);
}

void PrintGraph(ITlvnCaptureControl2* capturer) {
    ComPtr<IUnknown> unknown;
    if (FAILED(capturer->FindInterface(&IGraphBuilder::kIid, unknown.GetAddressOf())) || !unknown)
        return;
    ComPtr<IGraphBuilder> builder;
    unknown->QueryInterface(IGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress());
    ComPtr<IEnumFilters> filters;
    if (!builder || FAILED(builder->EnumFilters(&filters)))
        return;
    IBaseFilter* raw = nullptr;
    while (filters->Next(1, &raw, nullptr) == S_OK) {
        EFilter filter(raw);
        raw->Release();
        std::printf("filter \"%s\"\n", filter.QueryName().c_str());
        for (int i = 0; i < filter.CountOutputPins(); ++i) {
            const EPin pin = filter.GetOutputPin(i);
            const EPin peer = pin.ConnectedPin();
            if (peer.IsValid())
                std::printf("  out \"%s\" -> \"%s\" \"%s\"\n", pin.Name().c_str(), peer.Filter().QueryName().c_str(),
                            peer.Name().c_str());
            else
                std::printf("  out \"%s\" unconnected\n", pin.Name().c_str());
        }
    }
}

// Until the tape's time code moves, for at most five seconds.
void WaitForTheTapeToMove(ITlvnCaptureDeviceControl* transport) {
    LONG at = -1, drop = 0, rate = 0;
    transport->GetTimecode(&at, &drop, &rate);
    for (const uint64_t until = Clock::TickMs64() + 5000; Clock::TickMs64() < until;) {
        LONG now = -1;
        if (FAILED(transport->GetTimecode(&now, &drop, &rate)) || now != at)
            return;
        Clock::SleepMs(10);
    }
}

double Seconds(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600)
        throw ProbeError("the length \"" + text + "\" is not a number of seconds");
    return seconds;
}

// With `shown`, the capturer previews in a window on the screen while it records.
void CaptureWithPreview(std::span<const std::string> args, bool shown) {
    const double seconds = Seconds(args[2]);
    if (args.size() == 5) RefuseOutputsOverInputs({args[4]}, {args[3]});
    RegisterShippedModules();
    CaptureSetup setup;
    test::SimulatedDevice& device = setup.Plug(args[0], args.size() == 5 ? args[4] : std::string());
    ComPtr<ITlvnCaptureControl2> capturer = CapturerNamed(setup.Manager(), std::string(device.Model().friendly_name));
    if (args[1] != "-")
        ApplyProfile(capturer.Get(), args[1]);
    ComPtr<ITlvnCapturePreviewControl> preview;
    if (SUCCEEDED(Query(capturer.Get(), preview.GetAddressOf())))
        preview->PutPreviewParameter(PRMID_PreviewDuringCapture, shown ? 1 : 0);
    // The capturer gets a window to preview in, as the capture window gives it: a device that always
    // previews while it records (the TV receiver) cannot prepare a capture without one.
    CWnd owner;
    if (StartUi() &&
        owner.CreateEx(0, WC_DEFAULT, "Capture", WS_POPUP | (shown ? WS_VISIBLE : 0), RECT{0, 0, 720, 480}, nullptr,
                       0) &&
        preview) {
        preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd()));
        if (shown) {
            preview->PutPreviewParameter(PRMID_PreviewWidth, 720);
            preview->PutPreviewParameter(PRMID_PreviewHeight, 480);
            preview->PutPreviewParameter(PRMID_PreviewVisible, 1);
        }
    } else if (shown) {
        throw ProbeError("there is no window to preview in");
    }
    const std::u16string wide = Utf8ToUtf16(args[3]);
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const HRESULT named = capturer->put_CaptureFileName(file);
    SysFreeString(file);
    if (FAILED(named))
        throw ProbeError("the capture file name was refused");
    if (const HRESULT hr = capturer->Prepare(kCaptureRecord); FAILED(hr))
        throw ProbeError("the capture into " + args[3] + " could not be prepared (" + HResultErrorText(hr) + ")");
    // A camcorder's tape plays while the capture runs, as its capture window plays it: told to play,
    // a stopped camcorder first threads its tape, and the capture begins once the tape moves. A DV
    // device without a transport (the analog box) sends its picture as it comes.
    ComPtr<ITlvnCaptureDeviceControl> transport;
    const test::StreamKind kind = device.Model().kind;
    const bool tape = kind == test::StreamKind::kDvTape || kind == test::StreamKind::kTsTape;
    if (tape && SUCCEEDED(Query(capturer.Get(), transport.GetAddressOf())) &&
        FAILED(transport->put_Mode(ED_MODE_PLAY)))
        transport = nullptr;
    if (transport)
        WaitForTheTapeToMove(transport.Get());
    const uint64_t started = Clock::TickMs64();
    if (const HRESULT hr = capturer->Start(); FAILED(hr))
        throw ProbeError("the capture into " + args[3] + " did not start (" + HResultErrorText(hr) + ")");
    // The capture runs its time unless the capturer tells that it ended before (a full disk).
    const uint64_t until = Clock::TickMs64() + static_cast<uint64_t>(seconds * 1000);
    LONG ended = S_OK;
    while (Clock::TickMs64() < until && SUCCEEDED(ended)) {
        PumpPending();
        Clock::SleepMs(5);
        capturer->GetCaptureParameter(PRMID_RecordingResult, &ended);
    }
    LONG frames = 0, dropped = 0;
    capturer->GetCaptureParameter(PRMID_FramesCaptured, &frames);
    capturer->GetCaptureParameter(PRMID_FramesDropped, &dropped);
    PrintGraph(capturer.Get());
    const uint64_t stopped = Clock::TickMs64();
    capturer->Stop();
    if (transport)
        transport->put_Mode(ED_MODE_STOP);
    if (owner.GetSafeHwnd())
        owner.DestroyWindow();
    std::printf("frames %ld dropped %ld\n", static_cast<long>(frames), static_cast<long>(dropped));
    // The recorded time is the device's own, from its run to the stop it was given, where it keeps
    // one: the graph's start before the device runs and a busy machine's delays are no part of it.
    const uint64_t run_ms = device.State().run_ms, stop_ms = device.State().stop_ms;
    const uint64_t recorded = run_ms != 0 && stop_ms >= run_ms ? stop_ms - run_ms : stopped - started;
    std::printf("recorded %.3f s\n", static_cast<double>(recorded) / 1000);
    LONG result = S_OK;
    capturer->GetCaptureParameter(PRMID_RecordingResult, &result);
    if (SUCCEEDED(result))
        return;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(args[3], error);
    const std::string kept = error ? std::string() : " " + args[3] + " keeps " + std::to_string(bytes) + " bytes, " +
                                                         std::to_string(frames) + " frames.";
    if (result == CAPTURE_E_NOTHING_RECORDED)
        throw ProbeError(AString::LoadResourceString(ids::kCaptureNothingRecorded));
    if (IsCaptureVideoKindRefusal(HRESULT(result))) {
        AString text;
        text.FormatResource(ids::kCaptureVideoIsOfKind,
                            DvKindName(DvVideoKind(VideoKindOfCaptureRefusal(HRESULT(result)))));
        throw ProbeError(std::string(text) + kept);
    }
    if (result == CAPTURE_E_DEVICE_STOPPED)
        throw ProbeError(AString::LoadResourceString(ids::kCaptureStoppedByDevice) + kept);
    throw ProbeError(AString::LoadResourceString(ids::kCaptureStoppedByWriteFailure) + " (" +
                     HResultErrorText(HRESULT(result)) + ")" + kept);
}


// fw-probe preview MODEL SECONDS OUT.png: the device's preview in a window of its own for that long,
// with the frame grabber in the chain; the window's picture is saved, and the frames delivered and
// dropped are printed with the grabbed frame's size and the audio meter.
void Preview(std::span<const std::string> args) {
    if (args.size() != 3)
        throw ProbeError("usage: preview MODEL SECONDS OUT.png");
    const double seconds = Seconds(args[1]);
    RegisterShippedModules();
    if (!StartUi())
        throw ProbeError("there is no window system");
    CaptureSetup setup;
    const test::SimulatedDevice& device = setup.Plug(args[0], std::string());
    ComPtr<ITlvnCaptureControl2> capturer = CapturerNamed(setup.Manager(), std::string(device.Model().friendly_name));
    CWnd owner;
    if (!owner.CreateEx(0, WC_DEFAULT, "Preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 480}, nullptr, 0))
        throw ProbeError("the preview window could not be made");
    ComPtr<ITlvnCapturePreviewControl> preview;
    if (FAILED(Query(capturer.Get(), preview.GetAddressOf())))
        throw ProbeError("the capturer has no preview");
    preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd()));
    preview->PutPreviewParameter(PRMID_PreviewWidth, 720);
    preview->PutPreviewParameter(PRMID_PreviewHeight, 480);
    preview->PutPreviewParameter(PRMID_PreviewVisible, 1);
    capturer->PutCaptureParameter(PRMID_HostFlag, 1);
    if (const HRESULT hr = capturer->Prepare(kCapturePreview); FAILED(hr))
        throw ProbeError("the preview graph could not be built (" + HResultErrorText(hr) + ")");
    if (const HRESULT hr = capturer->Start(); FAILED(hr))
        throw ProbeError("the preview did not start (" + HResultErrorText(hr) + ")");
    const uint64_t until = Clock::TickMs64() + static_cast<uint64_t>(seconds * 1000);
    while (Clock::TickMs64() < until) {
        PumpPending();
        Clock::SleepMs(5);
    }
    std::vector<unsigned char> frame(40 + 720 * 576 * 3);
    const HRESULT grabbed = capturer->GrabFrame(static_cast<LONG>(frame.size()), frame.data());
    int32_t width = 0, height = 0;
    std::memcpy(&width, frame.data() + 4, 4);
    std::memcpy(&height, frame.data() + 8, 4);
    LONG frames = 0, dropped = 0, left = 0, right = 0;
    capturer->GetCaptureParameter(PRMID_FramesCaptured, &frames);
    capturer->GetCaptureParameter(PRMID_FramesDropped, &dropped);
    ComPtr<ITlvnCaptureAudioControl> audio;
    if (SUCCEEDED(Query(capturer.Get(), audio.GetAddressOf()))) {
        audio->GetAudioControlParameter(PRMID_AudioMeterValue1, &left);
        audio->GetAudioControlParameter(PRMID_AudioMeterValue2, &right);
    }
    PumpPending();
    const bool saved = ui::SaveWindowPicture(owner.GetSafeHwnd(), args[2]);
    capturer->Stop();
    owner.DestroyWindow();
    if (!saved)
        throw ProbeError("the picture could not be written to " + args[2]);
    if (SUCCEEDED(grabbed))
        std::printf("grabbed %dx%d\n", static_cast<int>(width), static_cast<int>(std::abs(height)));
    else
        std::printf("grabbed nothing (%s)\n", HResultErrorText(grabbed).c_str());
    std::printf("meter %ld %ld\nframes %ld dropped %ld\n", static_cast<long>(left), static_cast<long>(right),
                static_cast<long>(frames), static_cast<long>(dropped));
}

void Capture(std::span<const std::string> args) {
    if (args.size() < 4 || args.size() > 5)
        throw ProbeError("usage: capture MODEL PROFILE SECONDS OUT [SOURCE]");
    CaptureWithPreview(args, false);
}

// fw-probe capture-preview MODEL PROFILE SECONDS OUT: the same capture, previewed on the screen the
// while, as the capture window shows it.
void CapturePreviewed(std::span<const std::string> args) {
    if (args.size() != 4)
        throw ProbeError("usage: capture-preview MODEL PROFILE SECONDS OUT");
    CaptureWithPreview(args, true);
}

const ProbeCommand kCapture{"capture", "MODEL PROFILE SECONDS OUT [SOURCE]", &Capture};
const ProbeCommand kCapturePreviewed{"capture-preview", "MODEL PROFILE SECONDS OUT", &CapturePreviewed};
const ProbeCommand kPreview{"preview", "MODEL SECONDS OUT.png", &Preview};

}  // namespace
}  // namespace fw::probe
