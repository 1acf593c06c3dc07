/*
 * Decodes DV frames into pictures, either as a DirectShow transform filter between two pins or
 * through direct Begin, Decode and End calls. Type negotiation settles the input code and the
 * output format; Transform or Decode then points the shared control block at the buffers and calls
 * DriveLibrary, which opens the decoder, configures it and, where wanted, converts colours through
 * a second library. Setters do not touch the decoder themselves: they change fields and raise
 * `_reconfigure`, and the next frame applies the lot. A pending aspect change travels to the next
 * filter attached to an output sample. Direct mode needs unconnected pins and a successful Begin
 * first.
 */
#include "filters/dv/filter/dv_decoder_filter.h"

#include <cstring>
#include <new>

#include "components/colour/colour.h"
#include "filters/dv/dv_frame_layout.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;
using dv::DVC_Decode;

// Seven rows of kOutputs, each offered twice: at an even position as VideoInfo2, at the odd one
// after it as VideoInfo.
constexpr int kFullList = 14;
// Reduced sizes stop before the last row, so the native planar layout is offered at full size
// only.
constexpr int kReducedList = 12;
// The first position of the last row: six rows before it, two positions each.
constexpr int kNativeEntry = 12;
// Put in the control block's format code when opening fails, so that the field does not go on
// naming a format that is not open.
constexpr uint8_t kFailedOpen = 222;

// A row without a subtype gets one built from its compression code; where that is zero too, the
// code first comes from NativeFourcc.
struct OutputEntry {
    const GUID* subtype;  // null: the native planar layout of the input
    uint32_t compression;
    WORD bit_count;
    WORD planes;          // the layout code, -1 stored as 0xFFFF
};
// The order matters beyond this table: `_default_output` is a position into it, two per row, so 6
// means UYVY, and the values in SetParam and GetParam count on that. The native row has to stay
// last, as the reduced list is cut off before it.
constexpr OutputEntry kOutputs[] = {
    {&MEDIASUBTYPE_YUY2, kFourccYuy2, 16, 1},
    {&MEDIASUBTYPE_RGB32, kFourccRgb, 32, 1},
    {&MEDIASUBTYPE_RGB24, kFourccRgb, 24, 1},
    {&MEDIASUBTYPE_UYVY, kFourccUyvy, 16, 0xFFFF},
    {&MEDIASUBTYPE_ARGB32, kFourccRgb, 32, 1},
    {nullptr, kFourccYuva, 32, 1},
    {nullptr, 0, 0, 3},
};

// Heights carry the row direction in their sign, so sizes and strides are worked out from the
// magnitude.
LONG Abs(LONG v) { return v < 0 ? -v : v; }

// An unknown resolution counts as full size, so the result can be used as a divisor without a
// test.
int ScaleOf(LONG resolution) {
    switch (resolution) {
        case kResolutionHalf: return 2;
        case kResolutionQuarter: return 4;
        case kResolutionEighth: return 8;
        default: return 1;
    }
}

// A mode without a known shape leaves the present ratio alone instead of falling back to 4:3.
LONG AspectOfDisplayMode(int mode, LONG current) {
    switch (mode) {
        case 0: return kAspect4x3;
        case 1:
        case 2:
        case 3: return kAspect16x9;
        case 4:
        case 5: return kAspect14x9;
        default: return current;
    }
}

// The layout code a bitmap header carries in biPlanes (sign-extended).
int32_t LayoutOf(const BITMAPINFOHEADER& header) {
    // biPlanes is an unsigned 16-bit field: 0xFFFF must come back as -1, not as 65535.
    return int16_t(header.biPlanes);
}

bool IsVideoInfo2(const CMediaType& mt) {
    return mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER2);
}
// The pointer leads into the media type's own format block, so writing through it edits that type
// in place. Callers test the format with IsVideoInfo2, or an equal check, first.
VIDEOINFOHEADER2* Info2(const CMediaType& mt) {
    return reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
}

}  // namespace

DvDecoderFilter::DvDecoderFilter(IUnknown* outer, HRESULT* hr)
    : DvFilterBase("Talverne DV Decoder", outer, CLSID_DvDecoderFilter), CPersistStream(outer, hr) {}

DvDecoderFilter::~DvDecoderFilter() {
    // DriveLibrary keeps its instance open from frame to frame; the last one is closed here.
    DVC_Decode(dv::DVC_CLOSE, 0, &_control);
}

HRESULT DvDecoderFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // Each interface is a separate base with its own function table, so the cast has to name the
    // very one asked for. Identifiers not listed here go on to the base filter.
    if (iid == IIPDVDec::kIid)
        return GetInterface(static_cast<IIPDVDec*>(this), object);
    if (iid == IDVDecoder::kIid)
        return GetInterface(static_cast<IDVDecoder*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == IDVRGB219::kIid)
        return GetInterface(static_cast<IDVRGB219*>(this), object);
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IDvFrameDecoder::kIid)
        return GetInterface(static_cast<IDvFrameDecoder*>(this), object);
    return DvFilterBase::NonDelegatingQueryInterface(iid, object);
}

// Frame recognition ------------------------------------------------------------------------------

int DvDecoderFilter::FrameKind(const uint8_t* frame, size_t size, int* frame_bytes) {
    // The caller gets the detector's format code; the frame's size is handed out as well when a
    // place for it is given.
    const dv::DetectedFormat found = dv::DetectFormat(frame, size);
    if (frame_bytes != nullptr)
        *frame_bytes = found.frame_bytes;
    return found.code;
}

int DvDecoderFilter::DisplayCode(const uint8_t* frame, size_t size) {
    // The byte read below must exist; a shorter frame gives 0, which Receive takes as 4:3.
    if (size <= 456)
        return 0;
    // Folds the low three bits into the numbering that AspectOfDisplayMode uses too: 2 and 7
    // become 2 (16:9), 6 becomes 5 (14:9), and the values not named become 1 (16:9).
    switch (frame[455] & 7) {
        case 0: return 0;
        case 2:
        case 7: return 2;
        case 6: return 5;
        default: return 1;
    }
}

// Settings that the library reads -------------------------------------------------------------------

int DvDecoderFilter::Scale() const {
    // Divisor for both width and height, so at quarter size a 720 x 576 frame gives 180 x 144.
    return ScaleOf(_resolution);
}

bool DvDecoderFilter::FrameIsPal() const {
    // The header block's DSF bit, where a frame with one is at hand: an interleaved stream's
    // pictures may come without the frame rate that would tell.
    const auto* frame = static_cast<const uint8_t*>(_control.input);
    // The bit is trusted only when the frame starts with a header block: section bits zero in byte
    // 0 and block number zero in byte 2. Otherwise the system follows from the stored format.
    if (frame == nullptr || (frame[0] >> 5) != 0 || frame[2] != 0)
        return IsPal();
    return (frame[3] & 0x80) != 0;
}

// DriveLibrary compares the result with the code of the open instance and reopens the library when
// they differ, so the choice has to depend on the frame at hand and the settings alone.
int DvDecoderFilter::ChooseFormatCode() const {
    const bool pal = FrameIsPal();
    const bool eighth = _resolution == kResolutionEighth;
    switch (_input_fourcc) {
        case kFourccDvsd:
        case kFourccDv25:
            // A 25 Mb/s frame is of the consumer kind or of the 4:1:1 one as its own header says,
            // whatever its file calls it: the two are laid out alike but at 625 lines.
            if (eighth)
                return pal ? dv::kPalEighth : dv::kNtscEighth;
            if (Is411Frame())
                return pal ? dv::kPal25 : dv::kNtsc25;
            return pal ? dv::kPalConsumer : dv::kNtscConsumer;
        case kFourccDv50:
            return eighth ? (pal ? dv::kPalEighth : dv::kNtscEighth) : (pal ? dv::kPal50 : dv::kNtsc50);
        // These frames keep their codes at eighth size too; DriveLibrary asks for the reduction
        // through the scale parameter instead.
        case kFourccDvh1: {
            if (pal)
                return dv::kHd1080At50;
            // The output height is already reduced, so it is scaled back up before the test: 360
            // lines at half size are 720 again. Either sign may occur, as the sign only gives the
            // row direction.
            const LONG full_height = _output_format.bmiHeader.biHeight * Scale();
            return (full_height == 720 || full_height == -720) ? dv::kHd720 : dv::kHd1080At60;
        }
        default:
            return eighth ? (pal ? dv::kPalEighth : dv::kNtscEighth) : dv::kPalConsumer;
    }
}

DvVideoKind DvDecoderFilter::InputKind() const {
    const auto* frame = static_cast<const uint8_t*>(_control.input);
    // The size given is that of a 25 Mb/s frame of the system, the smallest in Decode's table; 50
    // and 100 Mb/s frames are longer.
    return frame == nullptr ? DvVideoKind::kUnknown : DvKindOfFrame(frame, FrameIsPal() ? 144000 : 120000);
}

bool DvDecoderFilter::Is411Frame() const {
    const DvVideoKind kind = InputKind();
    // The announced type decides only while the frame cannot tell, for instance before the first
    // one has arrived.
    if (kind == DvVideoKind::kUnknown)
        return _input_fourcc == kFourccDv25;
    return kind == DvVideoKind::kDvcpro25;
}

// The 25 Mb/s professional kind is 4:1:1 in both systems, while the consumer kind depends on the
// line count. Zero means that there is no native layout, and GetMediaType ends its list on it.
uint32_t DvDecoderFilter::NativeFourcc(bool pal) const {
    switch (_input_fourcc) {
        case kFourccDv50:
        case kFourccDvh1: return kFourccP422;
        case kFourccDvsd: return pal ? kFourccP420 : kFourccP411;
        case kFourccDv25: return kFourccP411;
        default: return 0;
    }
}

void DvDecoderFilter::RefreshAspectFromLibrary() {
    // Without an open instance, or when the query fails, the old ratio stands. The ratio is
    // overwritten otherwise, so callers first check that the user has not forced one.
    if (_control.instance == nullptr)
        return;
    if (DVC_Decode(dv::DVC_GET, dv::DVC_PARAM_DISPLAY_MODE, &_control) != 0)
        return;
    _aspect_ratio = AspectOfDisplayMode(int16_t(_control.value), _aspect_ratio);
}

size_t DvDecoderFilter::FrameBytesOfCode(int code) const {
    if (code == dv::kNtscEighth || code == dv::kPalEighth) {
        const size_t base = code == dv::kPalEighth ? 144000 : 120000;
        return _input_fourcc == kFourccDv50 ? 2 * base : base;
    }
    const dv::FrameFormat* format = dv::FindFrameFormat(code);
    return format ? size_t(format->frame_bytes) : 0;
}

// Conversion and library driving --------------------------------------------------------------------

void DvDecoderFilter::SetUpConversion() {
    // Above quality 44 a full-size picture is decoded in its own sampling and converted by the
    // colour library; otherwise the decoder writes the wanted layout directly. The tests further
    // down can still change this first choice.
    _converting = _quality > 44 && _resolution == kResolutionFull;
    const BITMAPINFOHEADER& bi = _output_format.bmiHeader;
    const RECT& target = _output_format.rcTarget;
    // A non-empty target rectangle gives the picture's size, since the bitmap width may be larger
    // to describe a padded buffer.
    const bool has_target = target.right > target.left && target.bottom > target.top;
    _output_desc = FrameDescriptor{};
    _output_desc.width = has_target ? target.right - target.left : bi.biWidth;
    const LONG height = has_target ? target.bottom - target.top : Abs(bi.biHeight);
    _output_desc.stride = _output_stride;
    _output_desc.componentOrder = LayoutOf(bi);
    if (bi.biCompression == kFourccRgb)
        _output_desc.formatCode = bi.biBitCount == 32 ? kFormatRgb32 : kFormatRgb24;
    else if (bi.biCompression == kFourccP420)
        _output_desc.formatCode = kFormatPlanar420;
    else if (bi.biCompression == kFourccP411)
        _output_desc.formatCode = kFormatPlanar411;
    else if (bi.biCompression == kFourccP422 || bi.biCompression == kFourccYuy2)
        _output_desc.formatCode = kFormat422;
    else if (bi.biCompression == kFourccYuva)
        _output_desc.formatCode = kFormatPacked444Alpha;
    else if (bi.biCompression == kFourccUyvy) {
        _output_desc.formatCode = kFormat422;
        // YUY2, UYVY and P422 share one format code and differ only in component order. UYVY sets
        // its order here whatever biPlanes says; the other two keep the header's.
        _output_desc.componentOrder = kOrderChromaFirst;
    }
    _output_desc.interlaceCode = _field_order_changed ? kInterlaceTopFirst : kInterlaceBottomFirst;

    _native_desc = FrameDescriptor{};
    _native_desc.width = _control.width;
    const LONG native_height = _control.height;
    switch (_input_fourcc) {
        case kFourccDv50:
        case kFourccDvh1: _native_desc.formatCode = kFormat422; break;
        default: {
            const int code = _control.instance != nullptr ? _control.formatCode : -1;
            // Consumer frames of 625 lines are 4:2:0, other 25 Mb/s ones 4:1:1. The 625-line
            // eighth-size code does not tell the two kinds apart, and without an instance there is
            // no code, so the frame's line system decides in both cases.
            const bool pal420 = code == dv::kPalConsumer || ((code == dv::kPalEighth || code < 0) && FrameIsPal());
            _native_desc.formatCode = pal420 ? kFormatPlanar420 : kFormatPlanar411;
            break;
        }
    }
    // The library writes planar pictures of the frame's own sampling only: a 4:1:1 frame wanted
    // as 4:2:0, or the other way round, goes through the colour library at any quality.
    const auto planar_kind = [](int format) { return format == kFormatPlanar420 || format == kFormatPlanar411; };
    if (planar_kind(_output_desc.formatCode) && planar_kind(_native_desc.formatCode) &&
        _resolution == kResolutionFull)
        _converting = true;
    _native_desc.componentOrder = kOrderPlanar;
    _native_desc.interlaceCode = kInterlaceBottomFirst;
    // Equal sampling needs no colour library. This also covers 50 Mb/s input wanted as YUY2: both
    // are 4:2:2, and the decoder can pack the samples itself.
    if (_output_desc.formatCode == _native_desc.formatCode)
        _converting = false;

    // Both pictures run the same way up as the library writes them.
    const bool bottom_up = _bottom_up;
    _output_desc.height = bottom_up ? -height : height;
    _native_desc.height = bottom_up ? -native_height : native_height;
    // Both sizes must be known before the conversion is relied on. If the colour library cannot be
    // bound or rejects a descriptor, control falls through to direct output below.
    if (_converting && BindColourLibrary()) {
        uint32_t size = 0;
        if (colour::CSCFrameSize(&_native_desc, &size) == S_OK &&
            colour::CSCFrameSize(&_output_desc, &_output_bytes) == S_OK) {
            _native_bytes = size;
            // The buffer only grows, so switching between formats does not allocate anew each
            // time.
            if (_intermediate.size() < size) {
                try {
                    _intermediate.resize(size);
                } catch (const std::bad_alloc&) {
                    // With no memory the buffer is left empty while the conversion stays chosen;
                    // DriveLibrary sees that and fails the frame.
                    _intermediate.clear();
                }
            }
            return;
        }
    }
    _converting = false;
    // DriveLibrary configures the decoder from the native descriptor, so copying the output's into
    // it makes the decoder write the wanted layout straight into the caller's buffer.
    _native_desc = _output_desc;
    _native_desc.height = height;
}

// Works out how many bytes the decoder is about to write. It asks the library for its settings
// instead of using the filter's fields, so a setting the library did not take over is still
// accounted for. Zero means unknown, and DriveLibrary then does not decode.
size_t DvDecoderFilter::PictureBytes() {
    auto get = [&](uint32_t parameter, int* out) {
        if (DVC_Decode(dv::DVC_GET, parameter, &_control) != 0)
            return false;
        *out = int16_t(_control.value);
        // Values are 16 bits wide and sign-extended above, so a packing stored as 0xFFFF reads as
        // -1 and is recognised as packed.
        return true;
    };
    int scale = 1, kind = 0, packing = 0, explicit_pitch = 0;
    if (!get(dv::DVC_PARAM_SCALE, &scale) || !get(dv::DVC_PARAM_PIXEL_FORMAT, &kind) ||
        !get(dv::DVC_PARAM_PACKING, &packing) || scale <= 0)
        return 0;
    // Under the eighth-size codes the width and height in the control block are used undivided.
    const bool eighth_code = _control.formatCode == dv::kNtscEighth || _control.formatCode == dv::kPalEighth;
    if (eighth_code)
        scale = 1;
    const bool packed = packing == -1 || packing == 1;
    int bytes_per_pixel = 0;
    switch (kind) {
        case 5:
        case 6: bytes_per_pixel = 1; break;
        // Bytes per pixel of the first plane. For formats 5 and 6, and for 7 when planar, the
        // chroma planes are added at the end.
        case 7: bytes_per_pixel = packed ? 2 : 1; break;
        case 8: bytes_per_pixel = 3; break;
        case 11:
        case 17: bytes_per_pixel = 4; break;
        default: return 0;
    }
    // The pitch the library uses: its own, or the explicit one when that is wider.
    size_t pitch = size_t(_control.width / scale) * bytes_per_pixel;
    // Zero or a narrow pitch has no effect. For a 720-pixel packed 4:2:2 line of 1440 bytes, a
    // pitch of 2048 raises a 576-line picture from 829440 to 1179648 bytes.
    explicit_pitch = _native_desc.stride;
    if (size_t(Abs(explicit_pitch)) > pitch)
        pitch = size_t(Abs(explicit_pitch));
    const size_t luma = pitch * (_control.height / scale);
    // Two chroma planes with a quarter of the luma samples each: 720 x 576 gives 414720 + 207360 =
    // 622080 bytes.
    if (kind == 5 || kind == 6)
        return luma + luma / 2;
    // Planar 4:2:2 has two chroma planes of half the luma size, so they add up to one more luma
    // plane.
    if (kind == 7 && !packed)
        return 2 * luma;
    return luma;
}

// Decodes the frame at `_control.input` into `_control.output`; the caller sets both, and
// `secondPicture`, beforehand. S_OK means that a picture was written. S_FALSE stands for a frame
// too short, a buffer too small or nothing decoded, and a failure code for the rest.
HRESULT DvDecoderFilter::DriveLibrary(size_t input_bytes, size_t output_bytes) {
    // A frame of 50 or 100 Mb/s where 25 Mb/s ones were announced is no picture of the kind set up
    // for: decoding its first part as one would give noise.
    if (_input_fourcc == kFourccDvsd || _input_fourcc == kFourccDv25) {
        const DvVideoKind kind = InputKind();
        if (kind == DvVideoKind::kDvcpro50 || kind == DvVideoKind::kDvcproHd)
            return E_FAIL;
    }
    const int code = ChooseFormatCode();
    // An instance is tied to its format code. A stream that turns from 625 to 525 lines therefore
    // gets a new one at the first frame of the other kind.
    if (_control.instance != nullptr && code != _control.formatCode)
        DVC_Decode(dv::DVC_CLOSE, 0, &_control);
    if (_control.instance == nullptr) {
        _control.formatCode = uint8_t(code);
        const int32_t opened = DVC_Decode(dv::DVC_OPEN, 0, &_control);
        if (opened < 0) {
            DVC_Decode(dv::DVC_CLOSE, 0, &_control);
            _control.formatCode = kFailedOpen;
            return HRESULT(opened);
        }
        // A new instance knows nothing of the filter's settings, so they must be sent again even
        // if none has changed.
        _reconfigure = true;
    }
    if (_reconfigure) {
        // This has to run first: it fills the native descriptor from which the parameters below
        // are taken.
        SetUpConversion();
        auto set = [&](uint32_t parameter, int32_t value) {
            // Negative values such as -1 travel as 16-bit patterns; PictureBytes extends the sign
            // again when reading them back.
            _control.value = uint16_t(value);
            DVC_Decode(dv::DVC_SET, parameter, &_control);
        };
        set(dv::DVC_PARAM_PIXEL_FORMAT, 7);
        set(dv::DVC_PARAM_PACKING, _native_desc.componentOrder);
        set(dv::DVC_PARAM_PIXEL_FORMAT, _native_desc.formatCode);
        // The inversion applies to RGB only. With a positive height it flips the direction, so
        // `_bottom_up` true yields false; with a negative height the comparison gives `_bottom_up`
        // back unchanged.
        bool bottom_up = _bottom_up;
        if (_inverted_rgb && _output_format.bmiHeader.biCompression == kFourccRgb)
            bottom_up = _bottom_up == (_output_format.bmiHeader.biHeight < 0);
        set(dv::DVC_PARAM_BOTTOM_UP, bottom_up ? 1 : 0);
        set(dv::DVC_PARAM_ALPHA, _alpha);
        set(dv::DVC_PARAM_LINE_SHIFT, _field_order_changed ? 1 : 0);
        set(dv::DVC_PARAM_PITCH, _native_desc.stride);
        // Eighth size goes through the scale only for DVH1. For the other inputs the format code
        // already stands for the small picture, and scaling as well would reduce it twice.
        int scale = 1;
        if (_resolution == kResolutionHalf)
            scale = 2;
        else if (_resolution == kResolutionQuarter)
            scale = 4;
        else if (_resolution == kResolutionEighth && _input_fourcc == kFourccDvh1)
            scale = 8;
        set(dv::DVC_PARAM_SCALE, scale);
        _reconfigure = false;
    }
    if (_resolution == kResolutionEighth)
        _control.value = _input_fourcc == kFourccDv50 ? 1 : 0;
    // Passed with every frame. A change of quality still raises `_reconfigure` in SetParam,
    // because crossing 44 can switch the conversion on or off.
    _control.quality = uint32_t(_quality);

    // The library reads a whole frame and writes a whole picture: both buffers must hold them.
    const size_t frame_bytes = FrameBytesOfCode(_control.formatCode);
    // A truncated frame is turned away before the library can read past its end.
    if (frame_bytes == 0 || input_bytes < frame_bytes)
        return S_FALSE;
    // While converting, the control block points at the intermediate buffer for a moment. The
    // caller's pointer is kept so that it can be put back on the ways out after that.
    uint8_t* picture = static_cast<uint8_t*>(_control.output);
    if (_converting) {
        // Catches the allocation that failed in SetUpConversion.
        if (_intermediate.size() < _native_bytes || _intermediate.empty())
            return E_FAIL;
        // The caller's buffer is checked here against the colour library's figure, because the
        // check below then measures the intermediate buffer.
        if (output_bytes < _output_bytes)
            return S_FALSE;
        _output_desc.plane0 = picture;
        _control.output = _intermediate.data();
        _native_desc.plane0 = _intermediate.data();
        // From here on the room that counts is the intermediate buffer's, so the same test serves
        // both paths.
        output_bytes = _intermediate.size();
    }
    const size_t needed = PictureBytes();
    if (needed == 0 || output_bytes < needed) {
        _control.output = picture;
        return S_FALSE;
    }
    const int32_t decoded = DVC_Decode(dv::DVC_DECODE, 0, &_control);
    _control.output = picture;
    // The library answers 1 for a picture and 0 for none; anything else is an error.
    HRESULT hr = decoded == 1 ? S_OK : decoded == 0 ? S_FALSE : E_FAIL;
    if (_converting && SUCCEEDED(hr)) {
        // The conversion works on copies, so the fill value set below does not stay behind in the
        // descriptor kept for the following frames.
        FrameDescriptor native = _native_desc;
        native.plane1 = native.plane2 = nullptr;
        FrameDescriptor output = _output_desc;
        if (output.componentOrder >= -2 && output.componentOrder <= 2)
            SetAlphaFill(&output, uint8_t(_alpha));
        // The quality is stretched to the colour library's wider range: 45 becomes 7110 and 63
        // becomes 9954.
        const int32_t converted = colour::Huewright(&native, &output, _quality * 158);
        hr = converted < 0 ? HRESULT(converted) : S_OK;
    }
    return hr;
}

// Media types ---------------------------------------------------------------------------------------

HRESULT DvDecoderFilter::CheckInputType(const CMediaType* mt) {
    // In direct mode Begin has set the input code and format, and a pin connection would overwrite
    // them.
    if (_direct_mode || mt == nullptr || mt->majortype != MEDIATYPE_Video)
        return E_INVALIDARG;
    const uint32_t fourcc = mt->subtype.Data1;
    if (!IsFourccSubtype(mt->subtype))
        return E_INVALIDARG;
    // Three spellings of consumer DV are stored as one code, so the switches elsewhere need a
    // single case for it.
    if (fourcc == kFourccDvsd || fourcc == kFourccDvsdUpper || fourcc == kFourccMdvf)
        _input_fourcc = kFourccDvsd;
    else if (fourcc == kFourccDv25 || fourcc == kFourccDv50 || fourcc == kFourccDvh1)
        _input_fourcc = fourcc;
    else
        return E_INVALIDARG;
    VIDEOINFOHEADER2 format;
    if (NormaliseFormat(*mt, Side::kDecoder, &format) != S_OK)
        return E_INVALIDARG;
    // Except for DVH1, whose widths vary, the formats accepted here are 720 pixels wide.
    if (_input_fourcc != kFourccDvh1 && format.bmiHeader.biWidth != 720)
        return E_INVALIDARG;
    // OutputRebuild reads the input type from the pin, so the new type must be stored there before
    // the call.
    m_pInput->CurrentMediaType() = *mt;
    return OutputRebuild();
}

HRESULT DvDecoderFilter::GetMediaType(int position, CMediaType* mt) {
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    // The length of the list depends on the resolution: only full size includes the native planar
    // layout.
    int count = 0;
    if (_resolution == kResolutionFull)
        count = kFullList;
    else if (_resolution >= kResolutionHalf && _resolution <= kResolutionEighth)
        count = kReducedList;
    else
        return E_UNEXPECTED;
    if (position >= count)
        return VFW_S_NO_MORE_ITEMS;
    VIDEOINFOHEADER2 v;
    if (NormaliseFormat(m_pInput->CurrentMediaType(), Side::kDecoder, &v) != S_OK)
        return E_INVALIDARG;
    // The list is rotated so that the preferred output comes first: with a default of 2, positions
    // 0 and 1 give entries 2 and 3, both RGB32. Cmd_DefaultOutput stores unlisted numbers as they
    // are, so a negative one is brought back into range: -1 with 14 entries gives 13. The sum is
    // formed in 64 bits so that it cannot overflow.
    const int k = int(((int64_t(position) + _default_output) % count + count) % count);
    const OutputEntry& entry = kOutputs[k / 2];
    // The longer frame time marks the 625-line system.
    const bool pal = v.AvgTimePerFrame > kPalThreshold;
    GUID subtype;
    uint32_t compression = entry.compression;
    WORD bit_count = entry.bit_count;
    if (k >= kNativeEntry) {
        compression = NativeFourcc(pal);
        if (compression == 0)
            return VFW_S_NO_MORE_ITEMS;
        // Planar 4:2:2 takes 16 bits a pixel on average, 4:2:0 and 4:1:1 take 12.
        bit_count = compression == kFourccP422 ? 16 : 12;
        subtype = FourccSubtype(compression);
    } else {
        subtype = entry.subtype ? *entry.subtype : FourccSubtype(compression);
    }
    const int scale = Scale();
    const LONG w = v.bmiHeader.biWidth / scale;
    const LONG h = v.bmiHeader.biHeight / scale;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = w;
    v.bmiHeader.biHeight = h;
    v.bmiHeader.biPlanes = entry.planes;
    v.bmiHeader.biBitCount = bit_count;
    v.bmiHeader.biCompression = compression;
    // Row bytes times lines: 720 x 576 at 16 bits gives 576 x 1440 = 829440.
    v.bmiHeader.biSizeImage = DWORD(Abs(h) * (bit_count * w / 8));
    v.bmiHeader.biClrUsed = 0;
    v.bmiHeader.biClrImportant = 0;
    // Bytes become bits, and the frame time counts units of 100 ns, hence 8 x 10,000,000. For
    // 829440 bytes every 400000 units this is 165,888,000 bits a second.
    v.dwBitRate = v.AvgTimePerFrame > 0 ? DWORD(int64_t(v.bmiHeader.biSizeImage) * 80000000 / v.AvgTimePerFrame) : 0;
    // A ratio forced by the user is left alone. Otherwise the library is asked, and DVH1 is 16:9
    // whatever the answer.
    if (!_aspect_forced) {
        RefreshAspectFromLibrary();
        if (_input_fourcc == kFourccDvh1)
            _aspect_ratio = kAspect16x9;
    }
    // The ratio is held in one number, with the horizontal part in the upper 16 bits and the
    // vertical part in the lower.
    const DWORD x = DWORD(_aspect_ratio) >> 16;
    const DWORD y = DWORD(_aspect_ratio) & 0xFFFF;
    v.bmiHeader.biXPelsPerMeter = w;
    // Together with the value before it this expresses the picture's shape rather than a density:
    // 720 x 576 at 16:9 gives 720 and 1024.
    v.bmiHeader.biYPelsPerMeter = y ? LONG(DWORD(Abs(h)) * x / y) : 0;
    v.dwPictAspectRatioX = x;
    v.dwPictAspectRatioY = y;
    int field_mode = 0;
    // Field flags are set at full size only; the 720-line format is progressive and has no fields
    // to order.
    if (_resolution == kResolutionFull) {
        const bool progressive = _input_fourcc == kFourccDvh1 && Abs(v.bmiHeader.biHeight) == 720;
        field_mode = progressive ? kFieldsNone : _field_order_changed ? kFieldsChanged : kFieldsNormal;
    }
    mt->InitMediaType();
    mt->SetSubtype(&subtype);
    // Even positions describe the format as VideoInfo2, odd ones as VideoInfo.
    return BuildMediaType(v, k % 2 == 0 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo, field_mode, mt);
}

// More than a check: an accepted output type becomes `_output_format`, from which the next frame
// configures the decoder. A rejected one leaves the settings as they were.
HRESULT DvDecoderFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (_direct_mode || in == nullptr || out == nullptr)
        return E_INVALIDARG;
    VIDEOINFOHEADER2 input, output;
    if (NormaliseFormat(*in, Side::kDecoder, &input) != S_OK)
        return E_INVALIDARG;
    // A zero width, height or size is taken from the format last accepted.
    {
        VIDEOINFOHEADER2 probe{};
        if (out->formattype == FORMAT_VideoInfo2 && out->pbFormat && out->cbFormat >= sizeof probe)
            std::memcpy(&probe, out->pbFormat, sizeof probe);
        else if (out->formattype == FORMAT_VideoInfo && out->pbFormat && out->cbFormat >= sizeof(VIDEOINFOHEADER))
            std::memcpy(&probe.bmiHeader, &reinterpret_cast<const VIDEOINFOHEADER*>(out->pbFormat)->bmiHeader,
                        sizeof(BITMAPINFOHEADER));
        // The caller's type is constant, and the copy owns its own format block, so the zero
        // fields can be filled in there.
        CMediaType patched(*out);
        bool changed = false;
        BITMAPINFOHEADER* header = nullptr;
        if (patched.formattype == FORMAT_VideoInfo2 && patched.pbFormat && patched.cbFormat >= sizeof(VIDEOINFOHEADER2))
            header = &Info2(patched)->bmiHeader;
        else if (patched.formattype == FORMAT_VideoInfo && patched.pbFormat &&
                 patched.cbFormat >= sizeof(VIDEOINFOHEADER))
            header = &reinterpret_cast<VIDEOINFOHEADER*>(patched.pbFormat)->bmiHeader;
        if (header != nullptr) {
            if (header->biWidth == 0) { header->biWidth = _output_format.bmiHeader.biWidth; changed = true; }
            if (header->biHeight == 0) { header->biHeight = _output_format.bmiHeader.biHeight; changed = true; }
            if (header->biSizeImage == 0) { header->biSizeImage = _output_format.bmiHeader.biSizeImage; changed = true; }
        }
        (void)changed;
        if (NormaliseFormat(patched, Side::kDecoder, &output) != S_OK)
            return E_INVALIDARG;
    }
    const int scale = ScaleOf(_resolution);
    const LONG width = input.bmiHeader.biWidth / scale;
    const LONG height = input.bmiHeader.biHeight / scale;
    // A wider output is a padded buffer and passes only where that has been allowed; a narrower
    // one never does.
    if (output.bmiHeader.biWidth != width && !(output.bmiHeader.biWidth > width && _wider_output_allowed))
        return E_UNEXPECTED;
    // Either sign is accepted, since it tells only the row direction.
    if (output.bmiHeader.biHeight != height && output.bmiHeader.biHeight != -height)
        return E_INVALIDARG;
    // A stride learnt from a sample or set by hand belonged to the earlier format. Unlocking lets
    // AdaptSample pick up a new one.
    _output_stride = 0;
    _stride_locked = false;
    _reconfigure = true;
    _output_format = output;
    return S_OK;
}

// Makes a new output type from the present input and settings and offers it downstream. Pixel
// format, subtype and format kind stay as connected; size, image bytes and field flags are worked
// out again.
HRESULT DvDecoderFilter::OutputRebuild() {
    // Nothing to renew without a connection; GetMediaType will use the current settings when one
    // is made.
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    VIDEOINFOHEADER2 input, current;
    if (NormaliseFormat(m_pInput->CurrentMediaType(), Side::kDecoder, &input) != S_OK ||
        NormaliseFormat(m_pOutput->CurrentMediaType(), Side::kDecoder, &current) != S_OK)
        return E_INVALIDARG;
    VIDEOINFOHEADER2 v = input;
    v.bmiHeader.biPlanes = current.bmiHeader.biPlanes;
    v.bmiHeader.biBitCount = current.bmiHeader.biBitCount;
    v.bmiHeader.biCompression = current.bmiHeader.biCompression;
    if (_aspect_forced) {
        v.dwPictAspectRatioX = DWORD(_aspect_ratio) >> 16;
        v.dwPictAspectRatioY = DWORD(_aspect_ratio) & 0xFFFF;
    } else {
        // Receive writes a newly seen ratio into the output pin's type before calling here, and
        // this is where it is taken up.
        v.dwPictAspectRatioX = current.dwPictAspectRatioX;
        v.dwPictAspectRatioY = current.dwPictAspectRatioY;
    }
    const int scale = Scale();
    const LONG w = input.bmiHeader.biWidth / scale;
    const LONG h = input.bmiHeader.biHeight / scale;
    v.bmiHeader.biWidth = w;
    v.bmiHeader.biHeight = h;
    v.bmiHeader.biSizeImage = DWORD(Abs(h) * (v.bmiHeader.biBitCount * w / 8));
    v.bmiHeader.biXPelsPerMeter = w;
    v.bmiHeader.biYPelsPerMeter =
        v.dwPictAspectRatioY ? LONG(DWORD(Abs(h)) * v.dwPictAspectRatioX / v.dwPictAspectRatioY) : 0;
    int field_mode = 0;
    if (_resolution == kResolutionFull) {
        const bool progressive = _input_fourcc == kFourccDvh1 && Abs(input.bmiHeader.biHeight) == 720;
        field_mode = progressive ? kFieldsNone : _field_order_changed ? kFieldsChanged : kFieldsNormal;
    }
    CMediaType mt;
    mt.SetSubtype(m_pOutput->CurrentMediaType().Subtype());
    const HRESULT hr = BuildMediaType(v, *m_pOutput->CurrentMediaType().FormatType(), field_mode, &mt);
    if (FAILED(hr))
        return hr;
    return ChangeOutputOnTheFly(mt);
}

HRESULT DvDecoderFilter::StartStreaming() {
    // Rebuild looks at this flag: the output may be reconnected only while no stream is running.
    _streaming = true;
    return S_OK;
}

HRESULT DvDecoderFilter::StopStreaming() {
    _streaming = false;
    return S_OK;
}

// Samples -------------------------------------------------------------------------------------------

HRESULT DvDecoderFilter::Receive(IMediaSample* sample) {
    // Only VideoInfo2 has room for an aspect ratio. Samples of 50000 bytes or fewer are not
    // examined, and a forced ratio is not replaced.
    if (!_aspect_forced && m_pOutput->IsConnected() && IsVideoInfo2(m_pOutput->CurrentMediaType()) &&
        sample->GetActualDataLength() > 50000) {
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data)) && data) {
            // The ratio is read before decoding, so the new type can be offered downstream ahead
            // of the picture it belongs to.
            const int code = DisplayCode(data, size_t(sample->GetActualDataLength()));
            const LONG aspect = code == 0 ? kAspect4x3 : code == 5 ? kAspect14x9 : kAspect16x9;
            VIDEOINFOHEADER2* current = Info2(m_pOutput->CurrentMediaType());
            if (current->dwPictAspectRatioX != (DWORD(aspect) >> 16) ||
                current->dwPictAspectRatioY != (DWORD(aspect) & 0xFFFF)) {
                // This must precede the rebuild, which copies the ratio from this very type.
                current->dwPictAspectRatioX = DWORD(aspect) >> 16;
                current->dwPictAspectRatioY = DWORD(aspect) & 0xFFFF;
                OutputRebuild();
            }
        }
    }
    return DvFilterBase::Receive(sample);
}

void DvDecoderFilter::AdaptSample(IMediaSample* sample) {
    AM_MEDIA_TYPE* type = nullptr;
    // S_OK here means that a type is attached to the sample, which is how the next filter
    // announces a changed buffer. Without one the sample follows the agreed type.
    if (sample->GetMediaType(&type) != S_OK || type == nullptr)
        return;
    VIDEOINFOHEADER2 v;
    if (NormaliseFormat(*type, Side::kDecoder, &v) == S_OK) {
        if (!_stride_locked && v.bmiHeader.biHeight != 0) {
            // The row length follows from the image size: 884736 bytes over 576 lines make 1536
            // bytes a row, where 720 YUY2 pixels need only 1440. A stride set by hand is kept.
            const LONG stride = Abs(LONG(v.bmiHeader.biSizeImage) / v.bmiHeader.biHeight);
            if (stride != _output_stride) {
                _output_stride = stride;
                _reconfigure = true;
            }
        }
        CMediaType& current = m_pOutput->CurrentMediaType();
        BITMAPINFOHEADER* header = nullptr;
        if (IsVideoInfo2(current))
            header = &Info2(current)->bmiHeader;
        else if (current.formattype == FORMAT_VideoInfo && current.pbFormat && current.cbFormat >= sizeof(VIDEOINFOHEADER))
            header = &reinterpret_cast<VIDEOINFOHEADER*>(current.pbFormat)->bmiHeader;
        // The next filter may have turned the picture over by changing the height's sign. The
        // pin's type follows only while it still agrees with the format last accepted.
        if (header && header->biHeight == _output_format.bmiHeader.biHeight && header->biHeight != v.bmiHeader.biHeight)
            header->biHeight = v.bmiHeader.biHeight;
    }
    // The type was allocated for this call and has to be freed here.
    DeleteMediaType(type);
}

HRESULT DvDecoderFilter::StampTimes(IMediaSample* in, IMediaSample* out, int part, int parts) {
    REFERENCE_TIME start = 0, stop = 0;
    if (in->GetTime(&start, &stop) == S_OK) {
        // The input's time is divided evenly: 0-400000 in two parts gives 0-200000 and
        // 200000-400000. `parts` must not be zero. An input without times leaves the output's
        // times untouched.
        const REFERENCE_TIME d = (stop - start) / parts;
        REFERENCE_TIME a = start + part * d, b = start + (part + 1) * d;
        out->SetTime(&a, &b);
    }
    LONGLONG media_start = 0, media_stop = 0;
    if (in->GetMediaTime(&media_start, &media_stop) == S_OK) {
        // When a frame yields two pictures the numbering doubles to stay unbroken: frame 7 becomes
        // 14 and 15. Otherwise the number is kept.
        LONGLONG m = parts == 1 ? media_start : 2 * media_start + part;
        LONGLONG n = m + 1;
        out->SetMediaTime(&m, &n);
    }
    // DV frames are coded without reference to one another, so any of them can start playback.
    out->SetSyncPoint(TRUE);
    const HRESULT preroll = in->IsPreroll();
    // S_FALSE is a plain no, so testing for success alone would not do; anything besides yes and
    // no is an error.
    if (preroll != S_OK && preroll != S_FALSE)
        return E_UNEXPECTED;
    out->SetPreroll(preroll == S_OK);
    const HRESULT discontinuity = in->IsDiscontinuity();
    if (discontinuity != S_OK && discontinuity != S_FALSE)
        return E_UNEXPECTED;
    out->SetDiscontinuity(discontinuity == S_OK);
    return S_OK;
}

HRESULT DvDecoderFilter::Transform(IMediaSample* in, IMediaSample* out) {
    BYTE* input = nullptr;
    HRESULT hr = in->GetPointer(&input);
    if (FAILED(hr))
        return hr;
    // DriveLibrary looks into the frame through this pointer to choose its format code, so it must
    // be set first.
    _control.input = input;
    const size_t n = size_t(in->GetActualDataLength() < 0 ? 0 : in->GetActualDataLength());
    // The open instance's code normally names the frame's kind. With a change pending it may be
    // out of date, so the frame itself is examined.
    int kind = _control.formatCode;
    if (_reconfigure)
        kind = FrameKind(input, n);
    const long sample_size = OutputSampleSize();
    auto output_room = [&](IMediaSample* sample) {
        const long size = sample->GetSize();
        // The smaller of the buffer's real size and the agreed picture size; a negative size
        // counts as no room.
        return size_t(size < sample_size ? (size < 0 ? 0 : size) : sample_size);
    };

    int part = 0, parts = 1;
    // A 720-line DVH1 frame holds two pictures. Above quality 44 both are delivered: the first in
    // an extra sample sent from here, the second in `out`. At lower quality only the first is
    // decoded, and it covers the frame's whole time.
    if (_quality > 44 && kind == dv::kHd720) {
        IMediaSample* extra = nullptr;
        if (SUCCEEDED(InitializeOutputSample(in, &extra)) && extra) {
            // A stride that comes with this buffer must be known before DriveLibrary configures
            // the decoder.
            AdaptSample(extra);
            extra->SetActualDataLength(sample_size);
            BYTE* buffer = nullptr;
            hr = extra->GetPointer(&buffer);
            if (SUCCEEDED(hr)) {
                _control.output = buffer;
                _control.secondPicture = 0;
                hr = StampTimes(in, extra, 0, 2);
                if (SUCCEEDED(hr))
                    hr = DriveLibrary(n, output_room(extra));
                if (hr == S_OK) {
                    hr = m_pOutput->InputPin()->Receive(extra);
                    m_bSampleSkipped = FALSE;
                }
            }
            // The reference is given back whether or not the picture was delivered; only then is a
            // failure returned.
            extra->Release();
            if (FAILED(hr))
                return hr;
        }
        // `out` now carries the second half of the frame's time.
        part = 1;
        parts = 2;
        _control.secondPicture = 1;
    } else {
        _control.secondPicture = 0;
    }
    BYTE* buffer = nullptr;
    hr = out->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    _control.output = buffer;
    hr = StampTimes(in, out, part, parts);
    if (FAILED(hr))
        return hr;
    AdaptSample(out);
    out->SetActualDataLength(sample_size);
    hr = DriveLibrary(n, output_room(out));
    // Cleared before the result is looked at, so that a failed frame does not leave the next one
    // on its second picture.
    _control.secondPicture = 0;
    if (hr != S_OK)
        return hr;

    // Decoding has just shown the library this frame's display mode, so a change of shape is
    // noticed here and sent with the same sample.
    if (!_aspect_forced && IsVideoInfo2(m_pOutput->CurrentMediaType())) {
        const LONG before = _aspect_ratio;
        RefreshAspectFromLibrary();
        if (_aspect_ratio != before)
            _aspect_changed = true;
    }
    const LONG x = LONG(DWORD(_aspect_ratio) >> 16), y = LONG(_aspect_ratio & 0xFFFF);
    AM_MEDIA_TYPE* carried = nullptr;
    out->GetMediaType(&carried);
    // With nothing pending, a type is attached only where the sample already carries one whose
    // ratio disagrees with the current ratio.
    if (!_type_change_pending && !_aspect_changed) {
        if (carried && carried->formattype == FORMAT_VideoInfo2 && carried->pbFormat &&
            carried->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
            const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(carried->pbFormat);
            // Packed the same way as `_aspect_ratio`, so 16:9 compares as 0x100009.
            if (LONG(v->dwPictAspectRatioX << 16 | v->dwPictAspectRatioY) != _aspect_ratio)
                out->SetMediaType(&m_pOutput->CurrentMediaType());
        }
    } else {
        CMediaType& current = m_pOutput->CurrentMediaType();
        // The pin's own type is updated first, so that later comparisons and rebuilds start from
        // the new ratio.
        if (_aspect_changed && IsVideoInfo2(current)) {
            Info2(current)->dwPictAspectRatioX = DWORD(x);
            Info2(current)->dwPictAspectRatioY = DWORD(y);
            _aspect_changed = false;
        }
        if (carried) {
            // The type on the sample may describe a buffer of another stride. It is therefore
            // kept, and only its ratio is replaced before it is attached again.
            CMediaType copy(*carried);
            if (IsVideoInfo2(copy)) {
                Info2(copy)->dwPictAspectRatioX = DWORD(x);
                Info2(copy)->dwPictAspectRatioY = DWORD(y);
            }
            out->SetMediaType(&copy);
        } else {
            out->SetMediaType(&current);
        }
        _type_change_pending = false;
    }
    // GetMediaType handed over its own copy, which must be freed on both paths.
    if (carried)
        DeleteMediaType(carried);
    return S_OK;
}

// Settings ------------------------------------------------------------------------------------------

HRESULT DvDecoderFilter::get_IPDisplay(int* display) {
    if (display == nullptr)
        return E_POINTER;
    *display = int(_resolution);
    return S_OK;
}

HRESULT DvDecoderFilter::put_IPDisplay(int display) {
    // An unchanged value succeeds even when a change would be refused.
    if (display == _resolution)
        return S_OK;
    if (IsStreamingAndPaused())
        return VFW_E_WRONG_STATE;
    // Samples are processed under this lock, so the settings cannot change in the middle of a
    // frame.
    CAutoLock lock(&m_csReceive);
    _resolution = display;
    _reconfigure = true;
    return OutputRebuild();
}

HRESULT DvDecoderFilter::SetOption(LONG option, LONG value) {
    // Option 1, the picture size, is the only one; its values 0 to 2 count up from full size.
    if (option != 1 || value < 0 || value > 2)
        return E_INVALIDARG;
    return put_IPDisplay(static_cast<int>(dvparam::kResolutionFull + value));
}

HRESULT DvDecoderFilter::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_DvDecoderPage);
}

HRESULT DvDecoderFilter::SetRGB219(BOOL on) {
    _rgb219 = on != 0;
    return S_OK;
}

HRESULT DvDecoderFilter::Rebuild() {
    IFilterGraph* graph = GetFilterGraph();
    // With no stream running, the output is connected anew so that the whole list of types is
    // negotiated again. Otherwise the change is offered on the existing connection.
    if (graph != nullptr && !_streaming) {
        if (m_pOutput == nullptr || !m_pOutput->IsConnected())
            return S_OK;
        return graph->Reconnect(m_pOutput);
    }
    return OutputRebuild();
}

HRESULT DvDecoderFilter::SetParam(LONG id, LONG value) {
    if (IsStreamingAndPaused())
        return VFW_E_WRONG_STATE;
    CAutoLock lock(&m_csReceive);
    // Shared by the on/off settings: an unchanged value does nothing, a new one waits for the next
    // frame. `dirty` is passed as true for the settings that WriteToStream saves, so inverted RGB,
    // which is not saved, passes false.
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
        case Cmd_Resolution: {
            // Anything outside the reduced sizes is stored as full size rather than refused.
            const LONG stored = value >= kResolutionHalf && value <= kResolutionEighth ? value : kResolutionFull;
            if (stored == _resolution)
                return S_OK;
            _resolution = stored;
            _reconfigure = true;
            SetDirty(TRUE);
            return Rebuild();
        }
        case Cmd_RGB219: return flag(_rgb219, true);
        case Cmd_Stride:
            // The same number still has to go through once when the stride is not locked yet,
            // because locking it is part of the request.
            if (value == _output_stride && _stride_locked)
                return S_OK;
            _output_stride = value;
            // From now on AdaptSample leaves the stride alone, until CheckTransform accepts a new
            // output type.
            _stride_locked = true;
            _reconfigure = true;
            return S_OK;
        case Cmd_Bottomup: return flag(_bottom_up, true);
        case Cmd_Quality: {
            // Held to 1-63 rather than refused: 0 becomes 1 and 100 becomes 63.
            const LONG q = value < 1 ? 1 : value > 63 ? 63 : value;
            if (q == _quality)
                return S_OK;
            _quality = q;
            _reconfigure = true;
            SetDirty(TRUE);
            return S_OK;
        }
        case Cmd_Compression:
            if (value != LONG(kFourccDv50) && value != LONG(kFourccDv25) && value != LONG(kFourccDvsd))
                return E_INVALIDARG;
            _input_fourcc = uint32_t(value);
            _reconfigure = true;
            return S_OK;
        case Cmd_FourCC:
            if (_output_format.bmiHeader.biCompression == DWORD(value))
                return S_OK;
            _output_format.bmiHeader.biCompression = DWORD(value);
            _reconfigure = true;
            return S_OK;
        case Cmd_BitCount:
            if (_output_format.bmiHeader.biBitCount == WORD(value))
                return S_OK;
            _output_format.bmiHeader.biBitCount = WORD(value);
            _reconfigure = true;
            return S_OK;
        case Cmd_ColourFormat:
        case Cmd_ColourLayout:
            // Edits the stored output header in place; the connection is not renegotiated here.
            if (FAILED(ChangeColourFormat(&_output_format.bmiHeader, id == Cmd_ColourLayout, value)))
                return E_INVALIDARG;
            _reconfigure = true;
            return S_OK;
        case Cmd_FieldOrder:
            if (_field_order_changed == (value != 0))
                return S_OK;
            _field_order_changed = value != 0;
            _reconfigure = true;
            // The field order is also part of the media type's flags, so the connection has to
            // learn of it.
            return Rebuild();
        case Cmd_AspectRatio: {
            if (value == _aspect_ratio && _aspect_forced)
                return S_OK;
            // The present ratio is accepted for any input: asking for it turns a detected ratio
            // into a forced one. Other values must suit the input, so DVH1 takes 16:9 only.
            bool accepted = value == _aspect_ratio;
            if (!accepted) {
                switch (_input_fourcc) {
                    case kFourccDv50:
                    case kFourccDv25: accepted = value == kAspect16x9 || value == kAspect4x3; break;
                    case kFourccDvh1: accepted = value == kAspect16x9; break;
                    case kFourccDvsd: accepted = value == kAspect16x9 || value == kAspect4x3 || value == kAspect14x9; break;
                    default: return E_INVALIDARG;
                }
            }
            if (!accepted)
                return E_INVALIDARG;
            _aspect_ratio = value;
            _aspect_forced = true;
            // Makes Transform attach the new ratio to the next picture, even if the rebuild did
            // not carry it across.
            _aspect_changed = true;
            _reconfigure = true;
            return Rebuild();
        }
        case Cmd_InvertedRGB: return flag(_inverted_rgb, false);
        case Cmd_Alpha:
            if (value == _alpha)
                return S_OK;
            _alpha = value;
            _reconfigure = true;
            SetDirty(TRUE);
            return S_OK;
        case Cmd_DefaultOutput: {
            // Accepts bit depths and four-character codes as well as plain positions. Each becomes
            // the even position of its row in kOutputs, so 24 turns into 4, the RGB24 row, and 25
            // into 8, the ARGB32 one. Other numbers are stored unchanged, and GetMediaType wraps
            // them into range.
            LONG index = value;
            switch (value) {
                case 24: index = 4; break;
                case 25: index = 8; break;
                case 32: index = 2; break;
                case LONG(kFourccP420):
                case LONG(kFourccP411):
                case LONG(kFourccP422): index = 12; break;
                case LONG(kFourccYuy2): index = 0; break;
                case LONG(kFourccYuva): index = 10; break;
                case LONG(kFourccUyvy): index = 6; break;
                default: break;
            }
            if (index == _default_output)
                return S_OK;
            _default_output = index;
            _reconfigure = true;
            return Rebuild();
        }
        default: return E_INVALIDARG;
    }
}

HRESULT DvDecoderFilter::GetParam(LONG id, LONG* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (id) {
        case Cmd_Alpha: *value = _alpha; return S_OK;
        case Cmd_DefaultOutput:
            // The reverse of the mapping in SetParam: even positions become bit depths or codes
            // again, with 25 standing for ARGB32.
            switch (_default_output) {
                case 0: *value = LONG(kFourccYuy2); break;
                case 2: *value = 32; break;
                case 4: *value = 24; break;
                case 6: *value = LONG(kFourccUyvy); break;
                case 8: *value = 25; break;
                case 10: *value = LONG(kFourccYuva); break;
                case 12: {
                    VIDEOINFOHEADER2 v{};
                    // The native layout depends on the line system, taken from the connected
                    // input's frame time if there is one, else from the stored format.
                    bool pal = true;
                    if (m_pInput && m_pInput->IsConnected() &&
                        NormaliseFormat(m_pInput->CurrentMediaType(), Side::kDecoder, &v) == S_OK)
                        pal = v.AvgTimePerFrame > kPalThreshold;
                    else
                        pal = IsPal();
                    *value = LONG(NativeFourcc(pal));
                    break;
                }
                default: break;
            }
            return S_OK;
        case Cmd_Width:
        case Cmd_Height: {
            LONG size = 0;
            if (_direct_mode) {
                // Begin stores the full-size dimensions, as the input type also does, so the
                // division by the scale below suits both sources.
                size = id == Cmd_Width ? _output_format.bmiHeader.biWidth : _output_format.bmiHeader.biHeight;
            } else if (m_pInput && m_pInput->IsConnected()) {
                VIDEOINFOHEADER2 v;
                if (NormaliseFormat(m_pInput->CurrentMediaType(), Side::kDecoder, &v) == S_OK)
                    size = id == Cmd_Width ? v.bmiHeader.biWidth : v.bmiHeader.biHeight;
            }
            *value = size / Scale();
            return S_OK;
        }
        default:
            // The remaining settings are answered by a helper that gets the current values handed
            // to it.
            return GetSharedParam(
                id,
                {_resolution, _rgb219, _output_stride, _bottom_up, _quality, _input_fourcc,
                 _output_format.bmiHeader, _field_order_changed, _aspect_ratio, _inverted_rgb},
                value);
    }
}

// Persistence ---------------------------------------------------------------------------------------

namespace {
// The bytes go out lowest first on any processor, so saved settings do not depend on the machine.
// The shift is done unsigned, which keeps negative values well defined.
void PutLe32(uint8_t* at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(uint32_t(value) >> (8 * i));
}
// Each byte is widened to unsigned before shifting, as a top byte of 128 or more would overflow a
// signed int.
int32_t GetLe32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}
}  // namespace

HRESULT DvDecoderFilter::WriteToStream(IStream* stream) {
    // Saved layout: resolution at 0-3, RGB range flag at 4, bottom-up flag at 5, alpha at 6-9,
    // quality at 10-13. ReadFromStream uses the same offsets, and there is no version mark, so a
    // changed layout would misread settings saved before.
    uint8_t body[14];
    PutLe32(body, _resolution);
    body[4] = _rgb219 ? 1 : 0;
    body[5] = _bottom_up ? 1 : 0;
    PutLe32(body + 6, _alpha);
    PutLe32(body + 10, _quality);
    ULONG written = 0;
    const HRESULT hr = stream->Write(body, sizeof body, &written);
    // A short write that reports success is still a failure here, because the reader insists on
    // all 14 bytes.
    return FAILED(hr) ? hr : written == sizeof body ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT DvDecoderFilter::ReadFromStream(IStream* stream) {
    uint8_t body[14];
    ULONG read = 0;
    const HRESULT hr = stream->Read(body, sizeof body, &read);
    if (FAILED(hr))
        return hr;
    // Nothing has been changed yet, so a short or failed read leaves the settings as they were.
    if (read != sizeof body)
        return E_FAIL;
    const int32_t resolution = GetLe32(body);
    const int32_t alpha = GetLe32(body + 6);
    const int32_t quality = GetLe32(body + 10);
    // Values out of range are replaced one by one by full size, alpha 255 and quality 40, so one
    // bad field does not lose the others.
    _resolution = resolution >= kResolutionFull && resolution <= kResolutionEighth ? resolution : kResolutionFull;
    _rgb219 = body[4] != 0;
    _bottom_up = body[5] != 0;
    _alpha = alpha >= 0 && alpha <= 255 ? alpha : 255;
    _quality = quality >= 0 && quality <= 63 ? quality : 40;
    _reconfigure = true;
    return S_OK;
}

// Direct decoding -----------------------------------------------------------------------------------

namespace {
// One line of the table below: the code, the stored picture size and the frame time that the
// direct calls use in place of a media type.
struct StandardRow {
    uint32_t fourcc;
    LONG width, height;
    REFERENCE_TIME frame_time;
};
// Codes not listed give 25 Mb/s video of 625 lines. The DVH1 widths are the coded ones, narrower
// than the 1920 or 1280 pixels shown.
StandardRow StandardOf(int32_t standard) {
    switch (standard) {
        case kDvsdPal: return {kFourccDvsd, 720, 576, kPalFrameTime};
        case kDvsdNtsc: return {kFourccDvsd, 720, 480, kNtscFrameTime};
        case kDv25Ntsc: return {kFourccDv25, 720, 480, kNtscFrameTime};
        case kDv50Pal: return {kFourccDv50, 720, 576, kPalFrameTime};
        case kDv50Ntsc: return {kFourccDv50, 720, 480, kNtscFrameTime};
        case kDvh1080At50: return {kFourccDvh1, 1440, 1080, kPalFrameTime};
        case kDvh1080At60: return {kFourccDvh1, 1280, 1080, kNtscFrameTime};
        case kDvh720: return {kFourccDvh1, 960, 720, kNtscFrameTime};
        default: return {kFourccDv25, 720, 576, kPalFrameTime};
    }
}
}  // namespace

BOOL DvDecoderFilter::Begin(const DvDecodeSettings* settings, DvDirectResult* result) {
    // The direct calls use the same control block and output format as the pins, so the two modes
    // must not run together.
    if ((m_pInput && m_pInput->IsConnected()) || (m_pOutput && m_pOutput->IsConnected()))
        return Report(result, 1, VFW_E_ALREADY_CONNECTED);
    if (settings == nullptr)
        return Report(result, 2, E_POINTER);
    // Left-over choices from earlier use are cleared, so the result depends on the settings given
    // here and on the quality, which is kept.
    _rgb219 = _field_order_changed = _inverted_rgb = _aspect_forced = _converting = false;
    _alpha = 255;
    _aspect_changed = true;
    _aspect_ratio = kAspect4x3;
    _default_output = 0;
    const StandardRow row = StandardOf(settings->standard);
    _input_fourcc = row.fourcc;
    int f = 1;
    // Finds the smallest reduction whose picture fits the wanted size. For a width of 300 out of
    // 720: below 720 gives 2, below 360 gives 4, and not below 180 keeps 4, so the picture is 180
    // wide. The height can only raise the factor, so the tighter of the two decides.
    auto narrow = [&](LONG wanted, LONG native) {
        if (wanted < native && f < 2) f = 2;
        if (wanted < native / 2 && f < 4) f = 4;
        if (wanted < native / 4) f = 8;
    };
    narrow(settings->width, row.width);
    narrow(settings->height, row.height);
    // An eighth is the strongest reduction there is, so a width under 90 for a 720-pixel format
    // cannot be met.
    if (settings->width < row.width / 8 || settings->height < row.height / 8)
        return Report(result, 2, E_INVALIDARG);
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
    // A given stride must hold one row of the reduced picture: 24-bit output of 720 pixels needs
    // 2160 bytes, or 1080 at half size. Zero leaves the row length to the library.
    if (settings->stride != 0 && settings->stride < LONG(bits) * row.width / 8 / f)
        return Report(result, 2, E_INVALIDARG);
    _resolution = f == 1 ? kResolutionFull : f == 2 ? kResolutionHalf : f == 4 ? kResolutionQuarter : kResolutionEighth;
    _bottom_up = settings->bottomUp != 0;
    _output_stride = settings->stride;
    _stride_locked = true;
    _direct_mode = true;
    _reconfigure = true;
    VIDEOINFOHEADER2 v{};
    v.rcSource = RECT{0, 0, row.width, row.height};
    v.rcTarget = v.rcSource;
    v.AvgTimePerFrame = row.frame_time;
    v.dwInterlaceFlags = f == 1 ? 0x41 : 0;
    v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v.bmiHeader.biWidth = row.width;
    v.bmiHeader.biHeight = row.height;
    v.bmiHeader.biPlanes = fourcc == kFourccUyvy ? 0xFFFF : 1;
    v.bmiHeader.biBitCount = bits;
    v.bmiHeader.biCompression = fourcc;
    // A stride already describes the reduced row, so only the lines are divided by the factor;
    // without one, both directions are. RGB24 at half size of 720 x 576 gives 311040 bytes, that
    // is 360 x 288 x 3.
    const int64_t bytes = settings->stride != 0 ? int64_t(settings->stride) * row.height
                                                 : int64_t(row.height) * bits * row.width / 8 / f;
    v.bmiHeader.biSizeImage = DWORD(bytes / f);
    _output_format = v;
    return Report(result, 0);
}

BOOL DvDecoderFilter::Decode(const uint8_t* frame, uint32_t frame_bytes, uint8_t* picture, uint32_t picture_bytes,
                             DvDirectResult* result) {
    // Begin must have succeeded, as it sets the format and size that everything below relies on.
    if (!_direct_mode)
        return Report(result, 1, VFW_E_WRONG_STATE);
    if (frame == nullptr || picture == nullptr)
        return Report(result, 2, E_POINTER);
    const bool pal = IsPal();
    // The size of a whole frame for the announced kind and line system; a shorter one is refused
    // before the detector or the library reads it.
    uint32_t needed = 0;
    switch (_input_fourcc) {
        case kFourccDv50: needed = pal ? 288000 : 240000; break;
        case kFourccDvh1: needed = pal ? 576000 : 480000; break;
        default: needed = pal ? 144000 : 120000; break;
    }
    if (frame_bytes < needed)
        return Report(result, 2, E_INVALIDARG);
    const int kind = FrameKind(frame, frame_bytes);
    const int f = Scale();
    const BITMAPINFOHEADER& bi = _output_format.bmiHeader;
    // The bytes of one picture, by the same rule as the image size in Begin.
    uint64_t h = _output_stride != 0 ? uint64_t(_output_stride) * uint64_t(Abs(bi.biHeight)) / f
                                     : uint64_t(bi.biBitCount) * Abs(bi.biHeight) * bi.biWidth / 8 / f / f;
    // Such a frame yields two pictures, written one after the other, so the caller must provide
    // room for both.
    if (kind == dv::kHd720)
        h *= 2;
    if (picture_bytes < h)
        return Report(result, 2, E_INVALIDARG);
    _control.secondPicture = 0;
    _control.input = frame;
    _control.output = picture;
    const size_t room = kind == dv::kHd720 ? size_t(h / 2) : size_t(h);
    HRESULT hr = DriveLibrary(frame_bytes, room);
    // The same frame is decoded again for its second picture, which goes right behind the first.
    if (hr == S_OK && kind == dv::kHd720) {
        _control.output = picture + h / 2;
        _control.secondPicture = 1;
        hr = DriveLibrary(frame_bytes, room);
        _control.secondPicture = 0;
    }
    // S_FALSE would pass a test for success although no picture was written, so it is reported as
    // an error.
    if (hr != S_OK)
        return Report(result, 2, hr == S_FALSE ? E_INVALIDARG : hr);
    if (!_aspect_forced)
        RefreshAspectFromLibrary();
    return Report(result, 0);
}

BOOL DvDecoderFilter::End(DvDirectResult* result) {
    // The library instance stays open, which lets a later Begin with the same format go on using
    // it; the destructor closes it at the latest.
    _direct_mode = false;
    return Report(result, 0);
}

HRESULT CreateDvDecoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DvDecoderFilter>(outer, iid, object);
}

}  // namespace fw::dvfilter
