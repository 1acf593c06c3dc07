/*
 * Turns compressed video samples into RGB or YUY2 pictures inside a filter graph. One transform
 * filter does the work, and a flavour fixed at construction decides which streams it takes and
 * which layout it offers first. StreamOf translates the input media type into a codec request,
 * both to accept a connection and to open the codec. Receive sends one sample to the codec, then
 * drains the pictures it has ready through DeliverFrame, which converts each into a downstream
 * buffer. Because the codec may hold pictures back, EndOfStream drains it and BeginFlush empties
 * it.
 */
#include <atomic>
#include <cstring>
#include <optional>
#include <span>

#include "platform/graph/buffer_request.h"
#include "platform/multimedia/avi_splitter.h"
#include "platform/multimedia/video_codec.h"
#include "platform/multimedia/video_decoders.h"

namespace fw {
namespace {

// The installed video codecs the AVI decompressor takes, by the compression code of the stream.
const char* const kInstalledFourccs[] = {"MJPG", "mjpg", "HFYU", "IV31", "IV32", "IV41", "IV50",
                                         "cvid", "DIVX", "divx", "DX50", "XVID", "xvid", "SEDG",
                                         "M4S2", "FMP4", "MP4V", "MP4S", "DIV3", "MP43", "MP42"};

// One output layout in the terms of both sides: the subtype matches media types, while the bits
// and compression fill bitmap headers and tell the codec what to convert to.
struct Output {
    GUID subtype;
    WORD bits;
    DWORD compression;
};
// The order is the order of preference, and GetMediaType relies on YUY2 being at index 2.
const Output kOutputs[] = {
    {MEDIASUBTYPE_RGB32, 32, BI_RGB},
    {MEDIASUBTYPE_RGB24, 24, BI_RGB},
    {MEDIASUBTYPE_YUY2, 16, MakeFourCC('Y', 'U', 'Y', '2')},
};

// Null means the subtype is not one this filter can produce, so callers use it as the acceptance
// test too.
const Output* OutputOf(const CMediaType& mt) {
    for (const Output& output : kOutputs)
        if (mt.subtype == output.subtype)
            return &output;
    return nullptr;
}

// The bitmap header lies at a different offset in each format: 48 bytes into VIDEOINFOHEADER, 72
// into VIDEOINFOHEADER2. The length is checked first, so a block too short gives null. The result
// points into the format block of `mt` and lasts no longer than that block.
const BITMAPINFOHEADER* HeaderOf(const CMediaType& mt) {
    if (mt.majortype != MEDIATYPE_Video)
        return nullptr;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    // The minimum stops where the sequence header begins, so a block that carries none still
    // passes.
    if (mt.formattype == FORMAT_MPEGVideo && mt.cbFormat >= offsetof(MPEG1VIDEOINFO, bSequenceHeader))
        return &reinterpret_cast<const MPEG1VIDEOINFO*>(mt.pbFormat)->hdr.bmiHeader;
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader))
        return &reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat)->hdr.bmiHeader;
    return nullptr;
}

// In units of 100 ns, so 400000 means 25 pictures a second; 0 when the block is too short to tell.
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
        // The stored length is limited to the bytes really there: a block that declares 100 but
        // holds 40 after the fixed part gives 40.
        return {mt.pbFormat + fixed, std::min<size_t>(info->cbSequenceHeader, mt.cbFormat - fixed)};
    }
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat);
        const size_t fixed = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
        return {mt.pbFormat + fixed, std::min<size_t>(info->cbSequenceHeader, mt.cbFormat - fixed)};
    }
    // A block of exactly the fixed size has nothing behind it and falls through to the empty
    // result.
    if (mt.cbFormat > sizeof(VIDEOINFOHEADER))
        return {mt.pbFormat + sizeof(VIDEOINFOHEADER), mt.cbFormat - sizeof(VIDEOINFOHEADER)};
    return {nullptr, 0};
}

// Which streams a decoder takes, and what it gives first.
enum class Flavour { kInstalled, kDivx, kMpeg4s, kMpegVideo };

// The match is exact and case-sensitive, which is why the lists name both "DIVX" and "divx". Each
// name must have at least four characters.
bool IsFourcc(DWORD code, std::span<const char* const> names) {
    for (const char* name : names)
        if (code == MakeFourCC(name[0], name[1], name[2], name[3]))
            return true;
    return false;
}
// Lets a braced list be written at the call. The span only views the list, which lives until the
// call returns.
bool IsFourcc(DWORD code, std::initializer_list<const char*> names) {
    return IsFourcc(code, std::span<const char* const>(names.begin(), names.size()));
}

// Decodes compressed video with the installed codecs into RGB or YUY2 pictures, one out for each
// picture the codec gives back, keeping the times of the samples the pictures came from.
class VideoDecompressor : public CTransformFilter, public IDivXFilterInterface2 {
public:
    VideoDecompressor(const char* name, IUnknown* outer, REFCLSID clsid, Flavour flavour)
        : CTransformFilter(name, outer, clsid), _flavour(flavour) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The class inherits the settings interface in all flavours, but only the DivX one admits
        // to it.
        if (_flavour == Flavour::kDivx && object && iid == IDivXFilterInterface2::kIid)
            return GetInterface(static_cast<IDivXFilterInterface2*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    // AlterQuality reads this, so a change counts from the next quality report.
    HRESULT put_Smooth(LONG value) override {
        _smooth = value != 0;
        return S_OK;
    }
    // Read when the codec is opened; a codec already open keeps the setting it started with.
    HRESULT put_QuickConfig(LONG value) override {
        _quick = value != 0;
        return S_OK;
    }
    // StreamOf reads this both when the input type is checked and when the codec opens, so it has
    // to be set before connecting and stay set for an XVID stream to play.
    HRESULT put_SupportMpeg4(LONG value) override {
        _support_mpeg4 = value != 0;
        return S_OK;
    }

    HRESULT AlterQuality(Quality q) override {
        // Smooth playback keeps up by leaving out the pictures nothing refers to.
        if (_flavour != Flavour::kDivx)
            return S_FALSE;
        // A positive Late means downstream is behind. With smoothing on, Late = 400000 sets the
        // flag and a later report of 0 or less clears it, after which Receive asks for all
        // pictures again.
        _late.store(_smooth && q.Late > 0);
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        const BITMAPINFOHEADER* header = HeaderOf(*mt);
        // A negative height is valid, as it only marks top-down rows; a zero height or a width
        // below 1 describes no picture.
        if (!header || header->biWidth <= 0 || header->biHeight == 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The flavour has to take the stream, and for FOURCC streams an installed codec must exist
        // as well. StreamOf may have replaced the code by then, so an XVID stream is looked up as
        // FMP4. The MPEG families are not named by FOURCC and skip the lookup.
        const auto stream = StreamOf(*mt);
        return stream && (stream->family != VideoCodec::Family::kFourcc || VideoCodec::Decodes(stream->fourcc))
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const BITMAPINFOHEADER* a = HeaderOf(*in);
        const BITMAPINFOHEADER* b = HeaderOf(*out);
        if (!a || !b || !OutputOf(*out))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The filter does not scale, so sizes must agree. Only the row order may differ: 640 x 480
        // in and 640 x -480 out is accepted.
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
        // Rotates the table without losing an entry: with first = 2, positions 0, 1 and 2 give
        // YUY2, RGB32 and RGB24; with first = 0 the table order stands.
        const Output& output = kOutputs[(first + size_t(position)) % std::size(kOutputs)];
        const BITMAPINFOHEADER* in_header = HeaderOf(m_pInput->CurrentMediaType());
        if (!in_header)
            return E_UNEXPECTED;
        // Gathers the two needed values from whichever input format is connected, so the code
        // below need not care where they were stored.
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
        // Computed after width, height and bits are set, since DIBSIZE reads them. Rows are padded
        // to 4 bytes: a width of 638 at 24 bits takes 1916 bytes a row, not 1914.
        vih->bmiHeader.biSizeImage = DIBSIZE(vih->bmiHeader);
        vih->rcSource = vih->rcTarget = RECT{0, 0, in->bmiHeader.biWidth, std::abs(in->bmiHeader.biHeight)};
        type.SetSampleSize(vih->bmiHeader.biSizeImage);
        *mt = type;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // For a type built by GetMediaType, the sample size is one whole padded picture, which is
        // what DeliverFrame writes into a buffer.
        return SetBuffersAtLeast(allocator, request, 2, LONG(m_pOutput->CurrentMediaType().GetSampleSize()));
    }

    // Opening the codec here makes a stream it cannot open fail at the start rather than at the
    // first sample.
    HRESULT StartStreaming() override { return Open() ? S_OK : E_FAIL; }
    HRESULT StopStreaming() override {
        Close();
        return S_OK;
    }

    // Replaces the base class's one-in, one-out handling, because a sample may yield no picture
    // yet or several at once.
    HRESULT Receive(IMediaSample* sample) override {
        if (!_codec.IsOpen() && !Open())
            return E_FAIL;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        REFERENCE_TIME start = 0, end = 0;
        // A sample without times is still decoded; `timed` tells the codec that the zeros are not
        // real times.
        const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
        // The stream jumped here, as after a seek: the next picture out says so.
        if (sample->IsDiscontinuity() == S_OK)
            _jumped = true;
        if (!data || length <= 0 ||
            !_codec.Send(data, size_t(length), timed, start, end - start, sample->IsSyncPoint() == S_OK, _late.load())) {
            // A damaged picture is dropped; the next one says the stream jumped.
            m_bSampleSkipped = TRUE;
            // Success is returned because an error would make the source stop sending, and one bad
            // picture would end playback.
            return S_OK;
        }
        return DeliverDecoded();
    }

    HRESULT EndOfStream() override {
        if (_codec.IsOpen()) {
            // The order matters: the held pictures must go downstream before the end-of-stream
            // notice does, and the flush comes last because it would discard them. The delivery
            // result is ignored so that the notice is passed on in any case.
            _codec.SendEnd();
            DeliverDecoded();
            _codec.Flush();
        }
        return CTransformFilter::EndOfStream();
    }

    HRESULT BeginFlush() override {
        // The base class goes first: it passes the flush downstream, which frees a Receive that is
        // blocked there while holding m_csReceive. Taking the lock before that could wait forever.
        // Once it is held, no sample is being decoded and the codec can be emptied.
        HRESULT hr = CTransformFilter::BeginFlush();
        CAutoLock lock(&m_csReceive);
        _codec.Flush();
        return hr;
    }

private:
    // The codec for a stream of this type, or none when this decoder does not take it.
    std::optional<VideoCodec::Stream> StreamOf(const CMediaType& mt) const {
        const BITMAPINFOHEADER* header = HeaderOf(mt);
        if (!header)
            return std::nullopt;
        const DWORD code = header->biCompression;
        VideoCodec::Stream stream;
        stream.fourcc = code;
        stream.width = header->biWidth;
        stream.height = header->biHeight;
        stream.bit_count = header->biBitCount;
        stream.fast = _quick;
        // `extra` views the format block of `mt` without copying it, so the returned Stream must
        // be used while that block is still in place.
        const auto [extra_data, extra] = ExtraOf(mt);
        stream.extra = {extra_data, extra};
        const bool video_info = mt.formattype == FORMAT_VideoInfo;
        // MPEG-4 part 2 of any maker: the code goes to the codec as stored.
        const auto as_mpeg4 = [&] {
            // For a stored code of XVID the request becomes fourcc = FMP4 and tag = XVID: one
            // decoder is opened for all makers, yet it still learns whose stream it is.
            stream.fourcc = MakeFourCC('F', 'M', 'P', '4');
            stream.tag = code;
            return stream;
        };
        switch (_flavour) {
            case Flavour::kInstalled:
                if (video_info && IsFourcc(code, kInstalledFourccs))
                    return stream;
                return std::nullopt;
            case Flavour::kDivx:
                if (video_info && IsFourcc(code, {"DIVX", "divx", "DX50", "DIV3", "div3"}))
                    return stream;
                if (video_info && _support_mpeg4 && IsFourcc(code, {"XVID", "xvid", "SEDG", "FMP4", "MP4V"}))
                    return as_mpeg4();
                return std::nullopt;
            case Flavour::kMpeg4s:
                if (video_info && IsFourcc(code, {"MP4S", "M4S2"}))
                    return as_mpeg4();
                return std::nullopt;
            case Flavour::kMpegVideo:
                // Either the subtype or the format type is enough to settle the family. MPEG-2 is
                // tested first, so a type that shows signs of both opens as MPEG-2.
                if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO || mt.formattype == FORMAT_MPEG2Video) {
                    stream.family = VideoCodec::Family::kMpeg2;
                    return stream;
                }
                if (mt.subtype == MEDIASUBTYPE_MPEG1Payload || mt.subtype == MEDIASUBTYPE_MPEG1Video ||
                    mt.formattype == FORMAT_MPEGVideo) {
                    stream.family = VideoCodec::Family::kMpeg1;
                    return stream;
                }
                return std::nullopt;
        }
        return std::nullopt;
    }

    bool Open() {
        // The type is read from the pin again rather than kept from CheckInputType, so the
        // settings in force now apply.
        const auto stream = StreamOf(m_pInput->CurrentMediaType());
        return stream && _codec.Open(*stream);
    }

    void Close() { _codec.Close(); }

    HRESULT DeliverDecoded() {
        while (_codec.Receive()) {
            const HRESULT hr = DeliverFrame();
            // Also stops on S_FALSE, by which downstream says it wants no more. Pictures that
            // DeliverFrame leaves out return S_OK, so the loop goes on past them.
            if (hr != S_OK)
                return hr;
        }
        return S_OK;
    }

    HRESULT DeliverFrame() {
        const CMediaType& out_type = m_pOutput->CurrentMediaType();
        const Output* output = OutputOf(out_type);
        const BITMAPINFOHEADER* header = HeaderOf(out_type);
        if (!output || !header)
            return E_UNEXPECTED;
        const VideoCodec::Picture& picture = _codec.Current();
        // A picture of another size than the one agreed on is left out, since the downstream
        // buffer and header describe the agreed size.
        if (picture.width != header->biWidth || picture.height != std::abs(header->biHeight))
            return S_OK;
        // A picture that ends before the segment starts was decoded only to reach the pictures
        // after it (the source sends from the key frame before a seek's place): it is not shown.
        const REFERENCE_TIME frame_time = reinterpret_cast<const VIDEOINFOHEADER*>(out_type.pbFormat)->AvgTimePerFrame;
        // With a duration of 400000, a picture at -800000 ends at -400000 and is left out, while
        // one at -200000 ends at 200000 and is shown. The frame time stands in when the codec gave
        // no duration.
        if (picture.timed && picture.time < 0 && picture.time + (picture.duration > 0 ? picture.duration : frame_time) <= 0)
            return S_OK;
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr,
                                                  m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0);
        if (FAILED(hr))
            return hr;
        BYTE* target = nullptr;
        out->GetPointer(&target);
        // The height keeps its sign, which tells Convert whether the bottom row comes first.
        const PictureLayout layout{header->biWidth, header->biHeight, output->bits, output->compression};
        if (!_codec.Convert(layout, target, VideoCodec::Chroma::kSmooth)) {
            out->Release();
            return E_FAIL;
        }
        out->SetActualDataLength(LONG(DIBSIZE(*header)));
        if (picture.timed) {
            REFERENCE_TIME start = picture.time;
            REFERENCE_TIME end = start + (picture.duration > 0 ? picture.duration : frame_time);
            out->SetTime(&start, &end);
        }
        // A decoded picture depends on no other, whatever kind of picture it was compressed as.
        out->SetSyncPoint(TRUE);
        if (m_bSampleSkipped || _jumped)
            out->SetDiscontinuity(TRUE);
        // The marks are cleared only once a picture has been converted, so one left out above does
        // not use them up and the next picture delivered still reports the jump.
        m_bSampleSkipped = FALSE;
        _jumped = false;
        hr = m_pOutput->Deliver(out);
        out->Release();
        return hr;
    }

    const Flavour _flavour;
    // Atomic because the settings and quality reports can arrive on other threads than the one
    // that decodes.
    std::atomic<bool> _smooth{false}, _quick{false}, _support_mpeg4{false}, _late{false};
    bool _jumped = false;  // streaming thread
    VideoCodec _codec;
};

// Binds a flavour to its name and class ID at compile time, giving CreateAggregatable a separate
// type to construct for each.
template <Flavour kFlavour>
class Decoder final : public VideoDecompressor {
public:
    // Name and Clsid are static because they are called before the base class is constructed.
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

// The module's class lookup: a listed class gets a factory, and an unknown one leaves `*object`
// null.
HRESULT DivxGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ClassEntry& entry : kDivxClasses)
        if (entry.clsid == clsid)
            return CreateClassFactory(entry, iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The entry is stored as a plain FARPROC, so a caller has to cast it back to the signature of
// DivxGetClassObject before calling it.
const NamedEntry kDivxEntries[] = {{"DllGetClassObject", reinterpret_cast<FARPROC>(&DivxGetClassObject)}};
const ModuleRecord kDivxModule{"divxdec.ax", kDivxClasses, kDivxEntries};

}  // namespace

// The installed flavour is the one that falls to the default cases in Decoder, and so carries
// CLSID_AVIDec.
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
