// fw-probe capture MODEL PROFILE SECONDS OUT [SOURCE]: captures from a simulated device through the
// capture engine with a capture profile (its number, or "-" for the device's default) for that long,
// then prints the graph that captured (each filter, its pins and where each connected pin leads) and
// the frames the device delivered and dropped.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>

#include "app/modules.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/framework/capture_profiles.h"
#include "common/graph/check_hresult.h"
#include "common/graph/egraph.h"
#include "platform/object/stream.h"
#include "platform/object/utf.h"
#include "probe/capture_setup.h"
#include "probe/probe_command.h"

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

void ApplyProfile(ITlvnCaptureControl2* capturer, const std::string& number) {
    char* end = nullptr;
    const long resource = std::strtol(number.c_str(), &end, 10);
    if (end == number.c_str() || *end != '\0' || resource <= 0)
        throw ProbeError("the profile \"" + number + "\" is not a number");
    GUID id = GUID_NULL;
    for (const capture::CaptureProfile& profile :
         capture::BuildProfileList(capture::GenericProfileIds(), capture::GenericProfiles()))
        if (profile.resource == resource)
            id = profile.id;
    ComPtr<ITlvnCaptureProfileEnumerator> profiles;
    if (id == GUID_NULL || FAILED(Query(capturer, profiles.GetAddressOf())))
        throw ProbeError("the device offers no profile " + number);
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(capturer->GetCaptureParameterProfile(id, stream.Get())))
        throw ProbeError("the device offers no profile " + number);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (FAILED(capturer->PutCaptureParameterSet(stream.Get())))
        throw ProbeError("the profile " + number + " was refused");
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

void Capture(std::span<const std::string> args) {
    if (args.size() < 4 || args.size() > 5)
        throw ProbeError("usage: capture MODEL PROFILE SECONDS OUT [SOURCE]");
    char* end = nullptr;
    const double seconds = std::strtod(args[2].c_str(), &end);
    if (end == args[2].c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600)
        throw ProbeError("the length \"" + args[2] + "\" is not a number of seconds");
    RegisterShippedModules();
    CaptureSetup setup;
    const test::SimulatedDevice& device = setup.Plug(args[0], args.size() == 5 ? args[4] : std::string());
    ComPtr<ITlvnCaptureControl2> capturer = CapturerNamed(setup.Manager(), std::string(device.Model().friendly_name));
    if (args[1] != "-")
        ApplyProfile(capturer.Get(), args[1]);
    ComPtr<ITlvnCapturePreviewControl> preview;
    if (SUCCEEDED(Query(capturer.Get(), preview.GetAddressOf())))
        preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0);
    const std::u16string wide = Utf8ToUtf16(args[3]);
    BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const HRESULT named = capturer->put_CaptureFileName(file);
    SysFreeString(file);
    if (FAILED(named))
        throw ProbeError("the capture file name was refused");
    if (const HRESULT hr = capturer->Prepare(kCaptureRecord); FAILED(hr))
        throw ProbeError("the capture graph could not be built (" + HResultErrorText(hr) + ")");
    if (const HRESULT hr = capturer->Start(); FAILED(hr))
        throw ProbeError("the capture did not start (" + HResultErrorText(hr) + ")");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    LONG frames = 0, dropped = 0;
    capturer->GetCaptureParameter(PRMID_FramesCaptured, &frames);
    capturer->GetCaptureParameter(PRMID_FramesDropped, &dropped);
    PrintGraph(capturer.Get());
    capturer->Stop();
    std::printf("frames %ld dropped %ld\n", static_cast<long>(frames), static_cast<long>(dropped));
}

const ProbeCommand kCapture{"capture", "MODEL PROFILE SECONDS OUT [SOURCE]", &Capture};

}  // namespace
}  // namespace fw::probe
