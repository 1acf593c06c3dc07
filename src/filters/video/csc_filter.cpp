/*
 * Converts uncompressed frames between pixel layouts, either as a filter in a graph or directly on
 * two buffers supplied by a caller. In a graph, CheckInputType records the input and marks the
 * outputs its table row allows, GetMediaType offers them, CheckTransform records the chosen
 * output, and Transform hands the frames to Convert. In direct use the order is ConfigureFormats,
 * ConvertFrame, ReleaseFormats, and CheckInputType and CheckTransform refuse types meanwhile. Both
 * routes share _input, _output and Convert. Changes to these descriptions set _needs_check, so
 * that ValidateFormats tests the pair again before the library sees the next frame.
 */
#include "filters/video/csc_filter.h"

#include <cstdlib>

#include "components/colour/colour.h"
#include "filters/video/convert_pages.h"
#include "filters/video/created.h"
#include "filters/video/libraries.h"
#include "filters/video/settings_stream.h"
#include "filters/video/video_types.h"
#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/uuids.h"

namespace fw::video {

namespace {

// A quality runs from 0 to 63; Convert multiplies it by kQualityScale, so the library receives 0
// to 9954.
constexpr LONG kMaxQuality = 63;
constexpr LONG kQualityScale = 158;
constexpr LONG kParamExclusive = 3;
constexpr LONG kParamAllowWider = 118;
constexpr LONG kParamAlpha = 120;
constexpr LONG kParamDefaultFormat = 1001;

// Places the FOURCC in the first field of the standard media subtype GUID, whose other fields are
// the same for all FOURCC subtypes.
constexpr GUID FourccSubtype(uint32_t fourcc) {
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Describes a layout in two vocabularies: subtype, compression, bit_count and planes go into the
// media types that GetMediaType builds, while code and order are the pair held in a
// FrameDescriptor. The entry at index i serves positions 2i and 2i + 1. RGB32 and ARGB32 have the
// same code and order, so only the subtype tells them apart.
struct OutputLayout {
    GUID subtype;
    uint32_t compression;
    WORD bit_count;
    WORD planes;
    int32_t code;
    int32_t order;
};

// One entry per pair of positions.
const OutputLayout kOutputs[kOutputPositions / 2] = {
    {MEDIASUBTYPE_UYVY, MakeFourcc('U', 'Y', 'V', 'Y'), 16, 1, kFormat422, kOrderChromaFirst},
    {MEDIASUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16, 1, kFormat422, kOrderLumaFirst},
    {MEDIASUBTYPE_RGB24, kFourccRgb, 24, 1, kFormatRgb24, kOrderLumaFirst},
    {MEDIASUBTYPE_RGB32, kFourccRgb, 32, 1, kFormatRgb32, kOrderLumaFirst},
    {MEDIASUBTYPE_ARGB32, kFourccRgb, 32, 1, kFormatRgb32, kOrderLumaFirst},
    {FourccSubtype(MakeFourcc('P', '4', '2', '0')), MakeFourcc('P', '4', '2', '0'), 12, 3, kFormatPlanar420,
     kOrderPlanar},
    {FourccSubtype(MakeFourcc('P', '4', '1', '1')), MakeFourcc('P', '4', '1', '1'), 12, 3, kFormatPlanar411,
     kOrderPlanar},
    {FourccSubtype(MakeFourcc('P', '4', '2', '2')), MakeFourcc('P', '4', '2', '2'), 16, 3, kFormat422,
     kOrderPlanar},
    {MEDIASUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 24, 1, kFormatPacked444, kOrderLumaFirst},
    {FourccSubtype(MakeFourcc('Y', 'U', 'V', 'A')), MakeFourcc('Y', 'U', 'V', 'A'), 32, 1, kFormatPacked444Alpha,
     kOrderLumaFirst},
    {MEDIASUBTYPE_RGB565, kFourccRgb, 16, 1, kFormatRgb565, kOrderLumaFirst},
    {MEDIASUBTYPE_RGB555, kFourccRgb, 15, 1, kFormatRgb555, kOrderLumaFirst},
};

// Rows: input layout; columns: output layout, both in the order of kOutputs.
constexpr const char* kTable[kOutputPositions / 2] = {
    "xxxxxx.x.x..",  // UYVY
    "xxxxxx.x.x..",  // YUY2
    "xxxxxxx.....",  // RGB24
    "xxxxxxxx....",  // RGB32
    "xxxxxxxx....",  // ARGB32
    "xxxxxxxx.xx.",  // P420
    "xxxxxx.x.xx.",  // P411
    "xxxxxxxx.x..",  // P422
    "............",  // YUY2, 24 bits
    "xx...x.x....",  // YUVA
    "............",  // RGB565
    "............",  // RGB555
};

// FormatFromPosition for even positions; other positions leave the format as it is.
void FormatFromPosition(int position, FrameDescriptor* d) {
    if (position < 0 || position >= kOutputPositions || position % 2 != 0)
        return;
    // Position 8 yields the same pair as position 6, so a descriptor set from ARGB32 reads back
    // through FormatPosition as 6.
    d->formatCode = kOutputs[position / 2].code;
    d->componentOrder = kOutputs[position / 2].order;
}

}  // namespace

// The reverse lookup of kOutputs, written out as constants: moving an entry there also means
// changing the numbers here, in kTable and in the kParamDefaultFormat switches of SetParam and
// GetParam. The results are even and never 8; kOutputPositions stands for no match, and
// TableAllows rejects it by its range test.
int FormatPosition(int32_t code, int32_t order) {
    switch (code) {
        case kFormat422Alias:
        case kFormat422:
            // Three layouts share this code, so the component order decides: 2 for YUY2, 14 for
            // P422, 0 for UYVY.
            if (order == kOrderLumaFirst)
                return 2;
            if (order == kOrderPlanar)
                return 14;
            if (order == kOrderChromaFirst)
                return 0;
            return kOutputPositions;
        case kFormatPlanar420:
            return 10;
        case kFormatPlanar411:
            return 12;
        case kFormatRgb24:
            return 4;
        case kFormatRgb555:
            return 22;
        case kFormatRgb565:
            return 20;
        case kFormatRgb32:
            return 6;
        case kFormatPacked444:
            return order == kOrderLumaFirst ? 16 : kOutputPositions;
        case kFormatPacked444Alpha:
            return order == kOrderLumaFirst ? 18 : kOutputPositions;
        default:
            return kOutputPositions;
    }
}

// Halving the positions drops the choice of header, so both positions of a pair get the same
// answer. From 10 (P420) to 20 (RGB565) reads row 5, column 10, an 'x'; from 4 (RGB24) to 20 reads
// row 2, column 10, a dot, and is refused.
bool TableAllows(int from, int to) {
    if (from < 0 || from >= kOutputPositions || to < 0 || to >= kOutputPositions)
        return false;
    return kTable[from / 2][to / 2] == 'x';
}

// If BindColorLibrary answers false, Created constructs nothing, returns null and reports
// E_OUTOFMEMORY through hr.
CUnknown* ColorSpaceConverterFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Created<ColorSpaceConverterFilter>(lib::BindColorLibrary(), outer, hr);
}

ColorSpaceConverterFilter::ColorSpaceConverterFilter(IUnknown* outer, HRESULT* hr)
    : ConvertFilterBase("Talverne CSC", outer, CLSID_ColorSpaceConverter), CPersistStream(outer, hr) {}

// Order and widths must match ReadFromStream, which expects these four values as ten bytes;
// changing either side alone makes stored settings unreadable.
HRESULT ColorSpaceConverterFilter::WriteToStream(IStream* stream) {
    SettingsWriter out;
    out.Byte(_bottom_up);
    out.Word(_default_position);
    out.Byte(_exclusive);
    out.Word(_quality);
    return out.WriteTo(stream);
}

HRESULT ColorSpaceConverterFilter::ReadFromStream(IStream* stream) {
    SettingsReader in;
    const HRESULT hr = in.ReadFrom(stream, 10);
    if (FAILED(hr))
        return hr;
    // Taken once the bytes have arrived, so a failed read changes no member. SetParam holds the
    // same lock while it writes these fields.
    CAutoLock lock(&m_csReceive);
    _bottom_up = in.Byte();
    const int32_t position = in.Word();
    _exclusive = in.Byte();
    const int32_t quality = in.Word();
    // A position that is odd or outside 0 to 22 falls back to 2, so a stored 7 or 24 loads as
    // YUY2. A quality outside 0 to 63 becomes 63.
    _default_position = position >= 0 && position <= 22 && position % 2 == 0 ? position : 2;
    _quality = quality >= 0 && quality <= kMaxQuality ? quality : kMaxQuality;
    _needs_check = true;
    return S_OK;
}

// The casts pick the base subobject that belongs to the requested interface, which matters because
// the class has several interface bases with different addresses. IID_IFilterSelf yields the
// filter's own IBaseFilter pointer, and identifiers not listed go on to the base class.
HRESULT ColorSpaceConverterFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IColorConvertDirect::kIid)
        return GetInterface(static_cast<IColorConvertDirect*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IBooleanOption::kIid)
        return GetInterface(static_cast<IBooleanOption*>(this), object);
    if (iid == IID_IFilterSelf)
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    return ConvertFilterBase::NonDelegatingQueryInterface(iid, object);
}

HRESULT ColorSpaceConverterFilter::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_CscPropertyPage);
}

// More than a test: an accepted type becomes the current input, replaces the set of enabled
// outputs and renegotiates a connected output. Types are refused while direct formats are
// configured, because both uses work on _input and _output.
HRESULT ColorSpaceConverterFilter::CheckInputType(const CMediaType* mt) {
    if (_direct_configured || mt == nullptr || mt->majortype != MEDIATYPE_Video || !IsAcceptedSubtype(mt->subtype))
        return E_INVALIDARG;
    FrameDescriptor described;
    if (FAILED(DescribeType(*mt, &described)))
        return E_INVALIDARG;
    const int row = FormatPosition(described.formatCode, described.componentOrder);
    if (row == kOutputPositions)
        return E_INVALIDARG;
    // Copies the table row of this input into _enabled, where GetMediaType looks up what it may
    // offer.
    for (int p = 0; p < kOutputPositions; ++p)
        _enabled[p] = TableAllows(row, p);
    TakeInputType(*mt);
    // ReconnectOutput reads the picture size from the input pin's current type, so the new type
    // has to be stored there first.
    m_pInput->CurrentMediaType() = *mt;
    const HRESULT hr = ReconnectOutput();
    // While streaming, other success codes are folded into S_OK; otherwise the result of the
    // reconnection is passed on unchanged.
    if (_streaming && SUCCEEDED(hr))
        return S_OK;
    return hr;
}

// The position asked for counts enabled entries, starting at _default_position, and is not an
// index into kOutputs. With UYVY input and preference 2, requests 0 to 9 give positions 2 to 11,
// 10 and 11 give 14 and 15, 12 and 13 give 18 and 19, 14 and 15 give 0 and 1, and 16 ends the
// list.
HRESULT ColorSpaceConverterFilter::GetMediaType(int position, CMediaType* mt) {
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    // Exclusive mode leaves two offers; for an even, enabled preference they are that layout with
    // either header kind.
    if (position >= kOutputPositions || (_exclusive && position > 1))
        return VFW_S_NO_MORE_ITEMS;
    // Walk the enabled positions from the preferred one round to where it started.
    int chosen = -1;
    int count = 0;
    for (int i = 0; i < kOutputPositions && chosen < 0; ++i) {
        const int p = (_default_position + i) % kOutputPositions;
        // The counter moves on enabled positions only, because && skips the increment for the
        // others.
        if (_enabled[p] && count++ == position)
            chosen = p;
    }
    if (chosen < 0)
        return VFW_S_NO_MORE_ITEMS;
    VIDEOINFOHEADER2 header;
    if (FAILED(ReadVideoHeader(&header, m_pInput->CurrentMediaType())))
        return E_UNEXPECTED;
    const OutputLayout& layout = kOutputs[chosen / 2];
    header.bmiHeader.biCompression = layout.compression;
    header.bmiHeader.biBitCount = layout.bit_count;
    header.bmiHeader.biPlanes = layout.planes;
    // Width becomes bytes before the height is applied, so a fraction is dropped per row. P420 at
    // 720 x 576 gives 12 * 720 / 8 = 1080 bytes, times 576 = 622080. The height may be negative,
    // hence the absolute value.
    header.bmiHeader.biSizeImage =
        DWORD(layout.bit_count * header.bmiHeader.biWidth / 8 * std::abs(header.bmiHeader.biHeight));
    const HRESULT hr = BuildVideoType(mt, header, chosen % 2 == 0 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo,
                                      _input.interlaceCode);
    if (FAILED(hr))
        return hr;
    // RGB32 and ARGB32 agree in compression, bit count and planes, so the header alone could not
    // name the subtype.
    mt->SetSubtype(&layout.subtype);
    mt->SetTemporalCompression(FALSE);
    return S_OK;
}

// Accepting a type also records it in _output, which later frames are converted to. The first
// argument is ignored: the comparison is with _input, so the input must have been settled before.
HRESULT ColorSpaceConverterFilter::CheckTransform(const CMediaType*, const CMediaType* out) {
    if (_direct_configured || out == nullptr)
        return E_INVALIDARG;
    VIDEOINFOHEADER2 header;
    if (FAILED(ReadVideoHeader(&header, *out)))
        return E_INVALIDARG;
    FrameDescriptor described;
    if (FAILED(DescribeType(*out, &described)))
        return E_INVALIDARG;
    const LONG width = header.bmiHeader.biWidth;
    // A narrower output is refused outright; a wider one passes only with the option set or during
    // a reconnection. For an input width of 720, 704 fails and 768 depends on those two flags.
    if (width != _input.width && (width < _input.width || (!_allow_wider_output && !_reconnecting)))
        return E_UNEXPECTED;
    if (std::abs(header.bmiHeader.biHeight) != std::abs(_input.height))
        return E_UNEXPECTED;
    int position = FormatPosition(described.formatCode, described.componentOrder);
    // FormatPosition gives 6 for ARGB32 too. Without this step an exclusive preference of 8 could
    // never be met, and a preference of 6 would let ARGB32 through.
    if (out->subtype == MEDIASUBTYPE_ARGB32)
        position = 8;
    if (position == kOutputPositions)
        return E_UNEXPECTED;
    if (_exclusive && !_reconnecting && position != _default_position)
        return E_UNEXPECTED;
    _output.formatCode = described.formatCode;
    _output.componentOrder = described.componentOrder;
    // The picture keeps the input's width even in a wider surface, whose row length is carried by
    // the stride; ValidateFormats demands equal widths.
    _output.width = _input.width;
    _output.height = header.bmiHeader.biHeight != 0 ? header.bmiHeader.biHeight : _input.height;
    _output.interlaceCode = InterlaceCodeFromType(*out);
    _output.stride = described.stride;
    // The stride now comes from the media type, so later changes of layout or width through
    // SetParam may clear it.
    _output_stride_fixed = false;
    _needs_check = true;
    return S_OK;
}

HRESULT ColorSpaceConverterFilter::Transform(IMediaSample* in, IMediaSample* out) {
    FrameDescriptor input, output;
    const HRESULT prepared = PrepareSamples(in, out, &input, &output);
    if (FAILED(prepared))
        return prepared;
    return Convert(input, output);
}

// Orientation, preparation, alpha and the library call for one frame.
HRESULT ColorSpaceConverterFilter::Convert(FrameDescriptor input, FrameDescriptor output) {
    // Returns at once while _needs_check is clear, so an unchanged pair is not looked up for every
    // frame. Both descriptors are copies, and the sign changes below last for this frame only.
    const HRESULT valid = ValidateFormats();
    if (FAILED(valid))
        return valid;
    // A negative RGB height means top-down here, while other layouts count as top-down whatever
    // their sign. YUY2 at 576 into RGB32 at 576 compares true with false, so the output height
    // becomes -576.
    if (_inverted_rgb) {
        auto top_down = [](FrameDescriptor& d) {
            uint32_t fourcc = 0;
            int32_t bits = 0;
            if (FAILED(FourccFromFormat(d.formatCode, d.componentOrder, &fourcc, &bits)))
                return true;
            if (fourcc != kFourccRgb) {
                // Works through the reference, so the sign of a non-RGB height is really dropped
                // from the frame's descriptor.
                d.height = std::abs(d.height);
                return true;
            }
            return d.height < 0;
        };
        const bool input_top_down = top_down(input);
        const bool output_top_down = top_down(output);
        if (input_top_down != output_top_down)
            output.height = -output.height;
    }
    // This flip is applied on top of the one before: in the example above the height returns from
    // -576 to 576.
    if (_bottom_up)
        output.height = -output.height;
    colour::PrepareFrameDescriptor(&input);
    colour::PrepareFrameDescriptor(&output);
    // SetParam keeps _alpha within 0 to 255, so the cast loses nothing.
    if (output.componentOrder >= -2 && output.componentOrder <= 2)
        SetAlphaFill(&output, uint8_t(_alpha));
    return lib::Huewright(&input, &output, _quality * kQualityScale);
}

// Proposes a new type on the existing output connection. Size and timing come from the input
// header, the pixel layout from _output, and the subtype and kind of format block from the type in
// force. Without a connected output there is nothing to do, which counts as success.
HRESULT ColorSpaceConverterFilter::ReconnectOutput() {
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    VIDEOINFOHEADER2 in_header, out_header;
    if (FAILED(ReadVideoHeader(&in_header, m_pInput->CurrentMediaType())) ||
        FAILED(ReadVideoHeader(&out_header, m_pOutput->CurrentMediaType())))
        return E_INVALIDARG;
    VIDEOINFOHEADER2 header = in_header;
    uint32_t fourcc = 0;
    int32_t bits = 0;
    if (SUCCEEDED(FourccFromFormat(_output.formatCode, _output.componentOrder, &fourcc, &bits))) {
        header.bmiHeader.biCompression = fourcc;
        header.bmiHeader.biBitCount = WORD(bits);
    } else {
        // If the layout has no FOURCC, compression and bit count stay those of the connected type,
        // whose subtype is kept as well.
        header.bmiHeader.biCompression = out_header.bmiHeader.biCompression;
        header.bmiHeader.biBitCount = out_header.bmiHeader.biBitCount;
    }
    header.bmiHeader.biPlanes = IsPlanar(_output) ? 3 : 1;
    header.bmiHeader.biSizeImage = DWORD(header.bmiHeader.biBitCount * in_header.bmiHeader.biWidth / 8 *
                                         std::abs(in_header.bmiHeader.biHeight));
    CMediaType type;
    const HRESULT built =
        BuildVideoType(&type, header, m_pOutput->CurrentMediaType().formattype, _output.interlaceCode);
    if (FAILED(built))
        return built;
    type.SetTemporalCompression(FALSE);
    type.SetSubtype(&m_pOutput->CurrentMediaType().subtype);
    return DynamicReconnect(type, true);
}

// Cases that return S_OK at once need no follow-up; cases that break share the steps after the
// switch, which request a new check and, where needed, a reconnection.
HRESULT ColorSpaceConverterFilter::SetParam(LONG id, LONG value) {
    CAutoLock lock(&m_csReceive);
    if (IsWrongState())
        return VFW_E_WRONG_STATE;
    bool reconnect = false;
    switch (id) {
        case kConvertBottomUp:
            // Compared as bool, so any non-zero value equals a set flag: 1 followed by 5 is no
            // change.
            if (bool(value) == _bottom_up)
                return S_OK;
            _bottom_up = value != 0;
            break;
        case kConvertQuality:
            // Both -1 and 100 become 63. Correcting before the comparison lets such a value count
            // as unchanged when 63 is already set.
            if (value < 0 || value > kMaxQuality)
                value = kMaxQuality;
            if (value == _quality)
                return S_OK;
            _quality = value;
            break;
        case kParamExclusive:
            if (bool(value) == _exclusive)
                return S_OK;
            _exclusive = value != 0;
            break;
        case kFrameFourcc:
        case kFrameBitCount: {
            int32_t code = 0, order = 0;
            // Combines the one new property with the current layout into a full pair of code and
            // order; _output is written only if that succeeds.
            if (FAILED(FrameLayoutWith(_output, id, value, &code, &order)))
                return E_INVALIDARG;
            if (code == _output.formatCode && order == _output.componentOrder)
                return S_OK;
            _output.formatCode = code;
            _output.componentOrder = order;
            // The stride belonged to the old layout, so it is cleared unless kFrameStride or
            // ConfigureFormats has fixed it.
            if (!_output_stride_fixed)
                _output.stride = 0;
            // Becomes 24 when no position fits; GetMediaType takes it modulo 24 and so starts its
            // walk at position 0.
            _default_position = FormatPosition(code, order);
            reconnect = true;
            break;
        }
        case kFrameFormatCode:
        case kFrameComponentOrder: {
            // Code and order arrive one at a time, so the pair may pass through a combination the
            // table lacks. It is not refused here; ValidateFormats judges the result before the
            // next frame.
            int32_t& field = id == kFrameFormatCode ? _output.formatCode : _output.componentOrder;
            if (value == field)
                return S_OK;
            field = value;
            if (!_output_stride_fixed)
                _output.stride = 0;
            _default_position = FormatPosition(_output.formatCode, _output.componentOrder);
            break;
        }
        case kFrameWidth:
            if (value == _output.width)
                return S_OK;
            _output.width = value;
            if (!_output_stride_fixed)
                _output.stride = 0;
            break;
        case kFrameHeight:
            if (value == _output.height)
                return S_OK;
            _output.height = value;
            break;
        case kFrameStride:
            // Even an unchanged value has an effect: it marks the stride as fixed, so later
            // changes of layout or width keep it.
            _output.stride = value;
            _output_stride_fixed = true;
            break;
        case kFrameInterlace:
            if (value == _output.interlaceCode)
                return S_OK;
            _output.interlaceCode = value;
            break;
        case kParamAllowWider:
            // Only CheckTransform reads this flag, for types still to be proposed, so the recorded
            // formats need no new check.
            _allow_wider_output = value != 0;
            return S_OK;
        case kConvertInvertedRgb:
            if (bool(value) == _inverted_rgb)
                return S_OK;
            _inverted_rgb = value != 0;
            break;
        case kParamAlpha:
            if (value < 0 || value > 255)
                return E_INVALIDARG;
            if (value == _alpha)
                return S_OK;
            _alpha = value;
            break;
        // Takes a shorthand or a plain position. The shorthands 24, 25 and 32 lie above the last
        // position, 23, so the two cannot clash: 24 and 4 both select position 4, RGB24.
        case kParamDefaultFormat: {
            int position = value;
            switch (uint32_t(value)) {
                case 24:
                    position = 4;
                    break;
                case 25:
                    position = 8;
                    break;
                case 32:
                    position = 6;
                    break;
                case MakeFourcc('P', '4', '2', '0'):
                    position = 10;
                    break;
                case MakeFourcc('P', '4', '1', '1'):
                    position = 12;
                    break;
                case MakeFourcc('P', '4', '2', '2'):
                    position = 14;
                    break;
                case MakeFourcc('Y', 'U', 'Y', '2'):
                    position = 2;
                    break;
                case MakeFourcc('Y', 'U', 'V', 'A'):
                    position = 18;
                    break;
                case MakeFourcc('U', 'Y', 'V', 'Y'):
                    position = 0;
                    break;
                default:
                    break;
            }
            // A position number outside the list would make the offer walk start nowhere.
            if (position < 0 || position >= kOutputPositions)
                return E_INVALIDARG;
            _default_position = position;
            FormatFromPosition(position, &_output);
            // In exclusive mode CheckTransform accepts just the preferred position, so the
            // connection has to follow when the preference moves.
            reconnect = _exclusive;
            break;
        }
        default:
            return E_INVALIDARG;
    }
    _needs_check = true;
    if (id == kConvertBottomUp || id == kConvertQuality || id == kParamExclusive || id == kParamAlpha ||
        id == kParamDefaultFormat)
        SetDirty(TRUE);
    // Comes last, when the fields hold their new values, because ReconnectOutput builds its type
    // from _output.
    if (reconnect)
        ReconnectDue();
    return S_OK;
}

HRESULT ColorSpaceConverterFilter::GetParam(LONG id, LONG* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (id) {
        case kConvertBottomUp:
            *value = _bottom_up;
            return S_OK;
        case kParamExclusive:
            *value = _exclusive;
            return S_OK;
        case kConvertInvertedRgb:
            *value = _inverted_rgb;
            return S_OK;
        case kFrameWidth:
            *value = _output.width;
            return S_OK;
        case kFrameHeight:
            *value = _output.height;
            return S_OK;
        case kParamAlpha:
            *value = _alpha;
            return S_OK;
        case kParamDefaultFormat:
            // The reverse of the shorthands in SetParam. Positions 16, 20, 22 and the odd ones
            // have none, yet the call returns S_OK, so a caller can notice them only by presetting
            // its variable.
            switch (_default_position) {
                case 0:
                    *value = LONG(MakeFourcc('U', 'Y', 'V', 'Y'));
                    break;
                case 2:
                    *value = LONG(MakeFourcc('Y', 'U', 'Y', '2'));
                    break;
                case 4:
                    *value = 24;
                    break;
                case 6:
                    *value = 32;
                    break;
                case 8:
                    *value = 25;
                    break;
                case 10:
                    *value = LONG(MakeFourcc('P', '4', '2', '0'));
                    break;
                case 12:
                    *value = LONG(MakeFourcc('P', '4', '1', '1'));
                    break;
                case 14:
                    *value = LONG(MakeFourcc('P', '4', '2', '2'));
                    break;
                case 18:
                    *value = LONG(MakeFourcc('Y', 'U', 'V', 'A'));
                    break;
                default:
                    break;  // the caller's value stays
            }
            return S_OK;
        default:
            return FrameLayoutParam(_output, id, value);
    }
}

// Prepares conversion without a graph. The options are reset to their defaults, and ReleaseFormats
// does not bring the earlier ones back.
HRESULT ColorSpaceConverterFilter::ConfigureFormats(LONG input_code, LONG input_order, LONG input_stride,
                                                    LONG width, LONG height, LONG output_code, LONG output_order,
                                                    LONG output_stride) {
    // Comes first because both pins are dereferenced in the next test.
    if (GetPin(0) == nullptr || GetPin(1) == nullptr)
        return E_OUTOFMEMORY;
    if (m_pInput->IsConnected() || m_pOutput->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    _input = FrameDescriptor{width,      height,      input_stride, nullptr, nullptr, nullptr,
                             input_code, input_order, kInterlaceUnspecified};
    _output = FrameDescriptor{width,       height,       output_stride, nullptr, nullptr, nullptr,
                              output_code, output_order, kInterlaceUnspecified};
    _bottom_up = _inverted_rgb = _exclusive = _allow_wider_output = false;
    _quality = kMaxQuality;
    _default_position = 2;
    _alpha = 255;
    _streaming = false;
    _needs_check = true;
    _output_stride_fixed = _input_stride_fixed = true;
    // _needs_check was set above, so the new pair is really compared. ConvertFrame is opened only
    // after this succeeds.
    const HRESULT valid = ValidateFormats();
    if (FAILED(valid))
        return valid;
    _direct_configured = true;
    return S_OK;
}

HRESULT ColorSpaceConverterFilter::ValidateFormats() {
    if (!_needs_check)
        return S_OK;
    // Heights are compared without their sign, which carries only the orientation: 576 and -576
    // match.
    if (_input.width != _output.width || std::abs(_input.height) != std::abs(_output.height))
        return E_INVALIDARG;
    if (!TableAllows(FormatPosition(_input.formatCode, _input.componentOrder),
                     FormatPosition(_output.formatCode, _output.componentOrder)))
        return E_INVALIDARG;
    _needs_check = false;
    return S_OK;
}

// The buffers must cover the configured strides and height, as no sizes are passed. Only plane0 is
// supplied; the other planes are null when Convert calls PrepareFrameDescriptor. The pointers go
// into copies, so _input and _output never keep them.
HRESULT ColorSpaceConverterFilter::ConvertFrame(BYTE* source, BYTE* target) {
    if (!_direct_configured)
        return E_UNEXPECTED;
    FrameDescriptor input = _input, output = _output;
    input.plane0 = source;
    output.plane0 = target;
    input.plane1 = input.plane2 = output.plane1 = output.plane2 = nullptr;
    return Convert(input, output);
}

HRESULT ColorSpaceConverterFilter::ReleaseFormats() {
    // The descriptions stay behind, but media types are accepted again and replace them.
    _direct_configured = false;
    return S_OK;
}

HRESULT ColorSpaceConverterFilter::GetParamInterface(LONG which, IGetSetParam** params) {
    return AnswerParamInterface(this, GetPin(0) != nullptr ? m_pInput : nullptr, which, params);
}

}  // namespace fw::video
