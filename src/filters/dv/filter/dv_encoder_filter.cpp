/*
 * Turns uncompressed pictures into DV frames, either as a filter in a graph or one at a time
 * through Begin, Encode and End. In a graph, CheckInputType fixes the input format, standard and
 * output kind, Receive pairs up 720-line pictures, and Transform stamps the output and passes each
 * picture through PictureStep. Both uses meet in DriveLibrary, which opens the encoder, applies
 * the settings, converts RGB where needed and encodes from `_control.input` to `_control.output`.
 * Setters mostly just store a value and raise `_reconfigure`, and the next DriveLibrary call
 * applies it. Begin must come before Encode, and a filter with a connected pin refuses it.
 */
#include "filters/dv/filter/dv_encoder_filter.h"

#include <cstring>
#include <new>

#include "components/colour/colour.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/dv_encoder.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;
using dvencoder::DVC_Encode;

// Left in `_control.formatCode` when an open fails, in place of the code that was tried.
constexpr uint8_t kFailedOpen = 222;
// REFERENCE_TIME counts units of 100 ns, so this is one second.
constexpr REFERENCE_TIME kSecond = 10000000;

// Heights carry a sign for the line order, and size arithmetic needs the magnitude.
LONG Abs(LONG v) { return v < 0 ? -v : v; }

bool IsRgb(const VIDEOINFOHEADER2& v) { return v.bmiHeader.biCompression == kFourccRgb; }

bool IsPlanarFourcc(uint32_t fourcc) {
    return fourcc == kFourccP420 || fourcc == kFourccIyuv || fourcc == kFourccP411 || fourcc == kFourccP422;
}

// Field mode of an input type's interlace flags.
int FieldMode(DWORD flags, REFERENCE_TIME frame_time) {
    // Progressive pictures and samples that hold a single field have no field order to correct.
    if (!(flags & AMINTERLACE_IsInterlaced) || (flags & AMINTERLACE_1FieldPerSample))
        return kFieldsNone;
    // The limits lie midway between the 625-line frame time of 400000 and the 525-line one of
    // about 333667, because the two systems have opposite natural field orders. With Field1First
    // set, 333667 gives kFieldsNormal and 400000 gives kFieldsChanged; without the flag the
    // results swap.
    if (flags & AMINTERLACE_Field1First)
        return frame_time < 366668 ? kFieldsNormal : kFieldsChanged;
    return frame_time > 366666 ? kFieldsNormal : kFieldsChanged;
}

// Shifts an unsigned copy, so negative values and the machine's own byte order make no difference
// to the stored bytes.
void PutLe32(uint8_t* at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(uint32_t(value) >> (8 * i));
}
int32_t GetLe32(const uint8_t* at) {
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would
    // otherwise overflow a signed int.
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

}  // namespace

DvEncoderFilter::DvEncoderFilter(IUnknown* outer, HRESULT* hr)
    : DvFilterBase("Talverne DV Encoder", outer, CLSID_DvEncoderFilter), CPersistStream(outer, hr) {}

// The held sample is a counted reference that must go back before the filter does. The close is
// issued whether or not an encoder was ever opened.
DvEncoderFilter::~DvEncoderFilter() {
    ReleaseHeld();
    DVC_Encode(dv::DVC_CLOSE, 0, &_control);
}

// The casts matter: each interface is a separate base with its own vtable, so the pointer handed
// out has to be that of the base asked for. Unlisted interfaces fall through to the base class.
HRESULT DvEncoderFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDVEnc::kIid)
        return GetInterface(static_cast<IDVEnc*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == IDVRGB219::kIid)
        return GetInterface(static_cast<IDVRGB219*>(this), object);
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IDvFrameEncoder::kIid)
        return GetInterface(static_cast<IDvFrameEncoder*>(this), object);
    return DvFilterBase::NonDelegatingQueryInterface(iid, object);
}

// Drops the reference that Receive took. Clearing the pointer lets the destructor, the flush
// calls, Begin and Transform call this with or without a held sample.
void DvEncoderFilter::ReleaseHeld() {
    if (_held != nullptr) {
        _held->Release();
        _held = nullptr;
    }
}

// True when one output frame is built from two pictures. It looks at the input height, so it
// follows `_input_format` and not the negotiated output type.
bool DvEncoderFilter::Is720Line() const {
    return _output_fourcc == kFourccDvh1 && Abs(_input_format.bmiHeader.biHeight) == 720;
}

int DvEncoderFilter::ChooseFormatCode() const {
    const bool pal = IsPal();
    switch (_output_fourcc) {
        case kFourccDvsd: return pal ? dv::kPalConsumer : dv::kNtscConsumer;
        case kFourccDv25: return pal ? dv::kPal25 : dv::kNtsc25;
        case kFourccDv50: return pal ? dv::kPal50 : dv::kNtsc50;
        // The 50 Hz test comes first, so 720 lines only count at the 60 Hz standard.
        case kFourccDvh1: return pal ? dv::kHd1080At50 : Is720Line() ? dv::kHd720 : dv::kHd1080At60;
        default: return dv::kPalConsumer;
    }
}

// Bytes in one finished frame. The 625-line base is 12 sequences of 12000 bytes and the 525-line
// one is 10; kFourccDv50 doubles and kFourccDvh1 quadruples it, giving 576000 or 480000 bytes.
// CheckTransform works out the same sizes from its own units, so the two must stay in step.
size_t DvEncoderFilter::FrameBytes() const {
    const size_t base = IsPal() ? 144000 : 120000;
    switch (_output_fourcc) {
        case kFourccDv50: return 2 * base;
        case kFourccDvh1: return 4 * base;
        default: return base;
    }
}

// Index of the frame that contains `t`, rounded down. Integer division rounds towards zero, so
// negative values are shifted first: a scaled value of -1 becomes -10000000 and gives frame -1,
// not 0. The rate must have been set by Receive.
int64_t DvEncoderFilter::FrameOf(REFERENCE_TIME t) const {
    int64_t scaled = _rate_num == _rate_den ? t : t * _rate_num / _rate_den;
    if (scaled < 0)
        scaled -= kSecond - 1;
    return scaled / kSecond;
}

// Start time of a frame, truncated, so it may fall just short of the true boundary. At 2997/100,
// frame 1 starts at 333667, yet FrameOf(333667) scales to 9999999 and answers 0. That is why
// callers add 10 units before asking for the frame of a start time.
REFERENCE_TIME DvEncoderFilter::TimeOf(int64_t frame) const {
    if (_rate_num == 0 || _rate_num == _rate_den)
        return frame * kSecond;
    return frame * kSecond * _rate_den / _rate_num;
}

// Media types ---------------------------------------------------------------------------------------

HRESULT DvEncoderFilter::CheckInputType(const CMediaType* mt) {
    // Acceptance has lasting effects: it stores `_input_format` and, while the output is
    // unconnected, may change `_standard` and `_output_fourcc`. A refused type leaves those three
    // alone.
    if (_direct_mode || mt == nullptr || mt->majortype != MEDIATYPE_Video)
        return E_INVALIDARG;
    const bool rgb = mt->subtype == MEDIASUBTYPE_RGB24 || mt->subtype == MEDIASUBTYPE_RGB32;
    const uint32_t fourcc = IsFourccSubtype(mt->subtype) ? mt->subtype.Data1 : 0;
    if (rgb) {
        // The encoder is fed YUV, so RGB can be taken only when the colour library is there to
        // convert it.
        if (!BindColourLibrary())
            return E_INVALIDARG;
    } else if (fourcc == kFourccP422) {
        // Planar 4:2:2 is taken only for the 50 Mb/s output, so that compression has to be
        // selected before such an input is offered.
        if (_output_fourcc != kFourccDv50)
            return E_INVALIDARG;
    } else if (fourcc != kFourccYuy2 && fourcc != kFourccYuva && fourcc != kFourccUyvy && fourcc != kFourccP420 &&
               fourcc != kFourccIyuv && fourcc != kFourccP411) {
        return E_INVALIDARG;
    }
    VIDEOINFOHEADER2 v;
    if (NormaliseFormat(*mt, Side::kEncoder, &v) != S_OK)
        return E_INVALIDARG;
    const LONG w = v.bmiHeader.biWidth, h = v.bmiHeader.biHeight;
    if (w != 720 && w != 960 && w != 1280 && w != 1440 && w != 1920)
        return E_INVALIDARG;
    _resolution = kResolutionFull;
    const bool output_connected = m_pOutput != nullptr && m_pOutput->IsConnected();
    const uint32_t compression = v.bmiHeader.biCompression;
    bool standard_definition = false;
    bool pal = false;
    // The heights are compared with their sign. A 720-wide picture whose normalised height is
    // negative goes to the high-definition branch, which refuses that width.
    if (w == 720 && (h == 576 || h == 480)) {
        pal = h == 576;
        standard_definition = true;
        // Clearing the flag is how a mismatch gets refused, as the other branch takes no 720-wide
        // picture. 4:2:0 is accepted with 576 lines only, and 4:1:1 with 576 lines only for
        // kFourccDv25.
        if ((compression == kFourccP420 || compression == kFourccIyuv) && !pal)
            standard_definition = false;
        if (compression == kFourccP411 && _output_fourcc != kFourccDv25 && pal)
            standard_definition = false;
    }
    if (standard_definition) {
        if (output_connected) {
            // A connected output has already agreed on a standard and frame kind, so the input has
            // to match them and may not change them.
            if ((_standard == kStandardPal) != pal || _output_fourcc == kFourccDvh1)
                return E_INVALIDARG;
        } else {
            _standard = pal ? kStandardPal : kStandardNtsc;
            // A standard-definition picture cannot make a high-definition frame.
            if (_output_fourcc == kFourccDvh1)
                _output_fourcc = kFourccDvsd;
        }
    } else {
        const LONG ah = Abs(h);
        bool fifty = false;
        // Of the high-definition sizes, 1440x1080 alone means 50 Hz. 1280x1080, 960x720 and
        // 1280x720 are treated as 60 Hz.
        if (w == 1440 && ah == 1080)
            fifty = true;
        else if (!((w == 1280 && ah == 1080) || (w == 960 && ah == 720) || (w == 1280 && ah == 720)))
            return E_INVALIDARG;
        // The high-definition frame drivers read packed pictures only.
        if (IsPlanarFourcc(compression))
            return E_INVALIDARG;
        if (output_connected) {
            if (_output_fourcc != kFourccDvh1 || (_standard == kStandardPal) != fifty)
                return E_INVALIDARG;
        } else {
            _output_fourcc = kFourccDvh1;
            _standard = fifty ? kStandardPal : kStandardNtsc;
        }
    }
    // The interlace flags are read from the type's own format block, and only after its size is
    // checked. Other format types leave the flags at 0, which FieldMode treats as no field order.
    DWORD flags = 0;
    if (mt->formattype == FORMAT_VideoInfo2 && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER2))
        flags = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->dwInterlaceFlags;
    _field_order_changed = FieldMode(flags, v.AvgTimePerFrame) == kFieldsChanged;
    // Unless inverted RGB is on, the sign is dropped here, and the bottom-up setting alone decides
    // the line order.
    if (rgb && v.bmiHeader.biHeight < 0 && !_inverted_rgb)
        v.bmiHeader.biHeight = -v.bmiHeader.biHeight;
    _input_format = v;
    _reconfigure = true;
    return S_OK;
}

HRESULT DvEncoderFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (_direct_mode || in == nullptr || out == nullptr)
        return E_INVALIDARG;
    VIDEOINFOHEADER2 v;
    if (NormaliseFormat(*out, Side::kEncoder, &v) != S_OK)
        return E_INVALIDARG;
    // Bytes per frame sequence: the minimum size is 12 of these for 50 Hz and 10 for 60 Hz. For
    // example, 50 Mb/s at 576 lines needs 12 * 24000 = 288000 bytes.
    LONG unit = 0;
    switch (v.bmiHeader.biCompression) {
        case kFourccDv50: unit = 24000; break;
        case kFourccDvh1: unit = 48000; break;
        case kFourccDv25:
        case kFourccDvsd: unit = 12000; break;
        default: return E_INVALIDARG;
    }
    if (v.bmiHeader.biBitCount != 24)
        return E_INVALIDARG;
    const bool hd = v.bmiHeader.biCompression == kFourccDvh1;
    LONG minimum = 0;
    if (_standard == kStandardPal) {
        if (v.AvgTimePerFrame != kPalFrameTime || v.bmiHeader.biHeight != (hd ? 1080 : 576))
            return E_INVALIDARG;
        minimum = 12 * unit;
    } else {
        if (v.AvgTimePerFrame != kNtscFrameTime)
            return E_INVALIDARG;
        if (!hd && v.bmiHeader.biHeight != 480)
            return E_INVALIDARG;
        // High definition at 60 Hz has several picture sizes, so the output must repeat the
        // input's. At 50 Hz the height of 1080 is checked above instead.
        VIDEOINFOHEADER2 input;
        if (hd && NormaliseFormat(*in, Side::kEncoder, &input) == S_OK &&
            (v.bmiHeader.biWidth != input.bmiHeader.biWidth || v.bmiHeader.biHeight != input.bmiHeader.biHeight))
            return E_INVALIDARG;
        minimum = 10 * unit;
    }
    // The size is compared as signed, so a value too large for a LONG comes out negative and is
    // refused.
    return LONG(v.bmiHeader.biSizeImage) < minimum ? E_INVALIDARG : S_OK;
}

// Offers the same frame twice, first as VideoInfo2 and then as VideoInfo.
HRESULT DvEncoderFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 1)
        return VFW_S_NO_MORE_ITEMS;
    VIDEOINFOHEADER2 v{};
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = 24;
    v.bmiHeader.biCompression = _output_fourcc;
    v.bmiHeader.biWidth = 720;
    v.bmiHeader.biXPelsPerMeter = 720;
    const bool pal = IsPal();
    v.bmiHeader.biHeight = pal ? 576 : 480;
    v.bmiHeader.biSizeImage = pal ? 144000 : 120000;
    v.AvgTimePerFrame = pal ? kPalFrameTime : kNtscFrameTime;
    if (_output_fourcc == kFourccDv50)
        v.bmiHeader.biSizeImage *= 2;
    if (_output_fourcc == kFourccDvh1) {
        v.bmiHeader.biSizeImage *= 4;
        // High-definition frames are 16:9 only, so listing the types also changes the stored
        // ratio.
        _aspect_ratio = kAspect16x9;
        v.bmiHeader.biHeight = 1080;
        v.bmiHeader.biWidth = pal ? 1440 : 1280;
        VIDEOINFOHEADER2 input;
        // The 1280x1080 default stands until an input is connected; then its own size is used,
        // which CheckTransform insists on.
        if (!pal && m_pInput && m_pInput->IsConnected() &&
            NormaliseFormat(m_pInput->CurrentMediaType(), Side::kEncoder, &input) == S_OK) {
            v.bmiHeader.biWidth = input.bmiHeader.biWidth;
            v.bmiHeader.biHeight = Abs(input.bmiHeader.biHeight);
        }
    }
    // The ratio is packed with x in the upper 16 bits and y in the lower. With 4:3 and 576 lines,
    // the vertical figure below becomes 4 * 576 / 3 = 768.
    const DWORD x = DWORD(_aspect_ratio) >> 16, y = DWORD(_aspect_ratio) & 0xFFFF;
    v.dwPictAspectRatioX = x;
    v.dwPictAspectRatioY = y;
    v.bmiHeader.biYPelsPerMeter = y ? LONG(x * DWORD(v.bmiHeader.biHeight) / y) : 0;
    // Bytes times 8 bits times 10000000 units per second, divided by the frame time: 144000 bytes
    // every 400000 units is 28800000 bits per second. The product needs 64 bits.
    v.dwBitRate = DWORD(int64_t(v.bmiHeader.biSizeImage) * 80000000 / v.AvgTimePerFrame);
    mt->InitMediaType();
    const GUID subtype = FourccSubtype(_output_fourcc);
    mt->SetSubtype(&subtype);
    return BuildMediaType(v, position == 0 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo, kFieldsNormal, mt);
}

HRESULT DvEncoderFilter::StartStreaming() {
    // Times start again from zero, so the gap test in StampTimes must not compare against the
    // previous run.
    _last_stop = 0;
    _streaming = true;
    return S_OK;
}

HRESULT DvEncoderFilter::StopStreaming() {
    _streaming = false;
    return S_OK;
}

// Encoding ------------------------------------------------------------------------------------------

void DvEncoderFilter::SetUpConversion() {
    // Describes the picture the encoder will read in `_yuv_desc` and, for RGB, the conversion's
    // source in `_rgb_desc`. The frame size comes from `_control`, so DriveLibrary opens the
    // encoder before calling this.
    const BITMAPINFOHEADER& bi = _input_format.bmiHeader;
    const RECT& target = _input_format.rcTarget;
    // An empty target rectangle means that the whole bitmap width is used.
    const bool has_target = target.right > target.left && target.bottom > target.top;
    _rgb_desc = FrameDescriptor{};
    _rgb_desc.width = has_target ? target.right - target.left : bi.biWidth;
    // The conversion keeps the lines in memory order; the library's bottom-up setting turns them.
    _rgb_desc.height = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
    _rgb_desc.formatCode = bi.biBitCount == 32 ? kFormatRgb32 : kFormatRgb24;
    _rgb_desc.componentOrder = kOrderLumaFirst;
    _rgb_desc.interlaceCode = _field_order_changed ? kInterlaceTopFirst : kInterlaceBottomFirst;

    _yuv_desc = FrameDescriptor{};
    _yuv_desc.width = _control.width;
    _yuv_desc.height = _control.height;
    _yuv_desc.stride = _input_stride;
    _yuv_desc.interlaceCode = kInterlaceBottomFirst;
    if (IsRgb(_input_format)) {
        _yuv_desc.formatCode = kFormat422;
        _yuv_desc.componentOrder = kOrderChromaFirst;
    } else {
        int32_t code = 0, layout = 0;
        if (ColourFormatOf(bi.biCompression, bi.biBitCount, &code, &layout) != S_OK) {
            code = 0;
            layout = kOrderPlanar;
        }
        _yuv_desc.formatCode = code;
        _yuv_desc.componentOrder = layout;
    }
    // A picture wider than the frame's (1280-pixel 720-line pictures) is read with its own line length.
    if (_yuv_desc.stride == 0 && bi.biWidth > _control.width && !IsRgb(_input_format))
        _yuv_desc.stride = bi.biWidth * bi.biBitCount / 8;
    _converting = IsRgb(_input_format) && BindColourLibrary();
    if (_converting) {
        // When converting, the input stride belongs to the RGB picture, so it moves from the YUV
        // descriptor to the RGB one.
        _yuv_desc.stride = 0;
        _rgb_desc.stride = _input_stride;
        colour::CSCFrameSize(&_rgb_desc, nullptr);
        uint32_t size = 0;
        if (colour::CSCFrameSize(&_yuv_desc, &size) == S_OK) {
            _yuv_bytes = size;
            // The buffer only grows, so it is reused from picture to picture. A failed allocation
            // is caught and leaves the buffer empty, which DriveLibrary detects and reports as
            // E_FAIL.
            if (_intermediate.size() < size) {
                try {
                    _intermediate.resize(size);
                } catch (const std::bad_alloc&) {
                    _intermediate.clear();
                }
            }
        }
    }
}

// Tells the open encoder which shape to record; without an encoder it fails, and DriveLibrary
// sends the mode after opening one.
HRESULT DvEncoderFilter::SendDisplayMode() {
    if (_control.instance == nullptr)
        return E_FAIL;
    const int64_t x = DWORD(_aspect_ratio) >> 16, y = DWORD(_aspect_ratio) & 0xFFFF;
    // Ratios below 3:2 count as normal. For 4:3, 8 < 9 gives mode 0; for 14:9, 28 is not below 27,
    // so it is wide like 16:9 and gets 1, or 2 with the anamorphic setting. A zero y also gives 0.
    const int mode = (y == 0 || 2 * x < 3 * y) ? 0 : _anamorph ? 2 : 1;
    _control.value = uint16_t(mode);
    return DVC_Encode(dv::DVC_SET, dv::DVC_PARAM_DISPLAY_MODE, &_control) == 0 ? S_OK : E_FAIL;
}

// Fewest bytes the encoder needs to find in an unconverted picture, or 0 when the format is not
// one it can size. DriveLibrary refuses a picture in the second case too.
size_t DvEncoderFilter::PictureBytes() const {
    if (_converting)
        return 0;  // the conversion reads the RGB picture; its size is checked there
    const int code = _yuv_desc.formatCode;
    const bool packed = _yuv_desc.componentOrder == kOrderLumaFirst || _yuv_desc.componentOrder == kOrderChromaFirst;
    int bytes_per_pixel = 0;
    switch (code) {
        case kFormatPlanar420:
        case kFormatPlanar411: bytes_per_pixel = 1; break;
        case kFormat422: bytes_per_pixel = packed ? 2 : 1; break;
        case kFormatPacked444Alpha: bytes_per_pixel = 4; break;
        default: return 0;
    }
    size_t pitch = size_t(_control.width) * bytes_per_pixel;
    // A stride wider than the picture raises the requirement; a narrower or unset one does not
    // lower it.
    if (size_t(Abs(_input_stride)) > pitch)
        pitch = size_t(Abs(_input_stride));
    const size_t luma = pitch * _control.height;
    // The two chroma planes of 4:2:0 and 4:1:1 each have a quarter of the luma samples: 720x576
    // needs 414720 + 207360 = 622080 bytes. In planar 4:2:2 they equal the luma together.
    if (code == kFormatPlanar420 || code == kFormatPlanar411)
        return luma + luma / 2;
    if (code == kFormat422 && !packed)
        return 2 * luma;
    return luma;
}

// Encodes the picture at `_control.input`, which has `input_bytes` bytes, into `_control.output`;
// the caller sets both pointers and `secondPicture`. Gives S_OK when the encoder took it, S_FALSE
// when the picture is too small or not encoded, and a failure code otherwise.
HRESULT DvEncoderFilter::DriveLibrary(size_t input_bytes) {
    const int code = ChooseFormatCode();
    // An encoder is opened for one format code, so a changed standard, compression or line count
    // means closing it and opening another.
    if (_control.instance != nullptr && code != _control.formatCode)
        DVC_Encode(dv::DVC_CLOSE, 0, &_control);
    if (_control.instance == nullptr) {
        _control.formatCode = uint8_t(code);
        const int32_t opened = DVC_Encode(dv::DVC_OPEN, 0, &_control);
        if (opened < 0) {
            DVC_Encode(dv::DVC_CLOSE, 0, &_control);
            _control.formatCode = kFailedOpen;
            return HRESULT(opened);
        }
        // A newly opened encoder has none of the settings yet, even if they have not changed since
        // the last one.
        _reconfigure = true;
    }
    if (_reconfigure) {
        SetUpConversion();
        // Parameters travel one at a time through the 16-bit `_control.value`.
        auto set = [&](uint32_t parameter, int32_t value) {
            _control.value = uint16_t(value);
            return DVC_Encode(dv::DVC_SET, parameter, &_control);
        };
        int32_t refused = set(dv::DVC_PARAM_PIXEL_FORMAT, _yuv_desc.formatCode);
        if (refused == 0)
            refused = set(dv::DVC_PARAM_PACKING, _yuv_desc.componentOrder);
        // A positive refusal would read as success if returned as an HRESULT, so it becomes
        // E_FAIL. Returning early leaves `_reconfigure` set, and the next picture tries again.
        if (refused != 0)
            return refused < 0 ? HRESULT(refused) : E_FAIL;
        // With inverted RGB the sign of the height counts too: a positive height reverses the
        // bottom-up setting and a negative one keeps it. Setting off with height 576 gives true;
        // setting off with height -576 gives false.
        bool bottom_up = _bottom_up;
        if (_inverted_rgb && IsRgb(_input_format))
            bottom_up = _bottom_up == (_input_format.bmiHeader.biHeight < 0);
        set(dv::DVC_PARAM_BOTTOM_UP, bottom_up ? 1 : 0);
        refused = set(dv::DVC_PARAM_LINE_SHIFT, _field_order_changed ? 1 : 0);
        if (refused == 0)
            refused = set(dv::DVC_PARAM_PITCH, _yuv_desc.stride);
        if (refused == 0)
            refused = set(dv::DVC_PARAM_SCALE, 1);
        if (refused != 0)
            return refused < 0 ? HRESULT(refused) : E_FAIL;
        // The result is ignored, so a refused shape does not stop the encoding.
        SendDisplayMode();
        _reconfigure = false;
    }
    // Remembered because the conversion points `_control.input` at the intermediate buffer.
    // Callers rely on finding their own pointer there afterwards: PictureStep measures offsets
    // from it, and Transform may encode the same picture twice.
    const void* picture = _control.input;
    if (_converting) {
        if (_intermediate.empty() || _intermediate.size() < _yuv_bytes)
            return E_FAIL;
        uint32_t rgb_bytes = 0;
        // Works on copies, so the stored descriptors do not keep pointers into samples that will
        // be gone.
        FrameDescriptor rgb = _rgb_desc;
        if (colour::CSCFrameSize(&rgb, &rgb_bytes) != S_OK || input_bytes < rgb_bytes)
            return S_FALSE;
        rgb.plane0 = static_cast<uint8_t*>(const_cast<void*>(picture));
        FrameDescriptor yuv = _yuv_desc;
        yuv.plane0 = _intermediate.data();
        // The quality also scales the conversion: 1 becomes 158 and 63 becomes 9954.
        const int32_t converted = colour::Huewright(&rgb, &yuv, _quality * 158);
        if (converted < 0)
            return HRESULT(converted);
        _control.input = _intermediate.data();
    } else if (input_bytes < PictureBytes() || PictureBytes() == 0) {
        // Stops the encoder from reading beyond the end of a short picture.
        return S_FALSE;
    }
    _control.quality = uint32_t(_quality);
    const int32_t encoded = DVC_Encode(dvencoder::DVC_ENCODE, 0, &_control);
    _control.input = picture;
    // The encoder answers 1 for success. The first picture of a 720-line pair has to give 1 as
    // well, since callers go on to the second only after S_OK.
    return encoded == 1 ? S_OK : encoded == 0 ? S_FALSE : E_FAIL;
}

// Stores the ratio as well as checking it, but does not tell the encoder; the callers see to that.
// 14:9 is accepted for kFourccDvsd only, and high definition takes nothing but 16:9.
HRESULT DvEncoderFilter::CheckAspect(LONG value) {
    if (value == _aspect_ratio)
        return kTimeCalcNoRate;
    bool accepted = false;
    switch (_output_fourcc) {
        case kFourccDv50:
        case kFourccDv25: accepted = value == kAspect16x9 || value == kAspect4x3; break;
        case kFourccDvh1: accepted = value == kAspect16x9; break;
        case kFourccDvsd: accepted = value == kAspect16x9 || value == kAspect4x3 || value == kAspect14x9; break;
        default: return E_INVALIDARG;
    }
    if (!accepted)
        return E_FAIL;
    _aspect_ratio = value;
    return S_OK;
}

// Encodes one picture starting at `_control.input`, which must point into `sample`. With
// `look_at_type`, it first takes over a stride or aspect ratio from a media type attached to the
// sample, unless SetParam has fixed that value.
HRESULT DvEncoderFilter::PictureStep(IMediaSample* sample, bool second, bool look_at_type) {
    if (look_at_type && (!_stride_locked || !_aspect_forced)) {
        AM_MEDIA_TYPE* type = nullptr;
        if (sample->GetMediaType(&type) == S_OK && type) {
            VIDEOINFOHEADER2 v;
            if (NormaliseFormat(*type, Side::kEncoder, &v) == S_OK) {
                if (!_stride_locked && v.bmiHeader.biHeight != 0) {
                    // The size is made signed before dividing, because an unsigned division by a
                    // negative height would give nonsense. A packed 16-bit 720x576 picture gives
                    // 829440 / 576 = 1440 bytes per line.
                    const LONG stride = Abs(LONG(v.bmiHeader.biSizeImage) / v.bmiHeader.biHeight);
                    if (stride != _input_stride) {
                        _input_stride = stride;
                        _reconfigure = true;
                    }
                }
                // A VideoInfo block has no aspect fields, so nothing can be learned from one.
                if (!_aspect_forced && type->formattype != FORMAT_VideoInfo) {
                    const LONG aspect = LONG(v.dwPictAspectRatioX << 16 | v.dwPictAspectRatioY);
                    // A ratio the encoder took is marked pending, so that Transform announces it
                    // downstream.
                    if (aspect != _aspect_ratio && CheckAspect(aspect) == S_OK)
                        _aspect_pending = SendDisplayMode() == S_OK;
                }
                if (_inverted_rgb && IsRgb(_input_format))
                    _input_format.bmiHeader.biHeight = v.bmiHeader.biHeight;
            }
            // GetMediaType hands over an allocated copy that the caller has to free.
            DeleteMediaType(type);
        }
    }
    _control.secondPicture = second ? 1 : 0;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The second picture may start partway into the sample, so only the bytes from there on count.
    // An offset at or past the end gives 0 and does not wrap round.
    const size_t offset = size_t(static_cast<const BYTE*>(_control.input) - data);
    const long size = sample->GetActualDataLength();
    const size_t available = size > 0 && size_t(size) > offset ? size_t(size) - offset : 0;
    const HRESULT hr = DriveLibrary(available);
    _control.secondPicture = 0;
    return hr;
}

// Gives the output frame its times and flags. For a pair, the start comes from the held picture
// and the stop from the later one.
HRESULT DvEncoderFilter::StampTimes(IMediaSample* held, IMediaSample* in, IMediaSample* out) {
    REFERENCE_TIME start = -1, stop = -1, held_start = -1, held_stop = -1;
    const bool held_timed = held != nullptr && held->GetTime(&held_start, &held_stop) == S_OK;
    const HRESULT in_time = in->GetTime(&start, &stop);
    if (held_timed)
        start = held_start;
    if (in_time == S_OK) {
        // Snaps the times to the frame grid, with small margins for rounding. At 25 frames per
        // second, 400003 to 800003 gives first frame 1, last frame FrameOf(799900) = 1, and output
        // times of 400000 to 800000.
        const int64_t first = FrameOf(start + 10);
        REFERENCE_TIME first_time = TimeOf(first);
        const int64_t last = FrameOf(first_time + (stop - start) - 100);
        LONGLONG media_start = first, media_stop = last + 1;
        out->SetMediaTime(&media_start, &media_stop);
        REFERENCE_TIME end = TimeOf(last + 1);
        out->SetTime(&first_time, &end);
        stop = end;
    } else if (in_time == VFW_S_NO_STOP_TIME) {
        // With no stop time the output is left without times; the stop only serves the next gap
        // test.
        stop = start + 1;
    }
    out->SetSyncPoint(TRUE);
    // The later sample is asked only when the held one says no, so a pair counts as preroll if
    // either half does. Discontinuity below works the same way.
    IMediaSample* chooser = (held != nullptr && held->IsPreroll() != S_FALSE) ? held : in;
    const HRESULT preroll = chooser->IsPreroll();
    if (preroll != S_OK && preroll != S_FALSE)
        return E_UNEXPECTED;
    out->SetPreroll(preroll == S_OK);
    chooser = (held != nullptr && held->IsDiscontinuity() != S_FALSE) ? held : in;
    const HRESULT discontinuity = chooser->IsDiscontinuity();
    if (discontinuity == S_OK)
        out->SetDiscontinuity(TRUE);
    else if (discontinuity == S_FALSE)
        out->SetDiscontinuity(FrameOf(start + 10) > FrameOf(_last_stop - 10) + 1);
    else
        return E_UNEXPECTED;
    _last_stop = stop;
    return S_OK;
}

HRESULT DvEncoderFilter::Receive(IMediaSample* sample) {
    // The rate is refreshed for each sample, as FrameOf and TimeOf depend on it and the standard
    // may have changed between runs.
    if (IsPal()) {
        _rate_num = 25;
        _rate_den = 1;
    } else {
        _rate_num = 2997;
        _rate_den = 100;
    }
    // Only 720-line output needs pairing; other samples go straight to the base class, which leads
    // to Transform.
    if (!Is720Line())
        return DvFilterBase::Receive(sample);
    REFERENCE_TIME start = _last_stop, stop = _last_stop;
    if (FAILED(sample->GetTime(&start, &stop)))
        start = stop = _last_stop;
    const int64_t frame = FrameOf(start + 10);
    if (_held != nullptr) {
        REFERENCE_TIME held_start = 0, held_stop = 0;
        _held->GetTime(&held_start, &held_stop);
        // The held picture ends in the same frame as this one, so they are a pair. `_held` stays
        // set and Transform encodes both.
        if (FrameOf(held_stop - 10) >= frame)
            return DvFilterBase::Receive(sample);
        // Its partner never came: it makes a frame of its own.
        IMediaSample* alone = _held;
        // Cleared before the call, or Transform would pair the sample with itself. The local
        // pointer keeps the reference until the frame is done.
        _held = nullptr;
        const HRESULT hr = DvFilterBase::Receive(alone);
        alone->Release();
        if (FAILED(hr))
            return hr;
    }
    // Tests whether the middle of the next picture would fall in the same frame. With times 0 to
    // 166833 it is at 250249, still frame 0, so this picture waits for a partner. With 166833 to
    // 333667 it is at 417084, in frame 1, so the picture is not held.
    if (FrameOf((3 * stop - start) / 2) == frame) {
        _held = sample;
        // The caller may drop its reference once Receive returns, so the held sample needs one of
        // its own.
        _held->AddRef();
        return S_OK;
    }
    return DvFilterBase::Receive(sample);
}

HRESULT DvEncoderFilter::Transform(IMediaSample* in, IMediaSample* out) {
    // Stamping has to come before the encoding, which releases the held sample whose times and
    // flags are needed here.
    HRESULT hr = StampTimes(_held, in, out);
    if (FAILED(hr))
        return hr;
    BYTE* input = nullptr;
    BYTE* output = nullptr;
    if (FAILED(hr = in->GetPointer(&input)) || FAILED(hr = out->GetPointer(&output)))
        return hr;
    // The encoder writes a whole frame, so a smaller output buffer is turned down before anything
    // is written.
    if (out->GetSize() < long(FrameBytes()))
        return S_FALSE;
    _control.input = input;
    _control.output = output;
    out->SetActualDataLength(long(FrameBytes()));
    if (Is720Line()) {
        if (_held != nullptr) {
            BYTE* held = nullptr;
            _held->GetPointer(&held);
            _control.input = held;
            hr = PictureStep(_held, false, true);
            ReleaseHeld();
            _control.input = input;
            if (hr == S_OK)
                hr = PictureStep(in, true, true);
        } else {
            hr = PictureStep(in, false, true);
            // Size of one 720-line picture, worked out after the first step because that step may
            // take a new stride from the sample. 16-bit 1280x720 gives 1843200 bytes.
            const size_t e = _input_stride != 0 ? size_t(_input_stride) * 720
                                                : size_t(_input_format.bmiHeader.biBitCount) *
                                                      size_t(_input_format.bmiHeader.biWidth) / 8 * 720;
            // A sample long enough for two pictures supplies the second from its own later half.
            // Otherwise the input still points at the first picture, which then fills both halves
            // of the frame. The media type was read in the first step and is not read again.
            if (in->GetSize() >= long(2 * e) && in->GetActualDataLength() >= long(2 * e))
                _control.input = input + e;
            if (hr == S_OK)
                hr = PictureStep(in, true, false);
            _control.input = input;
        }
    } else {
        hr = PictureStep(in, false, true);
    }
    if (hr != S_OK)
        return hr;
    // Announces a new ratio once, with the first frame that encodes successfully. The format type
    // and size are checked before the block is treated as VideoInfo2.
    if (_aspect_pending && m_pOutput->CurrentMediaType().formattype == FORMAT_VideoInfo2 &&
        m_pOutput->CurrentMediaType().cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        // The connection's own type is changed in place, so later queries also see the new ratio.
        auto* current = reinterpret_cast<VIDEOINFOHEADER2*>(m_pOutput->CurrentMediaType().pbFormat);
        current->dwPictAspectRatioX = DWORD(_aspect_ratio) >> 16;
        current->dwPictAspectRatioY = DWORD(_aspect_ratio) & 0xFFFF;
        AM_MEDIA_TYPE* carried = nullptr;
        if (out->GetMediaType(&carried) == S_OK && carried) {
            // A type already on the output sample is kept and only its ratio replaced; a sample
            // without one gets the connection's type.
            CMediaType copy(*carried);
            if (copy.formattype == FORMAT_VideoInfo2 && copy.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
                auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(copy.pbFormat);
                v->dwPictAspectRatioX = current->dwPictAspectRatioX;
                v->dwPictAspectRatioY = current->dwPictAspectRatioY;
            }
            out->SetMediaType(&copy);
            DeleteMediaType(carried);
        } else {
            out->SetMediaType(&m_pOutput->CurrentMediaType());
        }
        _aspect_pending = false;
    }
    return S_OK;
}

HRESULT DvEncoderFilter::EndOfStream() {
    // A first half still waiting has no partner to come, so it is encoded alone, and this has to
    // happen before the end of stream is passed on.
    if (_held != nullptr) {
        IMediaSample* alone = _held;
        _held = nullptr;
        DvFilterBase::Receive(alone);
        alone->Release();
    }
    return DvFilterBase::EndOfStream();
}

HRESULT DvEncoderFilter::BeginFlush() {
    // A flush discards data from before a seek, and the held picture is part of it.
    ReleaseHeld();
    return DvFilterBase::BeginFlush();
}

HRESULT DvEncoderFilter::EndFlush() {
    // Released again in case a picture was held after BeginFlush.
    ReleaseHeld();
    return DvFilterBase::EndFlush();
}

// Settings ------------------------------------------------------------------------------------------

HRESULT DvEncoderFilter::get_IFormatResolution(int* video_format, int* dv_format, int* resolution, BYTE with_dvinfo,
                                               DVINFO* info) {
    // Null pointers mean that the caller does not want that value; only `info` is compulsory, and
    // only when `with_dvinfo` is set.
    if (video_format)
        *video_format = int(_standard);
    // The same number is the only `dv_format` that put_IFormatResolution accepts.
    if (dv_format)
        *dv_format = 2007;
    if (resolution)
        *resolution = int(_resolution);
    if (with_dvinfo) {
        if (info == nullptr)
            return E_POINTER;
        info->dwDVAAuxSrc = info->dwDVAAuxCtl = info->dwDVAAuxSrc1 = info->dwDVAAuxCtl1 = 0xFFFFFFFF;
        info->dwDVVAuxSrc = IsPal() ? 0xFFE0FFFF : 0xFFC0FFFF;
        info->dwDVVAuxCtl = _aspect_ratio == kAspect16x9 ? (IsPal() ? 0xFFFDCDFF : 0xFFFCC9FF) : 0xFFFCC8FF;
    }
    return S_OK;
}

HRESULT DvEncoderFilter::put_IFormatResolution(int video_format, int dv_format, int resolution, BYTE with_dvinfo,
                                               DVINFO*) {
    if (_streaming)
        return VFW_E_WRONG_STATE;
    HRESULT hr = SetParam(Cmd_VideoStandard, video_format);
    if (FAILED(hr))
        return hr;
    hr = SetParam(Cmd_Resolution, resolution);
    if (FAILED(hr))
        return hr;
    // Checked last, when the standard has already been applied, so this error does not mean that
    // nothing changed.
    return (dv_format != 2007 || with_dvinfo) ? E_INVALIDARG : S_OK;
}

HRESULT DvEncoderFilter::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_DvEncoderPage);
}

HRESULT DvEncoderFilter::SetRGB219(BOOL on) {
    _rgb219 = on != 0;
    return S_OK;
}

// Has the graph renegotiate a connected output after the frame kind changed. It does nothing while
// streaming, and the result of the reconnection is not passed on.
HRESULT DvEncoderFilter::Reformat() {
    IFilterGraph* graph = GetFilterGraph();
    if (graph != nullptr && !_streaming && m_pOutput != nullptr && m_pOutput->IsConnected())
        graph->Reconnect(m_pOutput);
    return S_OK;
}

HRESULT DvEncoderFilter::SetParam(LONG id, LONG value) {
    if (_streaming) {
        const bool paused_only = id == Cmd_RGB219 || id == Cmd_Bottomup || id == Cmd_Quality || id == Cmd_FieldOrder;
        if (!paused_only || m_State == State_Paused)
            return VFW_E_WRONG_STATE;
    }
    // The transform base class holds this lock while it processes a sample, so the settings below
    // change between pictures and not during one.
    CAutoLock lock(&m_csReceive);
    const bool input_connected = m_pInput != nullptr && m_pInput->IsConnected();
    // Changes a switch only when its value differs. `dirty` is set for the switches that
    // WriteToStream saves and left off for the others.
    auto flag = [&](bool& field, bool dirty) {
        if (field == (value != 0))
            return S_OK;
        field = value != 0;
        _reconfigure = true;
        if (dirty)
            SetDirty(TRUE);
        return S_OK;
    };
    switch (id) {
        // Accepted without effect, as encoding is always at full size.
        case Cmd_Resolution: return S_OK;
        case Cmd_RGB219: return flag(_rgb219, true);
        case Cmd_Stride:
            if (value == _input_stride && _stride_locked)
                return S_OK;
            _input_stride = value;
            // Setting a stride also locks it, even at its present value, and PictureStep then
            // ignores strides from media types.
            _stride_locked = true;
            _reconfigure = true;
            return S_OK;
        case Cmd_Bottomup: return flag(_bottom_up, true);
        case Cmd_Quality: {
            // Out-of-range values are clamped: 0 becomes 1 and 100 becomes 63.
            const LONG q = value < 1 ? 1 : value > 63 ? 63 : value;
            if (q == _quality)
                return S_OK;
            _quality = q;
            _reconfigure = true;
            SetDirty(TRUE);
            return S_OK;
        }
        case Cmd_Compression: {
            if (LONG(_output_fourcc) == value)
                return S_OK;
            // With an input connected, only 720-wide pictures may switch compression, and only
            // among the standard-definition kinds; the accepted picture size would not suit the
            // other frame.
            if (input_connected && (_input_format.bmiHeader.biWidth != 720 || value == LONG(kFourccDvh1)))
                return VFW_E_WRONG_STATE;
            if (value == LONG(kFourccDvh1)) {
                _aspect_ratio = kAspect16x9;
                // Forced so that a media type arriving with a sample is not used to change it.
                _aspect_forced = true;
            } else if (value != LONG(kFourccDv50) && value != LONG(kFourccDv25) && value != LONG(kFourccDvsd)) {
                return E_INVALIDARG;
            }
            _output_fourcc = uint32_t(value);
            _reconfigure = true;
            SetDirty(TRUE);
            return Reformat();
        }
        case Cmd_FourCC:
            // Overrides part of the stored input format until CheckInputType or Begin replaces it;
            // it is not saved.
            _input_format.bmiHeader.biCompression = DWORD(value);
            _reconfigure = true;
            return S_OK;
        case Cmd_BitCount:
            _input_format.bmiHeader.biBitCount = WORD(value);
            _reconfigure = true;
            return S_OK;
        case Cmd_ColourFormat:
        case Cmd_ColourLayout:
            if (FAILED(ChangeColourFormat(&_input_format.bmiHeader, id == Cmd_ColourLayout, value)))
                return E_INVALIDARG;
            _reconfigure = true;
            return S_OK;
        case Cmd_FieldOrder: return flag(_field_order_changed, false);
        case Cmd_AspectRatio: {
            // CheckAspect has already stored an accepted ratio. The flags below make it win over
            // ratios from media types, have the next successful frame announce it, and get it sent
            // to the encoder.
            const HRESULT check = CheckAspect(value);
            if (FAILED(check))
                return E_INVALIDARG;
            _aspect_forced = true;
            _aspect_pending = true;
            _reconfigure = true;
            return S_OK;
        }
        case Cmd_AR_UseAnamorph: return flag(_anamorph, false);
        case Cmd_InvertedRGB: return flag(_inverted_rgb, false);
        case Cmd_VideoStandard:
            if (input_connected)
                return VFW_E_WRONG_STATE;
            if (value == _standard)
                return S_OK;
            _standard = value;
            _reconfigure = true;
            return Reformat();
        default: return E_INVALIDARG;
    }
}

HRESULT DvEncoderFilter::GetParam(LONG id, LONG* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (id) {
        case Cmd_AR_UseAnamorph: *value = _anamorph; return S_OK;
        case Cmd_VideoStandard: *value = _standard; return S_OK;
        case Cmd_Width: *value = _input_format.bmiHeader.biWidth; return S_OK;
        case Cmd_Height: *value = _input_format.bmiHeader.biHeight; return S_OK;
        case Cmd_InputConnected: *value = m_pInput && m_pInput->IsConnected() ? 1 : 0; return S_OK;
        case Cmd_OutputConnected: *value = m_pOutput && m_pOutput->IsConnected() ? 1 : 0; return S_OK;
        default:
            // The remaining ids are answered by shared code. The values are matched by position,
            // so their order must follow the fields they fill.
            return GetSharedParam(
                id,
                {_resolution, _rgb219, _input_stride, _bottom_up, _quality, _output_fourcc,
                 _input_format.bmiHeader, _field_order_changed, _aspect_ratio, _inverted_rgb},
                value);
    }
}

// Ten bytes: the two switches, then the compression and the quality as little-endian 32-bit values
// at offsets 2 and 6. ReadFromStream expects exactly this layout.
HRESULT DvEncoderFilter::WriteToStream(IStream* stream) {
    uint8_t body[10];
    body[0] = _rgb219 ? 1 : 0;
    body[1] = _bottom_up ? 1 : 0;
    PutLe32(body + 2, int32_t(_output_fourcc));
    PutLe32(body + 6, _quality);
    ULONG written = 0;
    const HRESULT hr = stream->Write(body, sizeof body, &written);
    return FAILED(hr) ? hr : written == sizeof body ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT DvEncoderFilter::ReadFromStream(IStream* stream) {
    uint8_t body[10];
    ULONG read = 0;
    const HRESULT hr = stream->Read(body, sizeof body, &read);
    if (FAILED(hr))
        return hr;
    // Nothing is assigned until all ten bytes are in, so a short stream leaves the settings as
    // they were.
    if (read != sizeof body)
        return E_FAIL;
    _rgb219 = body[0] != 0;
    _bottom_up = body[1] != 0;
    const uint32_t fourcc = uint32_t(GetLe32(body + 2));
    const int32_t quality = GetLe32(body + 6);
    // A compression outside these three, high definition included, comes back as kFourccDvsd.
    // CheckInputType selects kFourccDvh1 again when a high-definition picture is offered to an
    // unconnected filter.
    _output_fourcc = fourcc == kFourccDv50 || fourcc == kFourccDv25 || fourcc == kFourccDvsd ? fourcc : kFourccDvsd;
    // Unlike SetParam, this keeps 0 and turns any value outside 0 to 63 into 63: both -5 and 200
    // become 63.
    _quality = quality >= 0 && quality <= 63 ? quality : 63;
    _reconfigure = true;
    return S_OK;
}

// Direct encoding -----------------------------------------------------------------------------------

BOOL DvEncoderFilter::Begin(const DvEncodeSettings* settings, DvDirectResult* result) {
    // Direct use and graph use exclude each other: a connected pin stops Begin, and `_direct_mode`
    // then makes the media type checks refuse connections until End.
    if ((m_pInput && m_pInput->IsConnected()) || (m_pOutput && m_pOutput->IsConnected()))
        return Report(result, 1, VFW_E_ALREADY_CONNECTED);
    if (settings == nullptr || settings->width < 90)
        return Report(result, 2, E_INVALIDARG);
    // Clears what graph use may have left behind, so the result depends on `settings` alone.
    _rgb219 = _field_order_changed = _inverted_rgb = _aspect_forced = _anamorph = false;
    _aspect_pending = true;
    _aspect_ratio = kAspect4x3;
    _quality = 63;
    ReleaseHeld();
    _last_stop = 0;
    struct Row { uint32_t fourcc; LONG width, height; bool pal; };
    // Also the row used for any standard the switch does not list.
    Row row{kFourccDv25, 720, 576, true};
    switch (settings->standard) {
        case kDvsdPal: row = {kFourccDvsd, 720, 576, true}; break;
        case kDvsdNtsc: row = {kFourccDvsd, 720, 480, false}; break;
        case kDv25Ntsc: row = {kFourccDv25, 720, 480, false}; break;
        case kDv50Pal: row = {kFourccDv50, 720, 576, true}; break;
        case kDv50Ntsc: row = {kFourccDv50, 720, 480, false}; break;
        case kDvh1080At50: row = {kFourccDvh1, 1440, 1080, true}; break;
        case kDvh1080At60: row = {kFourccDvh1, 1280, 1080, false}; break;
        case kDvh720: row = {kFourccDvh1, 960, 720, false}; break;
        default: break;
    }
    if (settings->width < row.width || settings->height < row.height)
        return Report(result, 2, E_INVALIDARG);
    // An unknown pixel format leaves this at 0. Begin still succeeds, but the picture size becomes
    // 0 and Encode then refuses each picture.
    WORD bits = 0;
    uint32_t fourcc = kFourccRgb;
    switch (settings->pixelFormat) {
        case kDirectRgb24: bits = 24; break;
        case kDirectRgb32:
        case kDirectRgb32Alt: bits = 32; break;
        case kDirectUyvy: bits = 16; fourcc = kFourccUyvy; break;
        case kDirectYuy2: bits = 16; fourcc = kFourccYuy2; break;
        case kDirectYuva: bits = 32; fourcc = kFourccYuva; break;
        default: break;
    }
    _output_fourcc = row.fourcc;
    _standard = row.pal ? kStandardPal : kStandardNtsc;
    _resolution = kResolutionFull;
    _input_stride = 0;
    _stride_locked = false;
    // Only the low byte counts, so 0x100 reads as off.
    _bottom_up = (settings->bottomUp & 0xFF) != 0;
    _direct_mode = true;
    _reconfigure = true;
    VIDEOINFOHEADER2 v{};
    v.rcSource = RECT{0, 0, row.width, row.height};
    v.rcTarget = v.rcSource;
    v.AvgTimePerFrame = row.pal ? kPalFrameTime : kNtscFrameTime;
    v.dwInterlaceFlags = 1;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = row.width;
    v.bmiHeader.biHeight = row.height;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = bits;
    v.bmiHeader.biCompression = fourcc;
    // Bytes in one picture, multiplied in 64 bits: 24 * 720 * 576 / 8 = 1244160 for RGB24. Encode
    // uses it as the least it accepts.
    v.bmiHeader.biSizeImage = DWORD(int64_t(bits) * settings->width * row.height / 8);
    _input_format = v;
    return Report(result, 0);
}

BOOL DvEncoderFilter::Encode(const uint8_t* picture, uint32_t picture_bytes, uint8_t* frame, uint32_t frame_bytes,
                             uint8_t* flag, DvDirectResult* result) {
    if (!_direct_mode)
        return Report(result, 1, VFW_E_WRONG_STATE);
    if (picture == nullptr || frame == nullptr)
        return Report(result, 2, E_POINTER);
    // A 720-line frame takes two pictures in one buffer, so twice the size is required: 16-bit
    // 960x720 needs 2 * 1382400 = 2764800 bytes.
    const bool two = Is720Line();
    const size_t picture_size = _input_format.bmiHeader.biSizeImage;
    if (frame_bytes < FrameBytes() || picture_bytes < (two ? 2 * picture_size : picture_size) || picture_size == 0)
        return Report(result, 2, E_INVALIDARG);
    _control.secondPicture = 0;
    _control.input = picture;
    _control.output = frame;
    const size_t first = two ? picture_bytes / 2 : picture_bytes;
    HRESULT hr = DriveLibrary(first);
    if (hr == S_OK && _control.formatCode == dv::kHd720) {
        // The second picture starts at half the buffer length given, not straight after the first
        // one's data, so any spare bytes must be divided equally between the halves.
        _control.input = picture + picture_bytes / 2;
        _control.secondPicture = 1;
        hr = DriveLibrary(picture_bytes - picture_bytes / 2);
        _control.secondPicture = 0;
    }
    _control.input = picture;
    // S_FALSE counts as success in an HRESULT, so it is turned into a real error for the caller.
    if (hr != S_OK)
        return Report(result, 2, hr == S_FALSE ? E_INVALIDARG : hr);
    if (flag)
        *flag = 0;
    return Report(result, 0);
}

// Only leaves direct mode. The encoder stays open until the format code changes or the filter is
// destroyed, so another Begin with the same kind of frame can reuse it.
BOOL DvEncoderFilter::End(DvDirectResult* result) {
    _direct_mode = false;
    return Report(result, 0);
}

HRESULT CreateDvEncoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DvEncoderFilter>(outer, iid, object);
}

}  // namespace fw::dvfilter
