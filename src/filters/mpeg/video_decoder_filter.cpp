/*
 * Decodes MPEG video samples and passes uncompressed pictures to the filter below. Receive finds a
 * random-access point, then either hands a sample straight to DeliverPicture or collects bytes in
 * _buffer, from which ProcessBuffered cuts units. DeliverPicture gets an output buffer, lets
 * DecodeUnit fill it, and stamps it from a frame count, _time_offset and pending corrections.
 * _current describes the stream's pictures and _out the layout sent on; type negotiation, sequence
 * changes and SetParam update them. _settings_lock keeps SetParam, Receive, EndOfStream and the
 * end of a flush apart.
 */
#include "filters/mpeg/video_decoder_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/codec/video_headers.h"
#include "common/codec/video_stream.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/stream_words.h"
#include "platform/graph/graph.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"
#include "platform/object/trace.h"

namespace fw::mpeg {
namespace {

// Bounds how much may be waiting without forming a complete unit: beyond it Append fails and
// Receive starts over at the next random-access point.
constexpr size_t kInputCapacity = 0x200000;
constexpr uint8_t kSequenceEnd[4] = {0x00, 0x00, 0x01, 0xB7};
// In little-endian memory this is 00 80 00 80, two YUY2 pixels with luma 0 and neutral chroma.
constexpr uint32_t kBlackYuy2 = 0x80008000;
constexpr int kQualityScale = 158;
// In 100 ns units: a 25 Hz frame lasts 400000 and counts as PAL, a 29.97 Hz frame lasts about
// 333667 and does not.
constexpr REFERENCE_TIME kPalThreshold = 390001;
constexpr int kCorrectionSlots = 15;
// In 100 ns units. A timing error up to this size is corrected in one picture; a larger one is
// spread over kCorrectionSlots pictures so that motion stays even.
constexpr REFERENCE_TIME kSpreadLimit = 1499;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
bool IsSequenceEnd(const uint8_t* data, size_t length) {
    return data != nullptr && length >= 4 && std::memcmp(data, kSequenceEnd, 4) == 0;
}

// The first start code of a unit: leading stuffing is not part of the headers.
const uint8_t* FirstStartCode(const uint8_t* data, size_t length) {
    // The bound keeps the byte after the 00 00 01 prefix inside the data. Without a match, or with
    // fewer than four bytes, the search yields the unmodified start.
    for (size_t at = 0; at + 3 < length; ++at) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) return data + at;
    }
    return data;
}

bool IsPlanarPair(int format, int variant) { return variant == 3 && format >= 4 && format <= 7; }

struct Offer {
    bool info2;
    const GUID* subtype;
    DWORD compression;
    WORD bits;
    WORD planes;
};

// The order matters: each layout takes two neighbouring entries, VideoInfo2 before VideoInfo.
// FirstOffer returns indices into this table, and GetMediaType uses entries 2 and 3 alone when
// there is no colour converter.
const Offer kOffers[16] = {
    {true, &MEDIASUBTYPE_UYVY, MakeFourcc("UYVY"), 16, 1},  {false, &MEDIASUBTYPE_UYVY, MakeFourcc("UYVY"), 16, 1},
    {true, &MEDIASUBTYPE_YUY2, MakeFourcc("YUY2"), 16, 1},  {false, &MEDIASUBTYPE_YUY2, MakeFourcc("YUY2"), 16, 1},
    {true, &MEDIASUBTYPE_RGB24, 0, 24, 1},                  {false, &MEDIASUBTYPE_RGB24, 0, 24, 1},
    {true, &MEDIASUBTYPE_RGB32, 0, 32, 1},                  {false, &MEDIASUBTYPE_RGB32, 0, 32, 1},
    {true, &MEDIASUBTYPE_ARGB32, 0, 32, 1},                 {false, &MEDIASUBTYPE_ARGB32, 0, 32, 1},
    {true, &MEDIASUBTYPE_YUVA, MakeFourcc("YUVA"), 32, 1},  {false, &MEDIASUBTYPE_YUVA, MakeFourcc("YUVA"), 32, 1},
    {true, &MEDIASUBTYPE_P420, MakeFourcc("P420"), 12, 3},  {false, &MEDIASUBTYPE_P420, MakeFourcc("P420"), 12, 3},
    {true, &MEDIASUBTYPE_P422, MakeFourcc("P422"), 16, 3},  {false, &MEDIASUBTYPE_P422, MakeFourcc("P422"), 16, 3},
};

// The offer that matches the current output pair comes first.
int FirstOffer(int format, int variant) {
    // A variant not listed here falls through to the switch and ends at entry 0.
    if (format == 7 || format == 4) {
        if (variant == -1) return 0;
        if (variant == 1) return 2;
        if (variant == 3) return 14;
    }
    switch (format) {
        case 5: return 12;
        case 8: return 4;
        case 11: return 6;
        case 17: return variant == 1 ? 10 : 0;
        default: return 0;
    }
}

bool IsAcceptedInput(const AM_MEDIA_TYPE& mt) {
    const struct {
        const GUID* major;
        const GUID* sub;
    } pairs[] = {
        {&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1Video},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO_FOURCC},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO_FOURCC_RZ},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
        {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
        {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG1Payload},
    };
    // Major type and subtype must match as a pair; a known subtype under another major type is
    // refused.
    for (const auto& p : pairs) {
        if (mt.majortype == *p.major && mt.subtype == *p.sub) return true;
    }
    return false;
}

// The width a type shows: its target rectangle's, else its bitmap's.
LONG ShownWidth(const VIDEOINFOHEADER2& picture) {
    // An empty target rectangle has width 0 and falls back to the bitmap. When both are set, the
    // bitmap may be wider because its rows are padded.
    const LONG rect = picture.rcTarget.right - picture.rcTarget.left;
    return rect > 0 ? rect : picture.bmiHeader.biWidth;
}

}  // namespace

HRESULT CreateVideoDecoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGDecompressor>(outer, iid, object);
}

CMPEGDecompressor::CMPEGDecompressor(IUnknown* outer, HRESULT* hr)
    : CDynTransformFilter("Talverne MPEG 2 Decoder", outer, CLSID_TalverneMpeg2Decoder), CPersistStream(outer, hr) {
    BindColorConverter();
    HRESULT result = CoCreateInstance(CLSID_Decoder, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                      IID_IDecoder, _decoder.ReleaseAndGetVoidAddress());
    // Init here is paired with DeInit in the destructor. On failure _decoder is released, so later
    // code tests the pointer to learn whether decoding is possible.
    if (SUCCEEDED(result) && _decoder) result = _decoder->Init();
    if (FAILED(result)) {
        TracePrintf("CMPEGDecompressor - can't make the video decoder object (%08x)\n", unsigned(result));
        _decoder.Reset();
    }
    // Written on failure only, so that success here does not wipe out an error a base class has
    // already stored.
    if (hr != nullptr && FAILED(result)) *hr = result;
}

CMPEGDecompressor::~CMPEGDecompressor() {
    if (_decoder) _decoder->DeInit();
}

HRESULT CMPEGDecompressor::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid) return GetInterface(static_cast<IPersistStream*>(this), object);
    // Both interface ids get the same ISequenceDec pointer.
    if (iid == IGetSetParam::kIid || iid == tlvnVSeqDec::ISequenceDec::kIid) {
        return GetInterface(static_cast<tlvnVSeqDec::ISequenceDec*>(this), object);
    }
    return CDynTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMPEGDecompressor::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_DecProp);
}

// Settings.

HRESULT CMPEGDecompressor::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    switch (id) {
        case kParamBottomUp: *value = _bottom_up; return S_OK;
        case kParamQuality: *value = _quality; return S_OK;
        case kParamFourcc:
        case kParamBitCount: {
            DWORD compression = 0;
            int bits = 0;
            // Neither value is stored; both are derived from the current format and variant, so
            // they follow any change of the output pair.
            const HRESULT hr = FormatToFourcc(_out.format, _out.variant, &compression, &bits);
            if (FAILED(hr)) return hr;
            *value = id == kParamFourcc ? LONG(compression) : bits;
            return S_OK;
        }
        case kParamOutFormat: *value = _out.format; return S_OK;
        case kParamOutVariant: *value = _out.variant; return S_OK;
        case kParamWidth:
        case kParamHeight: {
            VIDEOINFOHEADER2 picture{};
            // The size comes from the negotiated input type, already scaled by _size_mode. An
            // unconnected input or an unreadable type gives 0 with S_OK, not an error.
            if (_direct_mode) {
                picture = _current;
            } else if (m_pInput == nullptr || !m_pInput->IsConnected()) {
                *value = 0;
                return S_OK;
            } else if (FAILED(PictureFormatFromType(m_pInput->CurrentMediaType(), &picture, _size_mode, true, true))) {
                *value = 0;
                return S_OK;
            }
            *value = id == kParamWidth ? picture.bmiHeader.biWidth : std::abs(picture.bmiHeader.biHeight);
            return S_OK;
        }
        case kParamStride: *value = _out.stride; return S_OK;
        case kParamInterlaceMode: *value = _interlace_mode; return S_OK;
        case kParamWholePictures: *value = _whole_pictures; return S_OK;
        case kParamInvertRgb: *value = _invert_rgb; return S_OK;
        case kParamSizeMode: *value = _size_mode; return S_OK;
        case kParamKeepFieldOrder: *value = _keep_field_order; return S_OK;
        default: return E_INVALIDARG;
    }
}

HRESULT CMPEGDecompressor::SetParam(LONG id, LONG value) {
    CAutoLock lock(&_settings_lock);
    LONG current = 0;
    // Setting a value that is already in force succeeds in any state, so this test has to come
    // before the state checks.
    if (SUCCEEDED(GetParam(id, &current)) && current == value) return S_OK;
    if (_streaming && IsPaused()) return VFW_E_WRONG_STATE;
    // These settings may change while pictures flow because they need no new buffers or
    // renegotiation before the next picture is decoded; the others are refused until streaming
    // stops.
    const bool live = id == kParamBottomUp || id == kParamQuality || id == kParamStride ||
                      id == kParamInterlaceMode || id == kParamInvertRgb || id == kParamKeepFieldOrder;
    if (_streaming && !live) return VFW_E_WRONG_STATE;

    bool format_change = false;
    switch (id) {
        case kParamBottomUp: _bottom_up = value != 0; break;
        case kParamQuality: _quality = value; break;
        case kParamFourcc:
        case kParamBitCount: {
            DWORD compression = 0;
            int bits = 0;
            // The pair is changed by half: a new FOURCC keeps the current bit count and a new bit
            // count keeps the current FOURCC. If no format matches the combination, _out stays as
            // it was.
            FormatToFourcc(_out.format, _out.variant, &compression, &bits);
            int format = 0, variant = 0;
            const HRESULT hr = id == kParamFourcc ? FourccToFormat(DWORD(value), bits, &format, &variant)
                                                  : FourccToFormat(compression, value, &format, &variant);
            if (FAILED(hr)) return hr;
            _out.format = format;
            _out.variant = variant;
            format_change = true;
            break;
        }
        case kParamOutFormat: _out.format = value; format_change = true; break;
        case kParamOutVariant: _out.variant = value; format_change = true; break;
        case kParamStride:
            _out.stride = value;
            // From now on format changes keep this stride instead of resetting it to 0.
            // CheckTransform lifts the hold when a new output type is agreed.
            _stride_fixed = true;
            break;
        case kParamInterlaceMode: _interlace_mode = value; break;
        case kParamWholePictures: _whole_pictures = value != 0; break;
        case kParamInvertRgb: _invert_rgb = value != 0; break;
        case kParamSizeMode:
            // An unknown size mode is ignored and still reported as success.
            if (value != kFullSize && value != kQuarterSize) return S_OK;
            _size_mode = value;
            break;
        case kParamKeepFieldOrder:
            _keep_field_order = value != 0;
            // The field order that output types announce follows at once.
            if (_current.dwInterlaceFlags & 1) {
                _interlace_mode = InterlaceModeOf(_current.dwInterlaceFlags, _current.AvgTimePerFrame);
            }
            format_change = true;
            break;
        default: return S_OK;
    }
    // The range tests here and below depend on the numeric order of the parameter ids; renumbering
    // them would change which settings reset the stride or mark the filter as needing to be saved.
    if (id >= kParamFourcc && id <= kParamOutVariant && !_stride_fixed) _out.stride = 0;
    if (id <= kParamOutVariant || id == kParamSizeMode || id == kParamKeepFieldOrder) SetDirty(TRUE);
    return format_change ? OutputFormatChanged() : S_OK;
}

// While stopped, a connected output is renegotiated through the graph, which brings CheckTransform
// back into play. While streaming the connection has to stay, so a new type is proposed to the
// filter below instead.
HRESULT CMPEGDecompressor::OutputFormatChanged() {
    if (!_streaming && m_pGraph != nullptr && m_pOutput != nullptr && m_pOutput->IsConnected()) {
        return m_pGraph->Reconnect(m_pOutput);
    }
    return UpdateOutputFormat();
}

HRESULT CMPEGDecompressor::WriteToStream(IStream* stream) {
    // Layout: byte 0 is the row order, bytes 1 to 4 the quality with the low byte first, byte 5
    // the field order choice, bytes 6 to 9 _reserved. A quality of 10000 is 0x2710 and is stored
    // as 10 27 00 00.
    uint8_t bytes[10];
    bytes[0] = _bottom_up ? 1 : 0;
    for (int i = 0; i < 4; ++i) bytes[1 + i] = uint8_t(uint32_t(_quality) >> (8 * i));
    bytes[5] = _keep_field_order ? 1 : 0;
    for (int i = 0; i < 4; ++i) bytes[6 + i] = uint8_t(uint32_t(_reserved) >> (8 * i));
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes, sizeof bytes, &written);
    // A stream may take fewer bytes without reporting an error; that counts as a full medium.
    return FAILED(hr) ? hr : (written == sizeof bytes ? S_OK : STG_E_MEDIUMFULL);
}

HRESULT CMPEGDecompressor::ReadFromStream(IStream* stream) {
    uint8_t bytes[5];
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, sizeof bytes, &read);
    if (FAILED(hr)) return hr;
    // Nothing is assigned before the length check, so a failed or short read leaves the settings
    // untouched.
    if (read != sizeof bytes) return E_FAIL;
    _bottom_up = bytes[0] != 0;
    int32_t quality = 0;
    for (int i = 0; i < 4; ++i) quality |= int32_t(uint32_t(bytes[1 + i]) << (8 * i));
    // Out-of-range values, negative ones included, become the maximum of 10000 and not the nearest
    // bound.
    _quality = quality < 0 || quality > 10000 ? 10000 : quality;
    return S_OK;
}

// Types.

int CMPEGDecompressor::InterlaceModeOf(DWORD flags, REFERENCE_TIME frame_time) const {
    // Returns 0 for progressive pictures, else 2 or 3 for the field order. Bit 1 means interlaced
    // and bit 4 that field 1 comes first. With _keep_field_order off and flags 5, a frame time of
    // 400000 gives 3 and 333667 gives 2. Clearing bit 4 or turning the setting on swaps the two
    // results.
    if ((flags & 1) == 0) return 0;
    const bool pal = frame_time >= kPalThreshold;
    const bool invert = !_keep_field_order;
    if (flags & 4) return 2 + (pal == invert ? 1 : 0);
    return 2 + ((pal != invert) ? 1 : 0);
}

HRESULT CMPEGDecompressor::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    if (_direct_mode || !IsAcceptedInput(*mt)) return E_INVALIDARG;
    VIDEOINFOHEADER2 picture{};
    if (FAILED(PictureFormatFromType(*mt, &picture, _size_mode, true, true))) return E_INVALIDARG;
    // The check also records state: with no output connected, the input type seeds _out with the
    // pair 7/1 and fills _current, which the output negotiation then builds on.
    if (m_pOutput == nullptr || !m_pOutput->IsConnected()) {
        _out.format = 7;
        _out.variant = 1;
        _out.width = picture.bmiHeader.biWidth;
        _out.height = picture.bmiHeader.biHeight;
        _interlace_mode = InterlaceModeOf(picture.dwInterlaceFlags, picture.AvgTimePerFrame);
        _current = picture;
        return S_OK;
    }
    // Heights that differ only in sign are the same picture size with another row order, so they
    // cause no change of the output.
    if (_current.bmiHeader.biHeight != picture.bmiHeader.biHeight &&
        _current.bmiHeader.biHeight != -picture.bmiHeader.biHeight) {
        _current = picture;
        return UpdateOutputFormat();
    }
    return S_OK;
}

HRESULT CMPEGDecompressor::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (in == nullptr || out == nullptr) return E_POINTER;
    if (_direct_mode) return E_INVALIDARG;
    if (_streaming && !m_inReconnect) return S_OK;
    VIDEOINFOHEADER2 output{}, input{};
    if (FAILED(PictureFormatFromType(*out, &output, _size_mode, false, false)) ||
        FAILED(PictureFormatFromType(*in, &input, _size_mode, true, true))) {
        return E_INVALIDARG;
    }
    const LONG out_width = ShownWidth(output);
    const LONG in_width = input.bmiHeader.biWidth;
    // Widths must agree, except that during a reconnect a wider output is fine: pictures 720 wide
    // fit a surface 768 wide, with the rest of each row unused.
    if (out_width != in_width && !(m_inReconnect && out_width > in_width)) return E_UNEXPECTED;
    if (output.bmiHeader.biHeight != input.bmiHeader.biHeight &&
        output.bmiHeader.biHeight != -input.bmiHeader.biHeight) {
        return E_INVALIDARG;
    }
    int format = 0, variant = 0;
    if (FAILED(FourccToFormat(output.bmiHeader.biCompression, output.bmiHeader.biBitCount, &format, &variant))) {
        return E_INVALIDARG;
    }
    // Without a converter, only the pairs that DirectCase accepts can be produced.
    if (!ColorConverterAvailable() && !((format == 7 && variant == 1) || format == 4)) return E_INVALIDARG;
    // During a reconnect the type is only judged. _out and _current already describe the pictures
    // in flight and must not be overwritten.
    if (m_inReconnect) return S_OK;
    _out.width = out_width;
    _out.height = output.bmiHeader.biHeight;
    _out.format = format;
    _out.variant = variant;
    // A stride of 0 means none is imposed yet; the direct path then takes two bytes for each pixel
    // of the width.
    _out.stride = 0;
    _stride_fixed = false;
    // The pictures' own geometry, aspect and interlacing come from the stream; the target
    // rectangle is the output's.
    _current = input;
    _current.rcTarget = output.rcTarget;
    return S_OK;
}

HRESULT CMPEGDecompressor::GetMediaType(int position, CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    const bool converter = ColorConverterAvailable();
    // Positions run to 15 with a converter and to 1 without one.
    if (position > (converter ? 15 : 1)) return VFW_S_NO_MORE_ITEMS;
    // The table is read as a ring from the preferred entry: with a first offer of 14, positions 0
    // to 15 yield entries 14, 15, 0 and so on up to 13, each exactly once.
    const Offer& offer = converter ? kOffers[(FirstOffer(_out.format, _out.variant) + position) % 16] : kOffers[2 + position];
    VIDEOINFOHEADER2 picture{};
    const CMediaType& input = m_pInput->CurrentMediaType();
    if (FAILED(PictureFormatFromType(input, &picture, _size_mode, true, true))) return E_UNEXPECTED;
    picture.bmiHeader.biCompression = offer.compression;
    picture.bmiHeader.biBitCount = offer.bits;
    picture.bmiHeader.biPlanes = offer.planes;
    // At 720x480, 12 bits give 12 * 720 / 8 = 1080 bytes a line and 518400 in all, chroma planes
    // included. The absolute height keeps a top-down picture from giving a negative size.
    picture.bmiHeader.biSizeImage =
        DWORD(offer.bits * picture.bmiHeader.biWidth / 8 * std::abs(picture.bmiHeader.biHeight));
    const HRESULT hr = MakeUncompressedType(mt, picture, offer.info2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo,
                                            InterlaceModeOf(picture.dwInterlaceFlags, picture.AvgTimePerFrame));
    if (FAILED(hr)) return hr;
    mt->SetSubtype(offer.subtype);
    mt->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT CMPEGDecompressor::SetMediaType(PIN_DIRECTION direction, const CMediaType*) {
    // The rate is a fraction of a second: 400000 over 10000000 is 1/25 s for each frame. FrameTime
    // and the media times depend on it, and a frame time of 0 leaves the previous rate in place.
    if (direction == PINDIR_OUTPUT && _current.AvgTimePerFrame > 0) {
        SetRate(uint32_t(_current.AvgTimePerFrame), 10000000);
    }
    return S_OK;
}

// Starts from the type now in use on the output, replaces its geometry with that of _current and
// its layout with that of _out, and proposes the result to the filter below. _out is updated
// before the answer is known; after a refusal OutputFitsPictures keeps DeliverPicture from writing
// into buffers of the wrong size.
HRESULT CMPEGDecompressor::UpdateOutputFormat() {
    if (m_pOutput == nullptr || !m_pOutput->IsConnected()) return S_OK;
    const CMediaType current_type = m_pOutput->CurrentMediaType();
    VIDEOINFOHEADER2 picture{};
    HRESULT hr = PictureFormatFromType(current_type, &picture, _size_mode, false, false);
    if (FAILED(hr)) return hr;
    if (!_stride_fixed) _out.stride = 0;
    picture.dwInterlaceFlags = _current.dwInterlaceFlags;
    picture.dwPictAspectRatioX = _current.dwPictAspectRatioX;
    picture.dwPictAspectRatioY = _current.dwPictAspectRatioY;
    picture.AvgTimePerFrame = _current.AvgTimePerFrame;
    const LONG width = _current.bmiHeader.biWidth;
    const LONG height = _current.bmiHeader.biHeight;
    picture.bmiHeader.biWidth = width;
    picture.bmiHeader.biHeight = height;
    // The height may be negative to mark the row order; rectangles need it positive.
    picture.rcSource = {0, 0, width, std::abs(height)};
    picture.rcTarget = picture.rcSource;
    _out.width = width;
    _out.height = height;
    DWORD compression = 0;
    int bits = 0;
    hr = FormatToFourcc(_out.format, _out.variant, &compression, &bits);
    if (FAILED(hr)) return hr;
    picture.bmiHeader.biCompression = compression;
    picture.bmiHeader.biBitCount = WORD(bits);
    picture.bmiHeader.biPlanes = _out.variant == 3 ? 3 : 1;
    picture.bmiHeader.biSizeImage = DWORD(std::abs(height) * (width * bits / 8));
    if (_current.AvgTimePerFrame > 0) SetRate(uint32_t(_current.AvgTimePerFrame), 10000000);
    CMediaType type;
    hr = MakeUncompressedType(&type, picture, current_type.formattype, _interlace_mode);
    if (FAILED(hr)) return hr;
    // A changed pair needs the subtype of its own layout.
    int format = 0, variant = 0;
    const BITMAPINFOHEADER* old_header = BitmapHeaderOf(current_type);
    const bool same_pair = old_header != nullptr &&
                           SUCCEEDED(FourccToFormat(old_header->biCompression, old_header->biBitCount, &format, &variant)) &&
                           format == _out.format && variant == _out.variant;
    if (same_pair) {
        // The header alone cannot always name the subtype: RGB32 and ARGB32 both have compression
        // 0 and 32 bits. Keeping the subtype for an unchanged pair preserves the one that was
        // agreed on.
        type.SetSubtype(&current_type.subtype);
    } else {
        const GUID subtype = GetBitmapSubtype(&picture.bmiHeader);
        type.SetSubtype(&subtype);
    }
    type.SetTemporalCompression(FALSE);
    hr = ChangeOutputFormat(type);
    if (FAILED(hr)) {
        TracePrintf("CMPEGDecompressor - the filter below refused pictures of %dx%d (%08x); they are dropped\n",
                    int(width), int(std::abs(height)), unsigned(hr));
    }
    return hr;
}

bool CMPEGDecompressor::OutputFitsPictures() {
    if (m_pOutput == nullptr || !m_pOutput->IsConnected()) return false;
    VIDEOINFOHEADER2 output{};
    if (FAILED(PictureFormatFromType(m_pOutput->CurrentMediaType(), &output, _size_mode, false, false))) return false;
    // A wider output is acceptable since its rows merely have spare room, but the number of lines
    // must be equal. Row order, the sign of the height, plays no part.
    return ShownWidth(output) >= _current.bmiHeader.biWidth &&
           std::abs(output.bmiHeader.biHeight) == std::abs(_current.bmiHeader.biHeight);
}

// Streaming.

void CMPEGDecompressor::ResetInterpolation() {
    // An _anchor_frame of -1 means there is no reference yet, so the next AnchorTime records its
    // time without computing a correction.
    _decode_calls = 0;
    _anchor_frame = -1;
    _anchor_time = 0;
    std::fill(std::begin(_corrections), std::end(_corrections), 0);
    _time_queue.clear();
}

// Restarts the decoder and numbers frames from _last_frame + 1, so callers that want to count from
// 0 set _last_frame to -1 first. With a format, the pictures' description, the rate and both pin
// types follow the new sequence.
HRESULT CMPEGDecompressor::ResetDecoder(const VIDEOINFOHEADER2* format, const uint8_t* header, uint32_t length) {
    if (!_decoder) return E_FAIL;
    _decoder->DeInit();
    _first_frame = _last_frame + 1;
    if (format != nullptr) {
        _current = *format;
        if (_current.AvgTimePerFrame > 0) SetRate(uint32_t(_current.AvgTimePerFrame), 10000000);
        if (header != nullptr && m_pInput != nullptr) {
            const bool mpeg1 = m_pInput->CurrentMediaType().subtype == MEDIASUBTYPE_MPEG1Payload;
            CMediaType type;
            // The new sequence header goes into the input type, because Receive takes the header
            // from there when it resumes at a point that has none of its own. At most 512 bytes
            // are kept.
            const uint32_t kept = std::min<uint32_t>(length, 512);
            const HRESULT hr = MakeMpegType(&type, mpeg1 ? MEDIASUBTYPE_MPEG1Payload : MEDIASUBTYPE_MPEG2_VIDEO,
                                            mpeg1 ? FORMAT_MPEGVideo : FORMAT_MPEG2Video, _current,
                                            InterlaceModeOf(_current.dwInterlaceFlags, _current.AvgTimePerFrame),
                                            header, kept);
            if (SUCCEEDED(hr)) m_pInput->CurrentMediaType() = type;
            UpdateOutputFormat();
        }
    }
    // Makes the next decode call a starting one, which takes in data but returns no picture.
    _prime_pending = true;
    return _decoder->Init();
}

void CMPEGDecompressor::ResetStreaming() {
    // Has to precede ResetDecoder, which derives _first_frame from it.
    _last_frame = -1;
    ResetDecoder(nullptr, nullptr, 0);
    // Decoding starts at a random-access point; until Receive finds one, incoming data is dropped.
    _resync = true;
    _flushing = false;
    if (_buffer.size() < kInputCapacity) _buffer.assign(kInputCapacity, 0);
    ClearBuffer();
}

HRESULT CMPEGDecompressor::StartStreaming() {
    ResetStreaming();
    _streaming = true;
    _time_offset = 0;
    _skip_count = 0;
    _discontinuity_pending = false;
    if (_current.AvgTimePerFrame > 0) SetRate(uint32_t(_current.AvgTimePerFrame), 10000000);
    const GUID& subtype = m_pInput->CurrentMediaType().subtype;
    // With these two subtypes a sample is treated as one whole picture and bypasses _buffer and
    // the unit scanner.
    _whole_pictures = subtype == MEDIASUBTYPE_MPEG2_VIDEO_FOURCC_RZ || subtype == MEDIASUBTYPE_MPEG2_VIDEO_FOURCC;
    ResetInterpolation();
    return S_OK;
}

HRESULT CMPEGDecompressor::StopStreaming() {
    _streaming = false;
    if (_decoder) _decoder->DeInit();
    return S_OK;
}

HRESULT CMPEGDecompressor::AlterQuality(Quality quality) {
    // Lateness is ignored until more than ten frames after a start, when timing has not settled
    // yet.
    if (_last_frame <= _first_frame + 10) return S_OK;
    int64_t d = 0;
    GetFrameDuration(&d);
    const REFERENCE_TIME late = quality.Late;
    // _skip_count is the number of B pictures DecodeUnit may drop. With 400000 per frame, being
    // 900000 late sets 2 and then adds one per report, 500000 late sets 1 if it was 0, and more
    // than 400000 early brings it down to 1 and then 0. Lateness in between changes nothing.
    if (late > 2 * d) {
        _skip_count = _skip_count == 0 ? 2 : _skip_count + 1;
    } else if (late > d) {
        if (_skip_count == 0) _skip_count = 1;
    } else if (late < -d) {
        if (_skip_count > 1) _skip_count = 1;
        else if (_skip_count == 1) _skip_count = 0;
    }
    return S_OK;
}

REFERENCE_TIME CMPEGDecompressor::FrameTime(int64_t frame) {
    int64_t t = frame;
    FrameToTime(&t);
    return t;
}

// The start time of the next picture if the stream gives none. DeliverPicture uses the same frame
// number, so a sample without a usable time continues without a gap.
REFERENCE_TIME CMPEGDecompressor::GridTimeOfNext() {
    return FrameTime(std::max(_last_frame + 1, _first_frame)) + _time_offset;
}

// The input buffer.

void CMPEGDecompressor::ClearBuffer() {
    // Positions in _time_queue count from the same origin as _bytes_consumed, so both must be
    // reset together.
    _fill = _read = 0;
    _scan_state = kUnitNone;
    _scan_type = 0;
    _scan_offset = 0;
    _time_queue.clear();
    _bytes_consumed = 0;
}

HRESULT CMPEGDecompressor::Append(const uint8_t* data, size_t length) {
    if (_buffer.size() < kInputCapacity) _buffer.resize(kInputCapacity);
    // Unread bytes move to the front only when the tail is too short. With 2097152 bytes in all,
    // 2000000 filled and 1900000 read, adding 150000 does not fit in the last 97152, so the 100000
    // unread bytes are moved down first. Pointers into the buffer are invalid afterwards;
    // _scan_offset counts from the read position and stays right.
    if (_buffer.size() - _fill < length) {
        std::memmove(_buffer.data(), _buffer.data() + _read, _fill - _read);
        _fill -= _read;
        _read = 0;
    }
    // Fails only when unread and new data together exceed the buffer; the unread bytes are still
    // there.
    if (_buffer.size() - _fill < length) return E_OUTOFMEMORY;
    std::memcpy(_buffer.data() + _fill, data, length);
    _fill += length;
    return S_OK;
}

void CMPEGDecompressor::Consume(size_t count) {
    count = std::min(count, Buffered());
    _read += count;
    _bytes_consumed += int64_t(count);
    // The scanner's state is relative to the read position, so it starts afresh once that moves.
    _scan_state = kUnitNone;
    _scan_type = 0;
    _scan_offset = 0;
    // Times whose sample has been consumed entirely can no longer belong to a unit.
    while (!_time_queue.empty() && _time_queue.front().position + _time_queue.front().length <= _bytes_consumed) {
        _time_queue.pop_front();
    }
    // Rewinding an empty buffer costs nothing and saves Append from moving bytes later.
    if (_read == _fill) _read = _fill = 0;
}

// Returns the complete unit at the read position without consuming it, or null when more data is
// needed. A found unit is remembered, so repeated calls give the same answer until Consume or
// ClearBuffer.
const uint8_t* CMPEGDecompressor::NextUnit(size_t* length, bool) {
    const size_t available = Buffered();
    if (available == 0) return nullptr;
    if (_scan_state == kUnitComplete) {
        *length = _unit_length;
        return BufferedData();
    }
    size_t scanned = available;
    const uint8_t* data = BufferedData();
    const uint8_t* unit = ScanAccessUnit(data, &scanned, _scan_offset, &_scan_state, &_scan_type);
    if (unit != nullptr && _scan_state == kUnitComplete) {
        // The scanner may have resumed inside the unit; the unit runs from the read position.
        _unit_length = size_t(unit - data) + scanned;
        *length = _unit_length;
        return data;
    }
    // Start codes are four bytes and a picture's type lies two bytes further: the last five bytes
    // are scanned again when more data arrives.
    _scan_offset = std::max(_scan_offset, available >= 5 ? available - 5 : size_t(0));
    return nullptr;
}

// Delivers each complete unit, then settles what is left: final_flag treats the rest as a last
// whole picture, clearing throws it away, and with neither it waits for more data.
void CMPEGDecompressor::ProcessBuffered(bool final_flag, bool clearing) {
    if (Buffered() == 0) return;
    while (Buffered() > 0) {
        size_t length = 0;
        const uint8_t* unit = NextUnit(&length, final_flag);
        if (unit != nullptr) {
            const HRESULT hr = DeliverPicture(unit, length, _preroll);
            // Consumed only after delivery, because the unit points into _buffer and its stream
            // position is worked out from the read position. It is consumed on failure too, so a
            // bad unit is not tried again.
            Consume(length);
            if (FAILED(hr)) return;
            continue;
        }
        // A lone sequence end code is no unit for the scanner and would otherwise block the data
        // behind it.
        if (IsSequenceEnd(BufferedData(), Buffered())) {
            Consume(4);
            continue;
        }
        break;
    }
    if (Buffered() == 0) return;
    if (final_flag) {
        DeliverPicture(BufferedData(), Buffered(), _preroll);
        ClearBuffer();
    } else if (clearing) {
        ClearBuffer();
    }
}

void CMPEGDecompressor::ApplyTimeQueue(int64_t unit_position) {
    // Finds the sample in which the unit begins. A sample at position 1000 with 500 bytes gives
    // its time to a unit starting at 1200; the entry is then removed, so another unit starting at
    // 1400 gets no time and follows the frame grid.
    while (!_time_queue.empty() && _time_queue.front().position + _time_queue.front().length <= unit_position) {
        _time_queue.pop_front();
    }
    if (_time_queue.empty() || _time_queue.front().position > unit_position) return;
    AnchorTime(_time_queue.front().start);
    _time_queue.pop_front();
}

void CMPEGDecompressor::AnchorTime(REFERENCE_TIME time) {
    if (_anchor_frame >= 0) {
        // d is how much more time passed between two stamps than the decode calls between them
        // account for. With 400000 per frame, stamps of 0 and 4003010 ten calls apart give d =
        // 3010.
        const int64_t d = (time - FrameTime(_decode_calls)) - (_anchor_time - FrameTime(_anchor_frame));
        if (std::abs(d) > kSpreadLimit) {
            // For d = 3010, u is 200: fourteen slots get 200 and the last gets 210, so the sum is
            // exactly d in spite of the rounded division. Slots are added to, since earlier
            // corrections may still be pending.
            const int64_t u = d / kCorrectionSlots;
            for (int i = 0; i < kCorrectionSlots - 1; ++i) _corrections[i] += u;
            _corrections[kCorrectionSlots - 1] += d - (kCorrectionSlots - 1) * u;
        } else {
            _corrections[0] += d;
        }
    }
    _anchor_time = time;
    _anchor_frame = _decode_calls;
}

bool CMPEGDecompressor::SequenceChanges(const uint8_t* unit, size_t length, VIDEOINFOHEADER2* format) const {
    // Seven bytes are the least that hold the start code and the three bytes with width and
    // height. The result parameter is written only when true is returned.
    if (length <= 6 || Be32(unit) != 0x000001B3) return false;
    VIDEOINFOHEADER2 picture = _current;
    const bool mpeg2 = m_pInput == nullptr || m_pInput->CurrentMediaType().subtype != MEDIASUBTYPE_MPEG1Payload;
    if (FAILED(PictureFormatFromSequenceHeader(&picture, unit, length, _size_mode, mpeg2))) return false;
    const BITMAPINFOHEADER& a = picture.bmiHeader;
    const BITMAPINFOHEADER& b = _current.bmiHeader;
    const bool same = a.biWidth == b.biWidth && (a.biHeight == b.biHeight || a.biHeight == -b.biHeight) &&
                      a.biCompression == b.biCompression &&
                      (picture.dwInterlaceFlags & 1) == (_current.dwInterlaceFlags & 1) &&
                      picture.dwPictAspectRatioX == _current.dwPictAspectRatioX &&
                      picture.dwPictAspectRatioY == _current.dwPictAspectRatioY;
    if (same) return false;
    *format = picture;
    return true;
}

// Handles one unit; a null unit makes the decoder give up the picture it still holds. Returns
// S_FALSE after delivering such a flushed picture and S_OK for a normal one, for a unit that
// yields no picture and for one dropped because the output does not fit.
HRESULT CMPEGDecompressor::DeliverPicture(const uint8_t* unit, size_t length, bool preroll) {
    if (unit != nullptr && length > 0) {
        const uint8_t* headers = FirstStartCode(unit, length);
        const size_t header_length = length - size_t(headers - unit);
        VIDEOINFOHEADER2 changed{};
        if (SequenceChanges(headers, header_length, &changed)) {
            // The last picture of the old sequence must leave while _current, the rate and the
            // output type still describe it. The inner call has no unit, so it does not come back
            // here.
            DeliverPicture(nullptr, 0, preroll);
            // Taken with the old rate, before ResetDecoder sets the new one. After frame 99 at
            // 400000 per frame and no offset this is 40000000, and the new sequence counts from
            // frame 0 on top of it, so time runs on unbroken.
            _time_offset = GridTimeOfNext();
            _last_frame = -1;
            ResetInterpolation();
            size_t sequence_length = header_length;
            const uint8_t* sequence = FindSequenceHeader(headers, &sequence_length);
            if (sequence == nullptr) {
                sequence = headers;
                sequence_length = header_length;
            }
            ResetDecoder(&changed, sequence, uint32_t(sequence_length));
        } else if (!_whole_pictures) {
            // Here the unit must lie in _buffer, as the position is a pointer difference. Whole
            // pictures come from sample memory instead, and Receive has already anchored their
            // time.
            ApplyTimeQueue(_bytes_consumed + int64_t(unit - BufferedData()));
        }
    }

    // While the filter below keeps a type of another picture size, no picture is written into its
    // buffers: they are dropped until the stream's size fits again.
    if (!OutputFitsPictures()) return S_OK;

    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    // An uncommitted allocator is committed and asked just once more.
    if (hr == VFW_E_NOT_COMMITTED && m_pOutput->Allocator() != nullptr) {
        m_pOutput->Allocator()->Commit();
        hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    }
    if (FAILED(hr)) return hr;

    AM_MEDIA_TYPE* attached = nullptr;
    // The filter below can attach a new type to the buffer it hands out; this very picture must
    // then be written in that layout. The returned type belongs to the caller and has to be freed.
    if (out->GetMediaType(&attached) == S_OK && attached != nullptr) {
        const BITMAPINFOHEADER* header = BitmapHeaderOf(*attached);
        int format = 0, variant = 0;
        if (header != nullptr && SUCCEEDED(FourccToFormat(header->biCompression, header->biBitCount, &format, &variant))) {
            _out.format = format;
            _out.variant = variant;
            // For a packed 640x480 picture of 1228800 bytes the division gives 2560 bytes a row. A
            // height of 0 is excluded as it would divide by zero.
            if (!_stride_fixed && header->biHeight != 0) {
                // A planar picture's stride is its luma plane's row; image size over height would
                // count the chroma planes too.
                _out.stride = IsPlanarPair(format, variant) ? header->biWidth
                                                            : std::abs(LONG(header->biSizeImage) / header->biHeight);
            }
        }
        DeleteMediaType(attached);
    }

    out->SetActualDataLength(LONG(m_pOutput->CurrentMediaType().GetSampleSize()));
    const int64_t n = std::max(_last_frame + 1, _first_frame);
    BYTE* buffer = nullptr;
    out->GetPointer(&buffer);
    LONG index = LONG(n);
    hr = DecodeUnit(unit, length, buffer, &index);
    if (SUCCEEDED(hr) && hr != SEQDEC_S_NO_PICTURE) {
        const bool first_after_start = _last_frame < 0;
        _last_frame = n;
        // The start uses the offset before this picture's correction and the stop the offset after
        // it, so the stop equals the next start. For frame 5 at 400000 with a correction of 200,
        // the picture lasts from 2000000 to 2400200.
        REFERENCE_TIME start = FrameTime(n) + _time_offset;
        _time_offset += _corrections[0];
        REFERENCE_TIME stop = FrameTime(n + 1) + _time_offset;
        // Each delivered picture uses up one slot and the remaining ones move forward.
        std::move(std::begin(_corrections) + 1, std::end(_corrections), std::begin(_corrections));
        _corrections[kCorrectionSlots - 1] = 0;
        out->SetTime(&start, &stop);
        int64_t media_start = start;
        TimeToFrame(&media_start);
        int64_t media_stop = media_start + 1;
        out->SetMediaTime(&media_start, &media_stop);
        out->SetSyncPoint(TRUE);
        // Pictures that start before time zero are marked as preroll, so they are decoded but not
        // meant to be shown.
        out->SetPreroll(preroll || start < 0);
        out->SetDiscontinuity(_discontinuity_pending || first_after_start);
        _discontinuity_pending = false;
        // Only the first picture after a change carries the new type; the following ones inherit
        // it.
        if (m_typeChanged) {
            out->SetMediaType(&m_pOutput->CurrentMediaType());
            m_typeChanged = false;
        }
        const HRESULT delivered = m_pOutput->Deliver(out);
        out->Release();
        if (FAILED(delivered)) return delivered;
        return hr == S_OK ? S_FALSE : S_OK;
    }
    out->Release();
    return FAILED(hr) ? hr : S_OK;
}

// True when the decoder can write straight into the output buffer, which takes a matching layout
// and an address on a 16-byte boundary. Otherwise DecodeUnit goes through _picture and the
// converter.
bool CMPEGDecompressor::DirectCase(const BYTE* destination) const {
    return ((_out.format == 7 && _out.variant == 1) || _out.format == 4) &&
           (reinterpret_cast<uintptr_t>(destination) & 15) == 0;
}

HRESULT CMPEGDecompressor::DecodeUnit(const uint8_t* data, size_t length, BYTE* destination, LONG* index) {
    if (!_decoder) return E_FAIL;
    // Counted for skipped and starting calls too, because AnchorTime measures elapsed frames in
    // decode calls.
    ++_decode_calls;
    if (!_direct_mode && _skip_count > 0 && data != nullptr && length > 0) {
        SequenceInfo info{};
        auto matrices = std::make_unique<QuantMatrixBlock>();
        std::memset(matrices.get(), 0, sizeof *matrices);
        ParseVideoHeaders(data, length, &info, matrices.get());
        // Type 3 is a B picture. No later picture is predicted from it in MPEG-1 and MPEG-2, so it
        // can be left out without damaging the following ones.
        if (info.picture_coding_type == 3) {
            int64_t d = 0;
            GetFrameDuration(&d);
            // A skipped picture uses up no frame number, so its duration goes into the offset;
            // otherwise all later pictures would come one frame early.
            _time_offset += d;
            --_skip_count;
            _discontinuity_pending = true;
            return SEQDEC_S_NO_PICTURE;
        }
    }
    const int32_t width = _current.bmiHeader.biWidth;
    const int32_t height = std::abs(_current.bmiHeader.biHeight);
    if (width <= 0 || height <= 0 || destination == nullptr) return E_FAIL;
    const bool direct = DirectCase(destination);
    const ColourConverter& converter = Converter();
    if (!direct && converter.convert == nullptr) return E_FAIL;

    BYTE* target = destination;
    LONG stride = 0;
    if (direct) {
        stride = _out.stride != 0 ? _out.stride : 2 * width;
        // Bottom-up output starts at the last row and steps backwards: at 720x480 with a stride of
        // 1440 the first line is written at offset 1440 * 479 = 689760.
        if (_bottom_up) {
            target += ptrdiff_t(stride) * (height - 1);
            stride = -stride;
        }
    } else {
        // YUY2 needs two bytes for each pixel; the 64 extra bytes leave room to move the start up
        // by as much as 31 bytes to a 32-byte boundary.
        const size_t size = size_t(2) * width * height + 64;
        if (_picture.size() < size) _picture.resize(size);
        target = reinterpret_cast<BYTE*>((reinterpret_cast<uintptr_t>(_picture.data()) + 31) & ~uintptr_t(31));
        stride = 2 * width;
    }

    const bool flush = data == nullptr || length == 0 || (length == 4 && IsSequenceEnd(data, length));
    const uint8_t* input = flush ? kSequenceEnd : data;
    const size_t input_length = flush ? 4 : length;
    // A pending start takes precedence over a flush: a freshly initialised decoder has no picture
    // to give up.
    const LONG kind = _prime_pending ? kDecodeStartWithPicture : (flush ? kDecodeFlush : kDecodeNextPicture);
    // Cleared before the call, so an exception in the decoder does not cause a second start.
    _prime_pending = false;

    LONG consumed = 0, result = 0;
    try {
        _decoder->SetOutputFormat(_size_mode == kQuarterSize ? 1 : 0, kDecoderYuy2);
        _decoder->SetupStride(stride);
        _decoder->Decode(kind, const_cast<BYTE*>(input), LONG(input_length), target, 3, 2, &consumed, &result);
    } catch (...) {
        // After an exception the picture is filled with black and delivered like any other, since
        // result is still 0. Each word covers two pixels, and a negative stride leads through the
        // rows from the bottom up.
        BYTE* row = target;
        for (int32_t y = 0; y < height; ++y, row += stride) {
            uint32_t* words = reinterpret_cast<uint32_t*>(row);
            std::fill(words, words + width / 2, kBlackYuy2);
        }
    }
    if (result < 0) return E_FAIL;
    if (kind == kDecodeStartWithPicture) {
        if (index != nullptr) *index = 0;
        return SEQDEC_S_NO_PICTURE;
    }
    if (!direct) {
        FrameDescriptor source{width, height, 2 * width, target, nullptr, nullptr, 7, 1,
                               int32_t(_current.dwInterlaceFlags & 1)};
        const bool rgb = IsRgbFormat(_out.format);
        // The sign of the height tells the converter the row order. With _out.height 480, inverted
        // RGB gives -480, and _bottom_up on top of that turns it back to 480.
        int32_t out_height = std::abs(_out.height);
        if (_invert_rgb && rgb) out_height = -_out.height;
        if (_bottom_up) out_height = -out_height;
        FrameDescriptor target_frame{_out.width, out_height, _out.stride, destination, nullptr, nullptr,
                                     _out.format, _out.variant, _interlace_mode};
        CompleteFrameDescriptor(&target_frame, converter.frame_size);
        if (FAILED(converter.convert(&source, &target_frame, _quality * kQualityScale))) return E_FAIL;
    }
    // The two success codes differ so that DeliverPicture can tell a flushed picture from one that
    // came with new data.
    return flush ? S_OK : SEQDEC_S_PICTURE;
}

HRESULT CMPEGDecompressor::Receive(IMediaSample* sample) {
    // Settings that may change while running are read under the same lock that sets them.
    CAutoLock lock(&_settings_lock);
    // S_FALSE tells the sender to stop sending samples.
    if (_flushing || !_streaming) return S_FALSE;
    BYTE* raw = nullptr;
    sample->GetPointer(&raw);
    size_t length = size_t(std::max<LONG>(sample->GetActualDataLength(), 0));
    const bool sync_point = sample->IsSyncPoint() == S_OK;
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    REFERENCE_TIME start = GridTimeOfNext(), stop = 0;
    bool timed = false;
    // Only times on sync points are used; otherwise start keeps the grid time, so the timeline
    // goes on from the last picture.
    if (sync_point && SUCCEEDED(sample->GetTime(&start, &stop))) timed = true;
    if (discontinuity) _resync = true;

    // Settles old data before the new sample is added. If the sample begins a unit, the buffered
    // rest is a whole picture and is delivered, with the preroll flag of its own sample. If not, a
    // break in the stream makes the rest useless, as its continuation will not come.
    ProcessBuffered(BeginsUnit(raw, length), _resync || discontinuity);
    if (length == 0 || raw == nullptr) return S_OK;

    const uint8_t* data = raw;
    if (_resync && (sync_point || !discontinuity)) {
        // The byte order is determined when synchronising and then applied to later samples until
        // the next resync.
        _byte_swapped = LooksWordSwapped(raw, length);
        if (_byte_swapped) {
            _swapped.assign(raw, raw + length);
            SwapWords(_swapped.data(), length);
            data = _swapped.data();
        }
        const uint8_t* found = data;
        size_t rest = length;
        const HRESULT hr = FindRandomAccessPoint(&found, &rest);
        if (SUCCEEDED(hr)) {
            bool ready = true;
            // Success other than S_OK calls for the header from the input type. It is put in the
            // buffer ahead of the sample's data, and the resets below do not touch the buffer
            // contents.
            if (hr != S_OK) {
                const uint8_t* header = nullptr;
                uint32_t header_length = 0;
                ready = SUCCEEDED(SequenceHeaderOf(m_pInput->CurrentMediaType(), &header, &header_length)) &&
                        header_length > 0 && SUCCEEDED(Append(header, header_length));
            }
            if (ready) {
                data = found;
                length = rest;
                _skip_count = 0;
                // With frames counted from 0 again, this makes the first picture start at the
                // sample's time.
                _time_offset = start;
                ResetInterpolation();
                _last_frame = -1;
                ResetDecoder(nullptr, nullptr, 0);
                _resync = false;
            }
        }
    } else if (_byte_swapped) {
        _swapped.assign(raw, raw + length);
        SwapWords(_swapped.data(), length);
        data = _swapped.data();
    }
    // No entry point in this sample: drop it and try the next.
    if (_resync) {
        ClearBuffer();
        return S_OK;
    }

    if (timed) {
        // A whole picture is the next thing decoded, so its time applies at once. Otherwise the
        // time is queued under the position its first byte is about to get, which is why this must
        // come before Append.
        if (_whole_pictures) AnchorTime(start);
        else _time_queue.push_back({_bytes_consumed + int64_t(Buffered()), start, uint32_t(length)});
    }
    _preroll = sample->IsPreroll() == S_OK;
    if (_whole_pictures) {
        DeliverPicture(data, length, _preroll);
        return S_OK;
    }
    if (FAILED(Append(data, length))) {
        // Too much without a complete picture: start again at the next random-access point.
        _resync = true;
        ClearBuffer();
        return S_OK;
    }
    ProcessBuffered(false, false);
    return S_OK;
}

HRESULT CMPEGDecompressor::EndOfStream() {
    {
        CAutoLock lock(&_settings_lock);
        if (!_flushing && _streaming) {
            // The end code closes the last unit, which the scanner could not call complete without
            // something after it. The null unit below then brings out the picture the decoder
            // still holds.
            if (!_whole_pictures && Buffered() > 0 && SUCCEEDED(Append(kSequenceEnd, sizeof kSequenceEnd))) {
                ProcessBuffered(true, false);
            }
            DeliverPicture(nullptr, 0, _preroll);
        }
    }
    return m_pOutput->DeliverEndOfStream();
}

// A sample may still be on its way through Receive while the flush begins: its data is dropped
// at the end of the flush, when no sample is under way any more.
HRESULT CMPEGDecompressor::BeginFlush() {
    // Set without the lock: a Receive that holds it may be waiting for a buffer from below, and
    // passing the flush on is what releases it.
    _flushing = true;
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CMPEGDecompressor::EndFlush() {
    {
        CAutoLock lock(&_settings_lock);
        // Frame numbers and decoder start afresh, and _resync makes the next sample supply the
        // entry point and the new time base. The lock is released before the filter below is told.
        if (_flushing) {
            ClearBuffer();
            _resync = true;
            _flushing = false;
            _last_frame = -1;
            ResetDecoder(nullptr, nullptr, 0);
        }
    }
    return m_pOutput->DeliverEndFlush();
}

}  // namespace fw::mpeg
