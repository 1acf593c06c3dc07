extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "platform/multimedia/avi_splitter.h"
#include "platform/multimedia/video_decoders.h"

namespace fw {
namespace {

struct Codec {
    DWORD fourcc;
    AVCodecID id;
};

// The installed video codecs, by the compression code of the stream.
const Codec kCodecs[] = {
    {MakeFourCC('M', 'J', 'P', 'G'), AV_CODEC_ID_MJPEG},
    {MakeFourCC('m', 'j', 'p', 'g'), AV_CODEC_ID_MJPEG},
    {MakeFourCC('H', 'F', 'Y', 'U'), AV_CODEC_ID_HUFFYUV},
    {MakeFourCC('I', 'V', '3', '1'), AV_CODEC_ID_INDEO3},
    {MakeFourCC('I', 'V', '3', '2'), AV_CODEC_ID_INDEO3},
    {MakeFourCC('I', 'V', '4', '1'), AV_CODEC_ID_INDEO4},
    {MakeFourCC('I', 'V', '5', '0'), AV_CODEC_ID_INDEO5},
    {MakeFourCC('c', 'v', 'i', 'd'), AV_CODEC_ID_CINEPAK},
    {MakeFourCC('D', 'I', 'V', 'X'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('d', 'i', 'v', 'x'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('D', 'X', '5', '0'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('X', 'V', 'I', 'D'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('x', 'v', 'i', 'd'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('S', 'E', 'D', 'G'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('M', '4', 'S', '2'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('F', 'M', 'P', '4'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('M', 'P', '4', 'V'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('M', 'P', '4', 'S'), AV_CODEC_ID_MPEG4},
    {MakeFourCC('D', 'I', 'V', '3'), AV_CODEC_ID_MSMPEG4V3},
    {MakeFourCC('M', 'P', '4', '3'), AV_CODEC_ID_MSMPEG4V3},
    {MakeFourCC('M', 'P', '4', '2'), AV_CODEC_ID_MSMPEG4V2},
};

AVCodecID CodecFor(DWORD fourcc) {
    for (const Codec& codec : kCodecs)
        if (codec.fourcc == fourcc)
            return codec.id;
    return AV_CODEC_ID_NONE;
}

struct Output {
    GUID subtype;
    AVPixelFormat format;
    WORD bits;
    DWORD compression;
};
const Output kOutputs[] = {
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, BI_RGB},
    {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, BI_RGB},
    {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, MakeFourCC('Y', 'U', 'Y', '2')},
};

const Output* OutputOf(const CMediaType& mt) {
    for (const Output& output : kOutputs)
        if (mt.subtype == output.subtype)
            return &output;
    return nullptr;
}

const BITMAPINFOHEADER* HeaderOf(const CMediaType& mt) {
    if (mt.majortype != MEDIATYPE_Video)
        return nullptr;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (mt.formattype == FORMAT_MPEGVideo && mt.cbFormat >= offsetof(MPEG1VIDEOINFO, bSequenceHeader))
        return &reinterpret_cast<const MPEG1VIDEOINFO*>(mt.pbFormat)->hdr.bmiHeader;
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader))
        return &reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat)->hdr.bmiHeader;
    return nullptr;
}

REFERENCE_TIME FrameTimeOf(const CMediaType& mt) {
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
    if (mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    return 0;
}

// The codec data that follows the format block's fixed part: a palette, extra headers or the
// MPEG sequence header.
std::pair<const BYTE*, size_t> ExtraOf(const CMediaType& mt) {
    if (mt.formattype == FORMAT_MPEGVideo && mt.cbFormat >= offsetof(MPEG1VIDEOINFO, bSequenceHeader)) {
        const auto* info = reinterpret_cast<const MPEG1VIDEOINFO*>(mt.pbFormat);
        const size_t fixed = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
        return {mt.pbFormat + fixed, std::min<size_t>(info->cbSequenceHeader, mt.cbFormat - fixed)};
    }
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat);
        const size_t fixed = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
        return {mt.pbFormat + fixed, std::min<size_t>(info->cbSequenceHeader, mt.cbFormat - fixed)};
    }
    if (mt.cbFormat > sizeof(VIDEOINFOHEADER))
        return {mt.pbFormat + sizeof(VIDEOINFOHEADER), mt.cbFormat - sizeof(VIDEOINFOHEADER)};
    return {nullptr, 0};
}

// Which streams a decoder takes, and what it gives first.
enum class Flavour { kInstalled, kDivx, kMpeg4s, kMpegVideo };

bool IsFourcc(DWORD code, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (code == MakeFourCC(name[0], name[1], name[2], name[3]))
            return true;
    return false;
}

// Decodes compressed video with the installed codecs into RGB or YUY2 pictures, one out for each
// picture the codec gives back, keeping the times of the samples the pictures came from.
class VideoDecompressor : public CTransformFilter, public IDivXFilterInterface2 {
public:
    VideoDecompressor(const char* name, IUnknown* outer, REFCLSID clsid, Flavour flavour)
        : CTransformFilter(name, outer, clsid), _flavour(flavour) {}
    ~VideoDecompressor() override { Close(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (_flavour == Flavour::kDivx && object && iid == IDivXFilterInterface2::kIid)
            return GetInterface(static_cast<IDivXFilterInterface2*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT put_Smooth(LONG value) override {
        _smooth = value != 0;
        return S_OK;
    }
    HRESULT put_QuickConfig(LONG value) override {
        _quick = value != 0;
        return S_OK;
    }
    HRESULT put_SupportMpeg4(LONG value) override {
        _support_mpeg4 = value != 0;
        return S_OK;
    }

    HRESULT AlterQuality(Quality q) override {
        // Smooth playback keeps up by leaving out the pictures nothing refers to.
        if (_flavour != Flavour::kDivx)
            return S_FALSE;
        _late.store(_smooth && q.Late > 0);
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        const BITMAPINFOHEADER* header = HeaderOf(*mt);
        if (!header || header->biWidth <= 0 || header->biHeight == 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const AVCodecID id = CodecOf(*mt);
        return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const BITMAPINFOHEADER* a = HeaderOf(*in);
        const BITMAPINFOHEADER* b = HeaderOf(*out);
        if (!a || !b || !OutputOf(*out))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return a->biWidth == b->biWidth && std::abs(a->biHeight) == std::abs(b->biHeight)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position >= int(std::size(kOutputs)))
            return VFW_S_NO_MORE_ITEMS;
        const size_t first = _flavour == Flavour::kMpegVideo ? 2 : 0;
        const Output& output = kOutputs[(first + size_t(position)) % std::size(kOutputs)];
        const BITMAPINFOHEADER* in_header = HeaderOf(m_pInput->CurrentMediaType());
        if (!in_header)
            return E_UNEXPECTED;
        struct {
            REFERENCE_TIME AvgTimePerFrame;
            BITMAPINFOHEADER bmiHeader;
        } in_store{FrameTimeOf(m_pInput->CurrentMediaType()), *in_header}, *in = &in_store;
        CMediaType type(&MEDIATYPE_Video);
        type.SetSubtype(&output.subtype);
        type.SetFormatType(&FORMAT_VideoInfo);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        vih->AvgTimePerFrame = in->AvgTimePerFrame;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = in->bmiHeader.biWidth;
        // RGB comes bottom-up, as pictures in this layout do; YUY2 top-down.
        vih->bmiHeader.biHeight = output.compression == BI_RGB ? std::abs(in->bmiHeader.biHeight)
                                                               : -std::abs(in->bmiHeader.biHeight);
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = output.bits;
        vih->bmiHeader.biCompression = output.compression;
        vih->bmiHeader.biSizeImage = DIBSIZE(vih->bmiHeader);
        vih->rcSource = vih->rcTarget = RECT{0, 0, in->bmiHeader.biWidth, std::abs(in->bmiHeader.biHeight)};
        type.SetSampleSize(vih->bmiHeader.biSizeImage);
        *mt = type;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = std::max<LONG>(2, request->cBuffers);
        request->cbBuffer =
            std::max<LONG>(request->cbBuffer, LONG(m_pOutput->CurrentMediaType().GetSampleSize()));
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = allocator->SetProperties(request, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
    }

    HRESULT StartStreaming() override { return Open() ? S_OK : E_FAIL; }
    HRESULT StopStreaming() override {
        Close();
        return S_OK;
    }

    HRESULT Receive(IMediaSample* sample) override {
        if (!_context && !Open())
            return E_FAIL;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        REFERENCE_TIME start = 0, end = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return E_OUTOFMEMORY;
        // The codec reads past the data; a padded copy keeps it inside.
        if (av_new_packet(packet, int(length)) < 0) {
            av_packet_free(&packet);
            return E_OUTOFMEMORY;
        }
        std::memcpy(packet->data, data, size_t(length));
        packet->pts = timed ? start : AV_NOPTS_VALUE;
        packet->duration = timed ? end - start : 0;
        if (sample->IsSyncPoint() == S_OK)
            packet->flags |= AV_PKT_FLAG_KEY;
        _context->skip_frame = _late.load() ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        const int sent = avcodec_send_packet(_context, packet);
        av_packet_free(&packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // A damaged picture is dropped; the next one says the stream jumped.
            m_bSampleSkipped = TRUE;
            return S_OK;
        }
        return DeliverDecoded();
    }

    HRESULT EndOfStream() override {
        if (_context) {
            avcodec_send_packet(_context, nullptr);
            DeliverDecoded();
            avcodec_flush_buffers(_context);
        }
        return CTransformFilter::EndOfStream();
    }

    HRESULT BeginFlush() override {
        HRESULT hr = CTransformFilter::BeginFlush();
        CAutoLock lock(&m_csReceive);
        if (_context)
            avcodec_flush_buffers(_context);
        return hr;
    }

private:
    // The codec for a stream of this type, or none when this decoder does not take it.
    AVCodecID CodecOf(const CMediaType& mt) const {
        const BITMAPINFOHEADER* header = HeaderOf(mt);
        if (!header)
            return AV_CODEC_ID_NONE;
        const DWORD code = header->biCompression;
        switch (_flavour) {
            case Flavour::kInstalled:
                return mt.formattype == FORMAT_VideoInfo ? CodecFor(code) : AV_CODEC_ID_NONE;
            case Flavour::kDivx:
                if (mt.formattype != FORMAT_VideoInfo)
                    return AV_CODEC_ID_NONE;
                if (IsFourcc(code, {"DIVX", "divx", "DX50", "DIV3", "div3"}))
                    return CodecFor(MediaTypeFourcc(code));
                if (_support_mpeg4 && IsFourcc(code, {"XVID", "xvid", "SEDG", "FMP4", "MP4V"}))
                    return AV_CODEC_ID_MPEG4;
                return AV_CODEC_ID_NONE;
            case Flavour::kMpeg4s:
                return mt.formattype == FORMAT_VideoInfo && IsFourcc(code, {"MP4S", "M4S2"}) ? AV_CODEC_ID_MPEG4
                                                                                          : AV_CODEC_ID_NONE;
            case Flavour::kMpegVideo:
                if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO || mt.formattype == FORMAT_MPEG2Video)
                    return AV_CODEC_ID_MPEG2VIDEO;
                if (mt.subtype == MEDIASUBTYPE_MPEG1Payload || mt.subtype == MEDIASUBTYPE_MPEG1Video ||
                    mt.formattype == FORMAT_MPEGVideo)
                    return AV_CODEC_ID_MPEG1VIDEO;
                return AV_CODEC_ID_NONE;
        }
        return AV_CODEC_ID_NONE;
    }
    // DIV3 is the MS-MPEG-4 third version; the other DivX codes are MPEG-4 part 2.
    static DWORD MediaTypeFourcc(DWORD code) {
        return IsFourcc(code, {"DIV3", "div3"}) ? MakeFourCC('D', 'I', 'V', '3') : MakeFourCC('D', 'I', 'V', 'X');
    }

    bool Open() {
        if (_context)
            return true;
        const BITMAPINFOHEADER* header = HeaderOf(m_pInput->CurrentMediaType());
        if (!header)
            return false;
        const AVCodec* codec = avcodec_find_decoder(CodecOf(m_pInput->CurrentMediaType()));
        if (!codec)
            return false;
        _context = avcodec_alloc_context3(codec);
        if (!_context)
            return false;
        _context->width = header->biWidth;
        _context->height = std::abs(header->biHeight);
        _context->codec_tag = header->biCompression;
        _context->bits_per_coded_sample = header->biBitCount;
        _context->thread_count = 1;
        if (_quick)
            _context->flags2 |= AV_CODEC_FLAG2_FAST;
        const auto [extra_data, extra] = ExtraOf(m_pInput->CurrentMediaType());
        if (extra) {
            _context->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
            if (_context->extradata) {
                std::memcpy(_context->extradata, extra_data, extra);
                _context->extradata_size = int(extra);
            }
        }
        if (avcodec_open2(_context, codec, nullptr) < 0) {
            avcodec_free_context(&_context);
            return false;
        }
        _frame = av_frame_alloc();
        return _frame != nullptr;
    }

    void Close() {
        if (_context)
            avcodec_free_context(&_context);
        if (_frame)
            av_frame_free(&_frame);
        sws_freeContext(_scaler);
        _scaler = nullptr;
    }

    HRESULT DeliverDecoded() {
        for (;;) {
            const int got = avcodec_receive_frame(_context, _frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return S_OK;
            if (got < 0)
                return S_OK;
            const HRESULT hr = DeliverFrame();
            av_frame_unref(_frame);
            if (hr != S_OK)
                return hr;
        }
    }

    HRESULT DeliverFrame() {
        const CMediaType& out_type = m_pOutput->CurrentMediaType();
        const Output* output = OutputOf(out_type);
        const BITMAPINFOHEADER* header = HeaderOf(out_type);
        if (!output || !header)
            return E_UNEXPECTED;
        const int width = header->biWidth, height = std::abs(header->biHeight);
        if (_frame->width != width || _frame->height != height)
            return S_OK;
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr,
                                                  m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0);
        if (FAILED(hr))
            return hr;
        _scaler = sws_getCachedContext(_scaler, width, height, AVPixelFormat(_frame->format), width, height,
                                       output->format, SWS_BILINEAR, nullptr, nullptr, nullptr);
        BYTE* target = nullptr;
        out->GetPointer(&target);
        const int stride = int(DIBWIDTHBYTES(*header));
        uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        if (header->biHeight > 0) {
            planes[0] = target + size_t(stride) * size_t(height - 1);
            strides[0] = -stride;
        }
        if (!_scaler) {
            out->Release();
            return E_FAIL;
        }
        sws_scale(_scaler, _frame->data, _frame->linesize, 0, height, planes, strides);
        out->SetActualDataLength(LONG(DIBSIZE(*header)));
        if (_frame->pts != AV_NOPTS_VALUE) {
            REFERENCE_TIME start = _frame->pts;
            REFERENCE_TIME end =
                start + (_frame->pkt_duration > 0
                             ? _frame->pkt_duration
                             : reinterpret_cast<const VIDEOINFOHEADER*>(out_type.pbFormat)->AvgTimePerFrame);
            out->SetTime(&start, &end);
        }
        out->SetSyncPoint(TRUE);
        if (m_bSampleSkipped)
            out->SetDiscontinuity(TRUE);
        m_bSampleSkipped = FALSE;
        hr = m_pOutput->Deliver(out);
        out->Release();
        return hr;
    }

    const Flavour _flavour;
    std::atomic<bool> _smooth{false}, _quick{false}, _support_mpeg4{false}, _late{false};
    AVCodecContext* _context = nullptr;
    AVFrame* _frame = nullptr;
    SwsContext* _scaler = nullptr;
};

template <Flavour kFlavour>
class Decoder final : public VideoDecompressor {
public:
    Decoder(IUnknown* outer, HRESULT*) : VideoDecompressor(Name(), outer, Clsid(), kFlavour) {}

private:
    static const char* Name() {
        switch (kFlavour) {
            case Flavour::kDivx: return "DivX Decoder Filter";
            case Flavour::kMpeg4s: return "MPEG-4 Video Decoder";
            case Flavour::kMpegVideo: return "TLVN MPEG Video Decoder";
            default: return "AVI Decompressor";
        }
    }
    static CLSID Clsid() {
        switch (kFlavour) {
            case Flavour::kDivx: return CLSID_DivxDecoder;
            case Flavour::kMpeg4s: return CLSID_Mpeg4VideoDecoder;
            case Flavour::kMpegVideo: return CLSID_TlvnMpegVideoDecoder;
            default: return CLSID_AVIDec;
        }
    }
};

HRESULT CreateDivxDecoder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Decoder<Flavour::kDivx>>(outer, iid, object);
}

const ClassEntry kDivxClasses[] = {{CLSID_DivxDecoder, "DivX Decoder Filter", CreateDivxDecoder}};

HRESULT DivxGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ClassEntry& entry : kDivxClasses)
        if (entry.clsid == clsid)
            return CreateClassFactory(entry, iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

const NamedEntry kDivxEntries[] = {{"DllGetClassObject", reinterpret_cast<FARPROC>(&DivxGetClassObject)}};
const ModuleRecord kDivxModule{"divxdec.ax", kDivxClasses, kDivxEntries};

}  // namespace

HRESULT CreateVideoDecompressor(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<Decoder<Flavour::kInstalled>>(outer, iid, object);
}

HRESULT CreateMpeg4VideoDecoder(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<Decoder<Flavour::kMpeg4s>>(outer, iid, object);
}

HRESULT CreateTlvnMpegVideoDecoder(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<Decoder<Flavour::kMpegVideo>>(outer, iid, object);
}

const ModuleRecord& DivxModule() {
    return kDivxModule;
}

}  // namespace fw
