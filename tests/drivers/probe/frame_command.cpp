// `frame IN N OUT.png`: frame N (from 0) of an AVI or MPEG file at full size, as the program gets it:
// the media manager's source for the file, sought to the frame, decoded by whatever the graph finds.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/graph/media_type_util.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/media_source.h"
#include "common/codec/params.h"
#include "components/imaging/imaging_kit.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr auto kFrameTimeout = std::chrono::seconds(60);

void Check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof(code), "%08x", unsigned(hr));
        throw ProbeError(what + " failed (" + code + ")");
    }
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK)
            return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction)
            return pin;
    }
}

// Keeps the first picture that starts at the sought frame: a decoder that must begin at the key
// frame before it gives earlier pictures first, with times before the seek's.
class FirstPicture final : public ComObject<ISampleGrabberCB> {
public:
    explicit FirstPicture(REFERENCE_TIME earliest) : _earliest(earliest) {}
    HRESULT SampleCB(double, IMediaSample* sample) override {
        REFERENCE_TIME start = 0, end = 0;
        if (_done.load() || (SUCCEEDED(sample->GetTime(&start, &end)) && start < _earliest))
            return S_OK;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::lock_guard lock(_mutex);
        _bytes.assign(data, data + sample->GetActualDataLength());
        _done.store(true);
        return S_OK;
    }
    HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
    bool Done() const { return _done.load(); }
    std::vector<BYTE> Take() {
        std::lock_guard lock(_mutex);
        return std::move(_bytes);
    }

private:
    const REFERENCE_TIME _earliest;
    std::mutex _mutex;
    std::vector<BYTE> _bytes;
    std::atomic<bool> _done{false};
};

void Frame(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& number = Arg(args, 1, "N");
    const std::string& out = Arg(args, 2, "OUT.png");
    char* rest = nullptr;
    const long frame = std::strtol(number.c_str(), &rest, 10);
    if (number.empty() || *rest || frame < 0)
        throw ProbeError("N is not a frame number: " + number);

    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    ComPtr<IMediaManager> manager;
    Check(CoCreateInstance(CLSID_MediaManager, nullptr, CLSCTX_INPROC_SERVER, IMediaManager::kIid,
                           manager.ReleaseAndGetVoidAddress()),
          "making the media manager");
    ComPtr<IMediaSourceControl> control;
    Check(manager->CreateSource(Utf8ToUtf16(in).c_str(), MEDIATYPE_Video, 1, &control), "opening " + in);
    ComPtr<IBaseFilter> source;
    Check(control->QueryInterface(IBaseFilter::kIid, source.ReleaseAndGetVoidAddress()), "opening " + in);

    ComPtr<IGraphBuilder> graph;
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                           graph.ReleaseAndGetVoidAddress()),
          "making the graph");
    ComPtr<IBaseFilter> grabber, sink;
    Check(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           grabber.ReleaseAndGetVoidAddress()),
          "making the grabber");
    Check(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           sink.ReleaseAndGetVoidAddress()),
          "making the renderer");
    Check(graph->AddFilter(source.Get(), u"source"), "adding the source");
    Check(graph->AddFilter(grabber.Get(), u"grabber"), "adding the grabber");
    Check(graph->AddFilter(sink.Get(), u"sink"), "adding the renderer");
    ComPtr<ISampleGrabber> grab;
    grabber->QueryInterface(ISampleGrabber::kIid, grab.ReleaseAndGetVoidAddress());
    CMediaType wanted(&MEDIATYPE_Video);
    wanted.SetSubtype(&MEDIASUBTYPE_RGB24);
    ComPtr<IPin> output = FirstPin(source.Get(), PINDIR_OUTPUT);
    // A source that offers pictures of several sizes (the MPEG source offers half size first) is
    // asked for its largest.
    ComPtr<IEnumMediaTypes> offered;
    if (SUCCEEDED(output->EnumMediaTypes(offered.ReleaseAndGetAddressOf()))) {
        LONG widest = 0;
        AM_MEDIA_TYPE* type = nullptr;
        while (offered->Next(1, &type, nullptr) == S_OK) {
            const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(*type);
            if (type->subtype == MEDIASUBTYPE_RGB24 && header && header->biWidth > widest) {
                widest = header->biWidth;
                wanted = *type;
            }
            DeleteMediaType(type);
        }
    }
    grab->SetMediaType(&wanted);
    Check(graph->Connect(output.Get(), FirstPin(grabber.Get(), PINDIR_INPUT).Get()), "decoding " + in);
    Check(graph->Connect(FirstPin(grabber.Get(), PINDIR_OUTPUT).Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get()),
          "connecting the renderer");

    CMediaType stored;
    output->ConnectionMediaType(&stored);
    const REFERENCE_TIME frame_time = stored.cbFormat >= sizeof(VIDEOINFOHEADER)
                                          ? reinterpret_cast<const VIDEOINFOHEADER*>(stored.pbFormat)->AvgTimePerFrame
                                          : 0;
    if (frame_time <= 0)
        throw ProbeError("the file gives no frame rate: " + in);
    LONGLONG duration = 0;
    control->GetDuration(&duration);
    const REFERENCE_TIME at = REFERENCE_TIME(frame) * frame_time;
    if (at >= duration)
        throw ProbeError("the file has no frame " + number);

    CMediaType picture;
    FirstPin(grabber.Get(), PINDIR_INPUT)->ConnectionMediaType(&picture);
    const BITMAPINFOHEADER* picture_header = MediaTypeUtil::GetBitmapInfoHeader(picture);
    if (!picture_header)
        throw ProbeError("no picture format for " + in);
    const BITMAPINFOHEADER header = *picture_header;
    // The suite's DV decoder writes rows in the order its settings say, as the program sets them.
    PIN_INFO decoder_pin{};
    ComPtr<IPin> decoded;
    FirstPin(grabber.Get(), PINDIR_INPUT)->ConnectedTo(&decoded);
    if (decoded && SUCCEEDED(decoded->QueryPinInfo(&decoder_pin)) && decoder_pin.pFilter) {
        ComPtr<IGetSetParam> settings;
        CLSID decoder_class = GUID_NULL;
        decoder_pin.pFilter->GetClassID(&decoder_class);
        if ((decoder_class == CLSID_DVVideoCodec || decoder_class == CLSID_DvDecoderFilter) &&
            SUCCEEDED(decoder_pin.pFilter->QueryInterface(IGetSetParam::kIid, settings.ReleaseAndGetVoidAddress())))
            settings->SetParam(dvparam::Cmd_Bottomup, header.biHeight > 0 ? 1 : 0);
        decoder_pin.pFilter->Release();
    }

    // Times after the seek count from the sought position, which lies inside the frame.
    ComPtr<FirstPicture> keeper(new FirstPicture(-frame_time / 2));
    grab->SetBufferSamples(FALSE);
    grab->SetCallback(keeper.Get(), 0);
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    media->SetSyncSource(nullptr);
    ComPtr<IMediaSeeking> seeking;
    Check(output->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress()), "seeking");
    LONGLONG start = at, stop = 0;
    Check(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning),
          "seeking to frame " + number);
    ComPtr<IMediaControl> run;
    graph->QueryInterface(IMediaControl::kIid, run.ReleaseAndGetVoidAddress());
    Check(run->Run(), "playing " + in);
    const auto deadline = std::chrono::steady_clock::now() + kFrameTimeout;
    while (!keeper->Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run->Stop();
    if (!keeper->Done())
        throw ProbeError("frame " + number + " never arrived");
    std::vector<BYTE> bits = keeper->Take();
    if (bits.size() < size_t(DIBSIZE(header)))
        throw ProbeError("frame " + number + " came short");
    BITMAPINFO info{};
    info.bmiHeader = header;
    info.bmiHeader.biCompression = BI_RGB;
    if (header.biHeight < 0) {
        // Top row first: the picture file wants the bottom row first.
        const size_t stride = DIBWIDTHBYTES(header), rows = size_t(-header.biHeight);
        std::vector<BYTE> flipped(bits.size());
        for (size_t y = 0; y < rows; ++y)
            std::copy_n(bits.data() + y * stride, stride, flipped.data() + (rows - 1 - y) * stride);
        bits.swap(flipped);
        info.bmiHeader.biHeight = -header.biHeight;
    }
    const int saved = imaging::SaveBitmap(out, &info, bits.data(), imaging::kFormatPng, 2);
    if (saved < 0)
        throw ProbeError("cannot write " + out + " (" + std::to_string(saved) + ")");
}

const ProbeCommand kFrame{"frame", "IN N OUT.png", &Frame};

}  // namespace
}  // namespace fw::probe
