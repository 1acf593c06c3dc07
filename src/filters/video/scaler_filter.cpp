/*
 * Resizes video frames through the scaler library, either between connected pins or for a direct
 * caller that hands over buffers. Type negotiation and SetParam keep the wanted size, layout and
 * options in `_input`, `_output` and the requested fields, and `_needs_init` tells that a library
 * init is pending. Both uses meet in Scale, which settles the row order, places the picture in the
 * visible rectangle, runs a pending init and scales. The two uses exclude each other: connected
 * pins refuse ConfigureFormats, and a configured filter refuses media types.
 */
#include "filters/video/scaler_filter.h"

#include <algorithm>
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

constexpr LONG kMaxQuality = 63;
constexpr LONG kDefaultQuality = 30;
constexpr LONG kHighestId = 119;
constexpr int32_t kMinSide = 8;
constexpr uint32_t kDefaultBackground = 0xFF000000;

bool IsYuvOutput(int32_t code) {
    // The two spans depend on the order of the format codes, so a code added between the bounds
    // gets the YUV background.
    return (code >= kFormat422Alias && code <= kFormat422) || (code >= kFormatPacked444 && code <= kFormatPacked444Alpha);
}

FrameDescriptor Described(const VIDEOINFOHEADER2& header, int32_t interlace) {
    // An unknown four-character code is not reported here: CheckTransform repeats the conversion
    // and rejects the type itself, and CheckInputType calls this after DescribeType has accepted
    // the type. Stride and planes keep their defaults.
    FrameDescriptor d;
    FormatFromFourcc(header.bmiHeader.biCompression, header.bmiHeader.biBitCount, &d.formatCode,
                     &d.componentOrder);
    d.width = header.bmiHeader.biWidth;
    d.height = header.bmiHeader.biHeight;
    d.interlaceCode = interlace;
    return d;
}

}  // namespace

CUnknown* ImageScalerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    // The argument binds the library before the object is made, because the constructor already
    // calls GridmoldCreate.
    return Created<ImageScalerFilter>(lib::BindScalerLibrary(), outer, hr);
}

ImageScalerFilter::ImageScalerFilter(IUnknown* outer, HRESULT* hr)
    : ConvertFilterBase("Talverne Image Scaler", outer, CLSID_ImageScaler),
      CPersistStream(outer, hr),
      _handle(lib::GridmoldCreate()) {
    SetBackground(kDefaultBackground);
    if (_handle == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

HRESULT ImageScalerFilter::WriteToStream(IStream* stream) {
    SettingsWriter out;
    // The order and widths here are the stream's format: 1 byte, four words of 4 bytes and 1 byte
    // make the 18 bytes that ReadFromStream asks for. A field added here has to be added there at
    // the same place.
    out.Byte(_low_pass);
    out.Word(_quality);
    out.Word(_output.interlaceCode);
    out.Word(_requested_width);
    out.Word(_requested_height);
    out.Byte(_bottom_up);
    return out.WriteTo(stream);
}

HRESULT ImageScalerFilter::ReadFromStream(IStream* stream) {
    SettingsReader in;
    const HRESULT hr = in.ReadFrom(stream, 18);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(&m_csReceive);
    _low_pass = in.Byte();
    const int32_t quality = in.Word();
    const int32_t interlace = in.Word();
    _requested_width = in.Word();
    _requested_height = in.Word();
    _bottom_up = in.Byte();
    // A quality out of range is replaced and not clamped: a stored 70 becomes 30, whereas SetParam
    // turns 70 into 63.
    _quality = quality >= 0 && quality <= kMaxQuality ? quality : kDefaultQuality;
    _output.interlaceCode = interlace >= 0 && interlace <= 3 ? interlace : 0;
    _needs_init = true;
    return S_OK;
}

// The YUV background is always the conversion of the RGB one; black by default.
void ImageScalerFilter::SetBackground(uint32_t rgb) {
    _background_rgb = rgb;
    // The bytes are converted in place: 0x102030 is split into 0x10, 0x20 and 0x30. Without the
    // CSC_RGB_YUV entry they stay as they are, which does not show because HasCropSupport is then
    // false and Scale uses no background.
    uint8_t c0 = uint8_t(rgb >> 16), c1 = uint8_t(rgb >> 8), c2 = uint8_t(rgb);
    lib::CSC_RGB_YUV(&c0, &c1, &c2);
    _background_yuv = 0xFF000000u + (uint32_t(c0) << 16) + (uint32_t(c1) << 8) + c2;
}

ImageScalerFilter::~ImageScalerFilter() {
    lib::GridmoldClose(_handle);
}

HRESULT ImageScalerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IFrameProcessDirect::kIid)
        return GetInterface(static_cast<IFrameProcessDirect*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IBooleanOption::kIid)
        return GetInterface(static_cast<IBooleanOption*>(this), object);
    return ConvertFilterBase::NonDelegatingQueryInterface(iid, object);
}

HRESULT ImageScalerFilter::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_ScalerPropertyPage);
}

HRESULT ImageScalerFilter::CheckInputType(const CMediaType* mt) {
    if (_direct_configured || mt == nullptr || mt->majortype != MEDIATYPE_Video || !IsAcceptedSubtype(mt->subtype))
        return E_INVALIDARG;
    VIDEOINFOHEADER2 header;
    FrameDescriptor described;
    if (FAILED(ReadVideoHeader(&header, *mt)) || FAILED(DescribeType(*mt, &described)))
        return E_INVALIDARG;
    // With the output connected, the library also has to accept scaling the new input to the size
    // in use. Without an output there is nothing to check yet, and CheckTransform asks the library
    // when an output type is proposed.
    if (GetFilterGraph() != nullptr && m_pOutput != nullptr && m_pOutput->IsConnected()) {
        FrameDescriptor in = Described(header, InterlaceCodeFromType(*mt));
        FrameDescriptor out = in;
        if (_requested_width != 0)
            out.width = _requested_width;
        if (_requested_height != 0)
            out.height = _requested_height;
        if (lib::GridmoldCheck(_handle, &in, &out, QualityArgument(), 0) < 0)
            return E_INVALIDARG;
    }
    TakeInputType(*mt);
    // Stored before the reconnection, because OutputType builds the new output type from the input
    // pin's current type. With the old type still there, the output would be offered the old
    // layout.
    m_pInput->CurrentMediaType() = *mt;
    const HRESULT hr = ReconnectOutput();
    if (_streaming && SUCCEEDED(hr))
        return S_OK;
    return hr;
}

HRESULT ImageScalerFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    // Positions 0 to 3 are four forms of one type: 0 and 1 carry the size, 2 and 3 carry size 0
    // and leave it open; even positions use VideoInfo2 and odd ones VideoInfo.
    if (position > 3)
        return VFW_S_NO_MORE_ITEMS;
    if (m_pInput == nullptr || !m_pInput->IsConnected())
        return E_INVALIDARG;
    return OutputType(position, mt);
}

HRESULT ImageScalerFilter::OutputType(int position, CMediaType* mt) {
    VIDEOINFOHEADER2 header;
    if (m_pInput == nullptr || FAILED(ReadVideoHeader(&header, m_pInput->CurrentMediaType())))
        return E_INVALIDARG;
    // Building a type also updates the size in `_output`, so even an enumeration of types has an
    // effect on the filter. A requested size of 0 follows the input.
    _output.width = _requested_width != 0 ? _requested_width : _input.width;
    _output.height = _requested_height != 0 ? _requested_height : _input.height;
    if (position < 2) {
        header.bmiHeader.biWidth = _output.width;
        header.bmiHeader.biHeight = std::abs(_output.height);
    } else {
        header.bmiHeader.biWidth = 0;
        header.bmiHeader.biHeight = 0;
    }
    // Bytes per row times rows: 12 bits at 720 x 576 give 12 * 720 / 8 = 1080 bytes a row and
    // 622080 in all. Positions 2 and 3 give 0.
    header.bmiHeader.biSizeImage = DWORD(header.bmiHeader.biBitCount * header.bmiHeader.biWidth / 8 *
                                         std::abs(header.bmiHeader.biHeight));
    const HRESULT hr = BuildVideoType(mt, header, position % 2 == 0 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo,
                                      _output.interlaceCode);
    if (FAILED(hr))
        return hr;
    // The scaler changes the size and not the layout, so the output keeps the input's subtype.
    mt->SetSubtype(&m_pInput->CurrentMediaType().subtype);
    mt->SetTemporalCompression(FALSE);
    return S_OK;
}

// Accepting a type also stores it: `_output` is written after the last rejection, so a refused
// type leaves the current output as it was. The input argument is not looked at; `_input` stands
// for it.
HRESULT ImageScalerFilter::CheckTransform(const CMediaType*, const CMediaType* out) {
    if (_direct_configured || out == nullptr)
        return E_INVALIDARG;
    VIDEOINFOHEADER2 header;
    if (FAILED(ReadVideoHeader(&header, *out))) {
        // A type that leaves the size to this filter (size 0) reads as unreadable; take it with ours.
        if (out->pbFormat == nullptr)
            return E_INVALIDARG;
        header = VIDEOINFOHEADER2{};
        const BITMAPINFOHEADER* bi =
            out->formattype == FORMAT_VideoInfo2 && out->cbFormat >= sizeof(VIDEOINFOHEADER2)
                ? &reinterpret_cast<const VIDEOINFOHEADER2*>(out->pbFormat)->bmiHeader
            : out->formattype == FORMAT_VideoInfo && out->cbFormat >= sizeof(VIDEOINFOHEADER)
                ? &reinterpret_cast<const VIDEOINFOHEADER*>(out->pbFormat)->bmiHeader
                : nullptr;
        if (bi == nullptr)
            return E_INVALIDARG;
        header.bmiHeader = *bi;
    }
    const int32_t interlace = InterlaceCodeFromType(*out);
    FrameDescriptor wanted = Described(header, interlace);
    int32_t code = 0, order = 0;
    if (FAILED(FormatFromFourcc(header.bmiHeader.biCompression, header.bmiHeader.biBitCount, &code, &order)))
        return E_INVALIDARG;
    if (wanted.width == 0)
        wanted.width = _requested_width != 0 ? _requested_width : _input.width;
    if (wanted.height == 0)
        wanted.height = _requested_height != 0 ? _requested_height : _input.height;
    FrameDescriptor in = _input;
    in.stride = 0;
    if (lib::GridmoldCheck(_handle, &in, &wanted, QualityArgument(), 0) < 0)
        return E_INVALIDARG;
    // A target rectangle that is not empty gives the picture's width, as biWidth may be the longer
    // row of a padded surface: biWidth 768 with a rectangle from 0 to 720 gives 720.
    int32_t width = header.rcTarget.right != header.rcTarget.left ? header.rcTarget.right - header.rcTarget.left
                                                                  : header.bmiHeader.biWidth;
    if (width == 0)
        width = _requested_width;
    int32_t height = header.bmiHeader.biHeight;
    if (height == 0)
        height = _requested_height;
    if (_requested_width != 0 && _requested_width != width)
        return E_INVALIDARG;
    // A requested height binds the size and not the row order: a request of 576 accepts both 576
    // and -576.
    if (_requested_height != 0 && _requested_height != height && _requested_height != -height)
        return E_INVALIDARG;
    _output.formatCode = code;
    _output.componentOrder = order;
    _output.width = width != 0 ? width : _input.width;
    _output.height = height != 0 ? height : _input.height;
    _output.interlaceCode = interlace;
    // A stride set through SetParam gives way to that of the accepted type. A type without a width
    // leaves the stride at 0.
    _output_stride_fixed = false;
    FrameDescriptor strided;
    if (header.bmiHeader.biWidth != 0 && SUCCEEDED(DescribeType(*out, &strided)))
        _output.stride = strided.stride;
    else
        _output.stride = 0;
    _needs_init = true;
    return S_OK;
}

HRESULT ImageScalerFilter::Transform(IMediaSample* in, IMediaSample* out) {
    FrameDescriptor input, output;
    const HRESULT prepared = PrepareSamples(in, out, &input, &output);
    if (FAILED(prepared))
        return prepared;
    return Scale(input, output);
}

// Both descriptors are copies, because flipping and cropping change them and the stored formats
// have to survive for the next frame.
HRESULT ImageScalerFilter::Scale(FrameDescriptor I, FrameDescriptor O) {
    // A failure noted here does not end the call at once: a pending init still runs, and then the
    // error is returned in place of scaling.
    HRESULT kept = S_OK;
    bool flip = (I.height < 0) != (O.height < 0);
    if (_inverted_rgb) {
        uint32_t fourcc = 0;
        int32_t bits = 0;
        const HRESULT derived = FourccFromFormat(I.formatCode, I.componentOrder, &fourcc, &bits);
        if (FAILED(derived))
            kept = derived;
        else if (fourcc == kFourccRgb)
            flip = false;
    }
    // After this the two heights differ in sign exactly when `_bottom_up` is set. Input -480 and
    // output 480 with `_bottom_up` off give output -480, so the rows keep their order; with it on,
    // 480 stays. The exception is RGB with `_inverted_rgb`, where a difference in sign is left
    // standing and `_bottom_up` turns the output over from there.
    if (flip != _bottom_up)
        O.height = -O.height;
    colour::PrepareFrameDescriptor(&I);
    colour::PrepareFrameDescriptor(&O);
    if (lib::HasCropSupport() && (_centre_x != 0 || _centre_y != 0 || _visible_width != 0 || _visible_height != 0)) {
        const uint32_t colour = IsYuvOutput(O.formatCode) ? _background_yuv : _background_rgb;
        const int32_t vis_w = _visible_width != 0 ? _visible_width : O.width;
        const int32_t vis_h = _visible_height != 0 ? _visible_height : O.height;
        // The centre is an offset from the middle of the output. For 720 x 576 with offset (100,
        // 0) and a visible 360 x 288, cx is 460 and cy 288, so the picture covers 280 to 640
        // across and 144 to 432 down.
        const int32_t cx = O.width / 2 + _centre_x;
        const int32_t cy = O.height / 2 + _centre_y;
        const int32_t left = cx - vis_w / 2, right = cx + vis_w / 2;
        const int32_t top = cy - vis_h / 2, bottom = cy + vis_h / 2;
        auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
            // The crop works on a copy, so `O` still describes the whole frame for the next band.
            // A band that lies wholly outside leaves nothing to fill.
            FrameDescriptor part = O;
            const int32_t cut = lib::CSCCropFrame(&part, x, y, w, h);
            if (cut >= 0 && cut != lib::kCropOutside)
                lib::CSCFillFrame(&part, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        };
        // The background is painted before the picture, so a band may reach under it: with top at
        // 144 the first band is 146 rows high, and scaling covers the two extra rows.
        if (top > 0)
            fill(0, 0, O.width, top + 2);
        if (bottom < O.height)
            fill(0, bottom, O.width, O.height - bottom + 4);
        if (left > 0)
            fill(0, top, left, vis_h);
        if (right < O.width)
            fill(right, top, O.width - right, vis_h);
        const int32_t cut = lib::CSCCropFrame(&O, left, top, vis_w, vis_h);
        // Nothing of the picture is visible, so the background alone is the finished frame.
        if (cut == lib::kCropOutside)
            return S_OK;
        if (cut < 0)
            kept = cut;
        // A picture partly outside the output needs the matching part of the source, or the whole
        // source would be squeezed into what is left. With source and output 720 wide and a
        // visible width of 1440, left is -360: x becomes 720 * 360 / 1440 = 180 and w 720 * 720 /
        // 1440 = 360, the middle half of the source. `O` is compared as the crop left it.
        if (left < 0 || top < 0 || vis_w > O.width || vis_h > O.height) {
            const int32_t x = left < 0 ? -(I.width * left / vis_w) : 0;
            const int32_t y = top < 0 ? -(I.height * top / vis_h) : 0;
            const int32_t w = vis_w > O.width ? I.width * O.width / vis_w : I.width;
            const int32_t h = vis_h > O.height ? I.height * O.height / vis_h : I.height;
            const int32_t source_cut = lib::CSCCropFrame(&I, x, y, w, h);
            if (source_cut < 0 || source_cut == lib::kCropOutside)
                return S_OK;
        }
    }
    HRESULT init = S_OK;
    // Init waits for a frame because the cropped descriptors exist only here. The flag is cleared
    // on success alone, so a failed init is tried again with the next frame.
    if (_needs_init) {
        init = lib::GridmoldInit(_handle, &I, &O, QualityArgument(), _low_pass);
        if (SUCCEEDED(init))
            _needs_init = false;
    }
    if (FAILED(init))
        return init;
    if (FAILED(kept))
        return kept;
    return lib::GridmoldDo(_handle, &I, &O);
}

HRESULT ImageScalerFilter::ReconnectOutput() {
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    CMediaType type;
    const bool info2 = m_pOutput->CurrentMediaType().formattype == FORMAT_VideoInfo2;
    // The input may be connecting again while the output stays connected (a tap put in before this
    // filter): the new output type then comes from the type being taken.
    const HRESULT hr = OutputType(info2 ? 0 : 1, &type);
    if (FAILED(hr))
        return hr;
    return DynamicReconnect(type, true);
}

HRESULT ImageScalerFilter::SetParam(LONG id, LONG value) {
    CAutoLock lock(&m_csReceive);
    if (IsWrongState())
        return VFW_E_WRONG_STATE;
    if (id > kHighestId)
        return E_INVALIDARG;
    bool reconnect = false;
    switch (id) {
        case kScalerCentreX:
        case kScalerCentreY:
        case kScalerVisibleWidth:
        case kScalerVisibleHeight:
        case kScalerBackground:
            if (!lib::HasCropSupport())
                return E_INVALIDARG;
            break;
        default:
            break;
    }
    switch (id) {
        case kConvertBottomUp:
            // Here and in several cases below, a value that changes nothing returns early, which
            // spares the library a new init and the output a reconnection.
            if (bool(value) == _bottom_up)
                return S_OK;
            _bottom_up = value != 0;
            break;
        case kConvertQuality:
            value = std::clamp<LONG>(value, 0, kMaxQuality);
            if (value == _quality)
                return S_OK;
            _quality = value;
            break;
        case kScalerLowPass:
            if (bool(value) == _low_pass)
                return S_OK;
            _low_pass = value != 0;
            break;
        case kFrameFourcc:
        case kFrameBitCount: {
            int32_t code = 0, order = 0;
            if (FAILED(FrameLayoutWith(_output, id, value, &code, &order)))
                return E_INVALIDARG;
            if (code == _output.formatCode && order == _output.componentOrder)
                return S_OK;
            _output.formatCode = code;
            _output.componentOrder = order;
            break;
        }
        case kFrameFormatCode:
        case kFrameComponentOrder: {
            int32_t& field = id == kFrameFormatCode ? _output.formatCode : _output.componentOrder;
            if (value == field)
                return S_OK;
            field = value;
            if (!_output_stride_fixed)
                _output.stride = 0;
            break;
        }
        case kFrameWidth:
            if (value == _requested_width)
                return S_OK;
            _requested_width = value;
            _output.width = value != 0 ? value : _input.width;
            if (!_output_stride_fixed)
                _output.stride = 0;
            reconnect = true;
            break;
        case kFrameHeight: {
            if (value == _requested_height)
                return S_OK;
            if (_requested_height < 0)
                _bottom_up = !_bottom_up;
            // A change of sign alone needs no reconnection: OutputType offers the height without
            // its sign, so 480 and -480 give the same type.
            reconnect = value != -_requested_height;
            _requested_height = value;
            _output.height = value != 0 ? value : _input.height;
            break;
        }
        case kFrameStride:
            if (value == _output.stride)
                return S_OK;
            _output.stride = value;
            // From now on a new width or format code leaves the stride alone, until CheckTransform
            // accepts a type and clears the mark.
            _output_stride_fixed = true;
            break;
        case kFrameInterlace:
            if (value >= 0 && value <= 3)
                _output.interlaceCode = value;
            return S_OK;
        case kScalerCentreX:
            _centre_x = value;
            return S_OK;
        case kScalerCentreY:
            _centre_y = value;
            return S_OK;
        case kScalerVisibleWidth:
            _visible_width = value;
            return S_OK;
        case kScalerVisibleHeight:
            _visible_height = value;
            return S_OK;
        case kScalerBackground:
            SetBackground(uint32_t(value));
            return S_OK;
        case kConvertInvertedRgb:
            if (bool(value) == _inverted_rgb)
                return S_OK;
            _inverted_rgb = value != 0;
            break;
        default:
            return E_INVALIDARG;
    }
    _needs_init = true;
    if (id == kConvertBottomUp || id == kConvertQuality || id == kScalerLowPass || id == kFrameWidth ||
        id == kFrameHeight)
        SetDirty(TRUE);
    if (reconnect)
        ReconnectDue();
    return S_OK;
}

HRESULT ImageScalerFilter::GetParam(LONG id, LONG* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (id) {
        case kConvertBottomUp:
            *value = _bottom_up;
            return S_OK;
        case kScalerLowPass:
            *value = _low_pass;
            return S_OK;
        case kConvertInvertedRgb:
            *value = _inverted_rgb;
            return S_OK;
        case kConvertQuality:
            *value = _quality;
            return S_OK;
        // Width and height answer with the request, where 0 means that the input's size is
        // followed, and not with the size in use from `_output`.
        case kFrameWidth:
            *value = _requested_width;
            return S_OK;
        case kFrameHeight:
            *value = _requested_height;
            return S_OK;
        case kFrameInterlace:
            *value = _output.interlaceCode;
            return S_OK;
        case kScalerCentreX:
            *value = _centre_x;
            return S_OK;
        case kScalerCentreY:
            *value = _centre_y;
            return S_OK;
        case kScalerVisibleWidth:
            *value = _visible_width;
            return S_OK;
        case kScalerVisibleHeight:
            *value = _visible_height;
            return S_OK;
        case kScalerBackground:
            *value = LONG(_background_rgb);
            return S_OK;
        default:
            return FrameLayoutParam(_output, id, value);
    }
}

HRESULT ImageScalerFilter::ConfigureFormats(LONG input_width, LONG input_height, LONG input_stride,
                                            LONG format_code, LONG component_order, LONG output_width,
                                            LONG output_height, LONG output_stride) {
    if (GetPin(0) == nullptr || GetPin(1) == nullptr)
        return E_OUTOFMEMORY;
    if (m_pInput->IsConnected() || m_pOutput->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    _input = FrameDescriptor{input_width, input_height,    input_stride, nullptr, nullptr, nullptr,
                             format_code, component_order, kInterlaceUnspecified};
    _low_pass = _inverted_rgb = _bottom_up = false;
    _requested_width = output_width;
    _requested_height = output_height;
    if (output_height < 0) {
        _requested_height = -output_height;
        _bottom_up = true;
    }
    _output = FrameDescriptor{_requested_width != 0 ? _requested_width : input_width,
                              _requested_height != 0 ? _requested_height : input_height,
                              output_stride,
                              nullptr,
                              nullptr,
                              nullptr,
                              format_code,
                              component_order,
                              kInterlaceUnspecified};
    _quality = kDefaultQuality;
    SetBackground(kDefaultBackground);
    _streaming = false;
    _needs_init = true;
    _output_stride_fixed = _input_stride_fixed = true;
    // `_needs_init` is set above, so this validation is carried out even without force.
    // `_direct_configured` is set after it, because ProcessFrame takes that flag as leave to use
    // the formats.
    const HRESULT valid = ValidateFormats(FALSE);
    if (FAILED(valid))
        return valid;
    _direct_configured = true;
    return S_OK;
}

HRESULT ImageScalerFilter::ValidateFormats(BOOL force) {
    if (!_needs_init && !force)
        return S_OK;
    // Input and output have to share one layout, since only the size may change. Heights are
    // compared without their sign, so -480 passes; widths are not, so a negative width fails.
    if (_input.formatCode != _output.formatCode || _input.componentOrder != _output.componentOrder ||
        _output.width < kMinSide || _input.width < kMinSide || std::abs(_input.height) < kMinSide ||
        std::abs(_output.height) < kMinSide)
        return E_INVALIDARG;
    return lib::GridmoldCheck(_handle, &_input, &_output, QualityArgument(), force);
}

HRESULT ImageScalerFilter::ProcessFrame(BYTE* source, BYTE* target) {
    if (!_direct_configured)
        return E_UNEXPECTED;
    // The buffers go into copies, so no pointer of the caller's stays in `_input` or `_output`
    // after the call. Only the first plane is given, and the other two start as null for each
    // frame.
    FrameDescriptor input = _input, output = _output;
    input.plane0 = source;
    output.plane0 = target;
    input.plane1 = input.plane2 = output.plane1 = output.plane2 = nullptr;
    return Scale(input, output);
}

HRESULT ImageScalerFilter::ReleaseFormats() {
    // The formats stay stored; clearing the flag makes ProcessFrame refuse and lets the pins
    // consider media types again.
    _direct_configured = false;
    return S_OK;
}

HRESULT ImageScalerFilter::GetParamInterface(LONG which, IGetSetParam** params) {
    // GetPin(0) is asked first because m_pInput can be used only once the filter has made its
    // pins.
    return AnswerParamInterface(this, GetPin(0) != nullptr ? m_pInput : nullptr, which, params);
}

}  // namespace fw::video
