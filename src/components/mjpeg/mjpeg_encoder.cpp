/*
 * Compresses raw video to Motion JPEG as a transform filter in a media graph, and publishes two
 * creatable classes through a module record. Picture size and frame duration come from the
 * connected input type; StartStreaming opens the coder with them and the quality set so far. Each
 * received sample is then coded and delivered downstream at once, and the end of the stream
 * flushes what the coder still holds. The second class adds an interface for whole-number quality
 * and running counters. Setting and reporting the quality goes through the filter lock, while the
 * counters are atomic and are read without it.
 */
#include "components/mjpeg/mjpeg_encoder.h"

#include "common/interfaces/capture_filters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/graph/buffer_request.h"
#include "platform/graph/stock_filters.h"
#include "platform/multimedia/av_encode.h"
#include "platform/multimedia/encoding_sink.h"
#include "platform/object/class_factory.h"
#include "platform/object/trace.h"

namespace fw::mjpeg {

namespace {

// The first letter sits in the lowest byte, so the code reads "MJPG" in memory on a little-endian
// machine.
constexpr uint32_t kMjpg = uint32_t('M') | uint32_t('J') << 8 | uint32_t('P') << 16 | uint32_t('G') << 24;
constexpr DWORD kCodecMerit = 0x200000;

// Every frame is a picture of its own: a key frame, of a size that follows from its content.
void CodedType(const av::StreamSpec& spec, CMediaType& mt) {
    CodedVideoType(spec, MEDIASUBTYPE_MJPG, kMjpg, true, DWORD(spec.width * spec.height * 3), mt);
}

class MjpegEncoder : public CTransformFilter, public IAMVideoCompression {
public:
    MjpegEncoder(IUnknown* outer, HRESULT*, const char* name = "PICVIDEO MJPEG Compressor",
                 REFCLSID clsid = CLSID_MjpegEncoder)
        : CTransformFilter(name, outer, clsid) {}

    // The filter base and the interface each bring in IUnknown; this macro defines its methods
    // once for both and forwards them to the owner, which aggregation needs.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMVideoCompression::kIid) return GetInterface(static_cast<IAMVideoCompression*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }
    // The quality holds from the next start of streaming on; none set codes at about two bits a pixel.
    HRESULT put_Quality(double quality) override {
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(quality >= 0 && quality <= 1)) return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        _quality = quality;
        return S_OK;
    }
    // S_FALSE tells the caller that no quality was set; the value handed out is then the marker
    // -1.
    HRESULT get_Quality(double* quality) override {
        if (!quality) return E_POINTER;
        CAutoLock lock(&m_csFilter);
        *quality = _quality;
        return _quality < 0 ? S_FALSE : S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        av::PixelLayout layout;
        if (!mt || !PixelLayoutOf(*mt, layout)) return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        // The height is negative for top-down pictures, so only its size counts: 640 by -480 is
        // accepted, 641 by 480 is not, because both sides must be even.
        const LONG height = std::abs(info->bmiHeader.biHeight);
        return info->bmiHeader.biWidth > 0 && height > 0 && info->bmiHeader.biWidth % 2 == 0 && height % 2 == 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        // The input is checked first because its format block is read further down.
        if (FAILED(CheckInputType(in)) || !out) return VFW_E_TYPE_NOT_ACCEPTED;
        if (out->majortype != MEDIATYPE_Video || out->subtype != MEDIASUBTYPE_MJPG ||
            out->formattype != FORMAT_VideoInfo || !out->pbFormat || out->cbFormat < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* coded = reinterpret_cast<const VIDEOINFOHEADER*>(out->pbFormat);
        const auto* raw = reinterpret_cast<const VIDEOINFOHEADER*>(in->pbFormat);
        // Top-down and bottom-up count as equal here: an input height of -480 matches a coded
        // height of 480.
        return coded->bmiHeader.biWidth == raw->bmiHeader.biWidth &&
                       std::abs(coded->bmiHeader.biHeight) == std::abs(raw->bmiHeader.biHeight)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Offers a single type, at position 0. It needs a connected input, as the coded type takes its
    // size from there.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
        CodedType(SpecOfInput(), *mt);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        const av::StreamSpec spec = SpecOfInput();
        // Three bytes a pixel plus 64 KB: 640 by 480 asks for 921600 + 65536 = 987136 bytes.
        // Deliver refuses a packet that does not fit its buffer.
        return SetBuffersAtLeast(allocator, request, 2, LONG(spec.width * spec.height * 3 + 65536));
    }
    HRESULT StartStreaming() override {
        _frames = 0;
        _bytes = 0;
        std::string error;
        // The quality is read here through SpecOfInput, which is why a later put_Quality waits for
        // the next start.
        if (!_encoder.Open(SpecOfInput(), false, error)) {
            TracePrintf("PICVIDEO MJPEG Compressor - %s\n", error.c_str());
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT Receive(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
        const CMediaType& mt = m_pInput->CurrentMediaType();
        const av::Picture picture = PictureOf(mt, data, sample->GetActualDataLength());
        REFERENCE_TIME start = 0, stop = 0;
        // A sample without times goes to the coder with start 0, and its output sample is left
        // without times as well.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        std::vector<av::Packet> packets;
        if (!_encoder.Encode(picture, start, packets)) {
            // The event tells the graph that streaming has broken off; the return value alone
            // reaches only the upstream filter.
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
        // One picture in, one picture out, at the input's own times.
        for (const av::Packet& packet : packets) {
            const HRESULT hr = Deliver(packet, timed, start, stop);
            // Any result but S_OK ends the loop, S_FALSE included: that is how a downstream filter
            // says it wants no more samples.
            if (hr != S_OK) return hr;
        }
        return S_OK;
    }
    HRESULT EndOfStream() override {
        std::vector<av::Packet> packets;
        // Flushed pictures must go out before the base class passes the end of the stream on,
        // since no samples may follow it. There is no input sample here to lend its times, so the
        // packet's own are used.
        _encoder.Flush(packets);
        for (const av::Packet& packet : packets) Deliver(packet, true, packet.pts, packet.pts + packet.duration);
        return CTransformFilter::EndOfStream();
    }

private:
    av::StreamSpec SpecOfInput() const {
        av::StreamSpec spec;
        spec.video = true;
        spec.codec = "mjpeg";
        // Without a connection only the codec is named; size and rate keep their defaults.
        if (!m_pInput || !m_pInput->IsConnected()) return spec;
        const CMediaType& mt = m_pInput->CurrentMediaType();
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        spec.width = info->bmiHeader.biWidth;
        spec.height = std::abs(info->bmiHeader.biHeight);
        // Durations count units of 100 ns: a type that gives none is taken as 400000, which is 40
        // ms or 25 pictures a second.
        spec.frame_duration = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 400000;
        // About two bits a pixel: pictures that look like their source.
        const double fps = 1e7 / double(spec.frame_duration);
        // 640 by 480 at 25 pictures a second gives 307200 * 25 * 2 = 15.36 million bits a second.
        // The product is formed in double and capped at 200 million before the cast, so large
        // pictures cannot overflow the 32-bit field.
        spec.bit_rate = int32_t(std::min(200e6, double(spec.width) * spec.height * fps * 2));
        // Quality 0 still codes pictures: the coarsest quantiser.
        if (_quality >= 0) spec.tuning.quality = std::max(_quality, 0.001);
        return spec;
    }
    // Copies one packet into a downstream buffer and sends it. The buffer's reference is given
    // back on each path, also when the packet does not fit.
    HRESULT Deliver(const av::Packet& packet, bool timed, REFERENCE_TIME start, REFERENCE_TIME stop) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;
        BYTE* data = nullptr;
        out->GetPointer(&data);
        if (!data || size_t(out->GetSize()) < packet.data.size()) {
            out->Release();
            return E_OUTOFMEMORY;
        }
        std::memcpy(data, packet.data.data(), packet.data.size());
        out->SetActualDataLength(LONG(packet.data.size()));
        if (timed) out->SetTime(&start, &stop);
        // Every picture decodes by itself, so each one is a point to start from.
        out->SetSyncPoint(TRUE);
        hr = m_pOutput->Deliver(out);
        out->Release();
        // Counts pictures handed to the output pin, whatever the downstream filter answered.
        ++_frames;
        _bytes += LONGLONG(packet.data.size());
        return hr;
    }

    av::VideoEncoder _encoder;

protected:
    // Negative means not set: the coder then works from the bit rate without a quality setting.
    // Guarded by m_csFilter in the property methods.
    double _quality = -1;
    // Written on the streaming thread and read by the property calls of other threads, hence
    // atomic.
    std::atomic<LONG> _frames = 0;
    std::atomic<LONGLONG> _bytes = 0;
};

// The capture graphs' MJPEG codec: the same encoder with the quality as a number from 0 to 100.
class MjpegCodec final : public MjpegEncoder, public IMjpegCodecQuality {
public:
    MjpegCodec(IUnknown* outer, HRESULT* hr) : MjpegEncoder(outer, hr, "MJPEG Codec", CLSID_MjpegCodec) {}

    // Needed again, because the added interface brings in one more IUnknown.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMjpegCodecQuality::kIid) return GetInterface(static_cast<IMjpegCodecQuality*>(this), object);
        return MjpegEncoder::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetQuality(LONG* quality) override {
        if (!quality) return E_POINTER;
        // An unset quality is reported as the highest. Rounding matters: 0.29 * 100 comes out just
        // below 29 in binary, and a plain cast would give 28. The factor must match the divisor in
        // SetQuality for a value to come back unchanged.
        CAutoLock lock(&m_csFilter);
        *quality = _quality < 0 ? kMjpegCodecHighestQuality : LONG(std::lround(_quality * 100));
        return S_OK;
    }
    HRESULT GetQualityRange(LONG* lowest, LONG* highest) override {
        if (!lowest || !highest) return E_POINTER;
        *lowest = kMjpegCodecLowestQuality;
        *highest = kMjpegCodecHighestQuality;
        return S_OK;
    }
    HRESULT GetFramesCoded(LONG* frames) override {
        if (!frames) return E_POINTER;
        *frames = _frames;
        return S_OK;
    }
    HRESULT GetBytesCoded(LONGLONG* bytes) override {
        if (!bytes) return E_POINTER;
        *bytes = _bytes;
        return S_OK;
    }
    HRESULT GetPictureSize(LONG* width, LONG* height) override {
        if (!width || !height) return E_POINTER;
        CAutoLock lock(&m_csFilter);
        // The size belongs to the current input connection, so there is none to report before one
        // is made.
        if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_pInput->CurrentMediaType().pbFormat);
        *width = info->bmiHeader.biWidth;
        *height = std::abs(info->bmiHeader.biHeight);
        return S_OK;
    }
    HRESULT GetOutputFourCC(DWORD* code) override {
        if (!code) return E_POINTER;
        *code = kMjpg;
        return S_OK;
    }
    HRESULT SetQuality(LONG quality) override {
        if (quality < kMjpegCodecLowestQuality || quality > kMjpegCodecHighestQuality) return E_INVALIDARG;
        // The conversion to double comes before the division, so 75 becomes 0.75 instead of 0. The
        // lock is taken in put_Quality.
        return put_Quality(double(quality) / kMjpegCodecHighestQuality);
    }
};

// Enters only the encoder class among the video compressors; the codec class is offered through
// the class table alone. COM must already be initialised on the calling thread.
HRESULT RegisterServer() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    const REGFILTER2 setup{1, kCodecMerit, 0, {nullptr}};
    return mapper->RegisterFilter(CLSID_MjpegEncoder, kMjpegCodecName, nullptr, &CLSID_VideoCompressorCategory,
                                  nullptr, &setup);
}

constexpr ClassEntry kClasses[] = {{CLSID_MjpegEncoder, "PICVIDEO MJPEG Compressor", &CreateMjpegEncoder},
                                   {CLSID_MjpegCodec, "MJPEG Codec", &CreateMjpegCodec}};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)}};
const ModuleRecord kModule{"TlvnMjpeg.ax", kClasses, kEntries};

}  // namespace

HRESULT CreateMjpegEncoder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<MjpegEncoder>(outer, iid, object);
}

HRESULT CreateMjpegCodec(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<MjpegCodec>(outer, iid, object);
}

const ModuleRecord& MjpegModule() {
    return kModule;
}

}  // namespace fw::mjpeg
