/*
 * Runs a deinterlacer and an anti-jitter filter that rewrite video frames in their own buffer;
 * both share one base and differ in the interlace codes they give the library for input and
 * output. Formats arrive through a pin connection (CheckInputType) or through ConfigureFormats
 * without pins, and each way is refused while the other is in use. Frames come in through
 * Transform or ProcessFrame, which both end in ProcessStep. A change of format or quality raises
 * _needs_init, and the next frame initialises the library again before it is processed.
 */
#include "filters/video/field_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "components/colour/colour.h"
#include "filters/video/created.h"
#include "filters/video/field_page.h"
#include "filters/video/libraries.h"
#include "filters/video/settings_stream.h"
#include "filters/video/video_types.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"

namespace fw::video {

namespace {

constexpr LONG kDefaultQuality = 30;
constexpr LONG kMaxQuality = 63;
constexpr int32_t kMinSide = 8;

// A value out of range falls back to the default and is not clamped: 64 and -1 both become 30,
// while 63 stays.
LONG ValidQuality(LONG value) {
    return value < 0 || value > kMaxQuality ? kDefaultQuality : value;
}

}  // namespace

FieldFilterBase::FieldFilterBase(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr, int32_t input_code,
                                 int32_t output_code)
    : CTransInPlaceFilter(name, outer, clsid, hr, true),
      CPersistStream(outer, hr),
      _input_code(input_code),
      _output_code(output_code) {
    _input.interlaceCode = input_code;
    _output.interlaceCode = output_code;
    _handle = lib::GridmoldCreate();
    if (_handle == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

HRESULT FieldFilterBase::WriteToStream(IStream* stream) {
    SettingsWriter out;
    out.Word(_quality);
    return out.WriteTo(stream);
}

HRESULT FieldFilterBase::ReadFromStream(IStream* stream) {
    SettingsReader in;
    const HRESULT hr = in.ReadFrom(stream, 4);
    if (FAILED(hr))
        return hr;
    // Taken only after the stream has been read, so slow storage does not hold up frames; it keeps
    // the quality from changing in the middle of one.
    CAutoLock lock(&m_csReceive);
    _quality = ValidQuality(in.Word());
    _needs_init = true;
    return S_OK;
}

FieldFilterBase::~FieldFilterBase() {
    lib::GridmoldClose(_handle);
}

HRESULT FieldFilterBase::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IFrameProcessDirect::kIid)
        return GetInterface(static_cast<IFrameProcessDirect*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT FieldFilterBase::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_DeIntPropertyPage);
}

bool FieldFilterBase::TakesSubtype(const GUID& subtype) const {
    return IsAcceptedSubtype(subtype);
}

// Tries a candidate input against the current output on a copy, with stride 0 and the filter's own
// input interlace code, so a refusal changes nothing here. Only a negative answer refuses.
HRESULT FieldFilterBase::CheckWithLibrary(const FrameDescriptor& input) {
    FrameDescriptor in = input;
    in.stride = 0;
    in.interlaceCode = _input_code;
    return lib::GridmoldCheck(_handle, &in, &_output, QualityArgument(), 0) < 0 ? E_INVALIDARG : S_OK;
}

void FieldFilterBase::OutputFromInput() {
    _output = _input;
    _output.interlaceCode = _output_code;
}

// More than a test: an accepted type becomes the current input and output format at once. The
// refusals all come before the first change, so a refused type leaves the state as it was. The
// library is asked only in a graph with a connected output.
HRESULT FieldFilterBase::CheckInputType(const CMediaType* mt) {
    if (_direct_configured || mt == nullptr || mt->majortype != MEDIATYPE_Video || !TakesSubtype(mt->subtype))
        return E_INVALIDARG;
    FrameDescriptor described;
    if (FAILED(DescribeType(*mt, &described)))
        return E_INVALIDARG;
    if (GetFilterGraph() != nullptr && m_pOutput != nullptr && m_pOutput->IsConnected() &&
        FAILED(CheckWithLibrary(described)))
        return E_INVALIDARG;
    // The described format replaces the whole descriptor, so the interlace code chosen by the
    // filter is carried across it.
    const int32_t interlace = _input.interlaceCode;
    _input = described;
    _input.interlaceCode = interlace;
    _stride_fixed = false;
    OutputFromInput();
    _needs_init = true;
    if (_streaming) {
        // ReconnectOutput builds the output type from the input pin's current type, so the new one
        // has to be stored first.
        m_pInput->CurrentMediaType() = *mt;
        ReconnectOutput();
    }
    return S_OK;
}

HRESULT FieldFilterBase::StartStreaming() {
    _streaming = true;
    return S_OK;
}

HRESULT FieldFilterBase::StopStreaming() {
    _streaming = false;
    return S_OK;
}

// While stopped in a graph, the graph makes the connection again. Otherwise the connection stays
// up: a new type is built from the input's header, keeping the output's format type and subtype,
// and is offered to the downstream pin directly.
HRESULT FieldFilterBase::ReconnectOutput() {
    if (m_pOutput == nullptr || !m_pOutput->IsConnected())
        return S_OK;
    if (!_streaming && GetFilterGraph() != nullptr)
        return GetFilterGraph()->Reconnect(m_pOutput);
    VIDEOINFOHEADER2 header;
    if (FAILED(ReadVideoHeader(&header, m_pInput->CurrentMediaType())))
        return E_UNEXPECTED;
    CMediaType type;
    const HRESULT built = BuildVideoType(&type, header, m_pOutput->CurrentMediaType().formattype, ReconnectInterlace());
    if (FAILED(built))
        return built;
    type.SetSubtype(&m_pOutput->CurrentMediaType().subtype);
    type.SetTemporalCompression(FALSE);
    IPin* downstream = m_pOutput->GetConnected();
    const HRESULT accepted = downstream->QueryAccept(&type);
    // QueryAccept refuses with S_FALSE, which FAILED would let through, so anything but S_OK ends
    // here with the old type still on the pin.
    if (accepted != S_OK)
        return accepted;
    downstream->ReceiveConnection(m_pOutput, &type);
    m_pOutput->CurrentMediaType() = type;
    return S_OK;
}

HRESULT FieldFilterBase::Transform(IMediaSample* sample) {
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)) || buffer == nullptr)
        return E_POINTER;
    AM_MEDIA_TYPE* attached = nullptr;
    if (sample->GetMediaType(&attached) == S_OK && attached != nullptr) {
        VIDEOINFOHEADER2 header;
        // The stride comes from image size over height: 691200 / 480 = 1440, and a height of -480
        // gives the same through abs. Planar formats are left out because their size covers all
        // planes: 720 x 480 at 4:2:0 has 518400 bytes, which would give 1080 instead of 720.
        if (!_stride_fixed && !IsPlanar(_output) && SUCCEEDED(ReadVideoHeader(&header, *attached))) {
            const int32_t stride = std::abs(int32_t(header.bmiHeader.biSizeImage) / header.bmiHeader.biHeight);
            if (stride != _output.stride)
                _needs_init = true;
            _input.stride = _output.stride = stride;
        }
        DeleteMediaType(attached);
    }
    // Working copies, so that pointers into this sample's buffer do not outlive the call in the
    // members.
    FrameDescriptor in = _input, out = _output;
    if (!FrameFits(in, sample->GetSize()))
        return VFW_E_BUFFER_OVERFLOW;
    in.plane0 = out.plane0 = buffer;
    in.plane1 = in.plane2 = out.plane1 = out.plane2 = nullptr;
    return ProcessStep(in, out);
}

HRESULT FieldFilterBase::ProcessStep(FrameDescriptor& in, FrameDescriptor& out) {
    colour::PrepareFrameDescriptor(&in);
    colour::PrepareFrameDescriptor(&out);
    // The flag is cleared only after a successful start, so after a failure the next frame tries
    // again. The library's negative result goes back as a failing HRESULT.
    if (_needs_init) {
        const int32_t result = lib::GridmoldInit(_handle, &in, &out, QualityArgument(), 0);
        if (result < 0)
            return result;
        _needs_init = false;
    }
    return lib::GridmoldDo(_handle, &in, &out);
}

HRESULT FieldFilterBase::SetParam(LONG id, LONG value) {
    CAutoLock lock(&m_csReceive);
    if (IsWrongState())
        return VFW_E_WRONG_STATE;
    bool reconnect = false;
    switch (id) {
        case kParamQuality:
            value = ValidQuality(value);
            if (value == _quality)
                return S_OK;
            _quality = value;
            break;
        case kFrameFourcc:
        case kFrameBitCount: {
            int32_t code = 0, order = 0;
            if (FAILED(FrameLayoutWith(_output, id, value, &code, &order)))
                return E_INVALIDARG;
            if (code == _output.formatCode && order == _output.componentOrder)
                return S_OK;
            _input.formatCode = _output.formatCode = code;
            _input.componentOrder = _output.componentOrder = order;
            break;
        }
        case kFrameFormatCode:
            if (value == _output.formatCode)
                return S_OK;
            _input.formatCode = _output.formatCode = value;
            break;
        case kFrameComponentOrder:
            if (value == _output.componentOrder)
                return S_OK;
            _input.componentOrder = _output.componentOrder = value;
            break;
        case kFrameWidth:
            value = std::max<LONG>(value, kMinSide);
            if (value == _output.width)
                return S_OK;
            _input.width = _output.width = value;
            reconnect = true;
            break;
        // Small heights grow to 8 lines with their sign kept: 5 becomes 8 and -5 becomes -8. Going
        // from 480 to -480 flips the sign without a reconnect, while 480 to 576 needs one.
        case kFrameHeight: {
            if (value >= 0 && value < kMinSide)
                value = kMinSide;
            else if (value < 0 && value > -kMinSide)
                value = -kMinSide;
            if (value == _output.height)
                return S_OK;
            reconnect = value != -_output.height;
            _input.height = _output.height = value;
            break;
        }
        // From here on Transform ignores strides from attached types, until CheckInputType accepts
        // a new type.
        case kFrameStride:
            _input.stride = _output.stride = value;
            _stride_fixed = true;
            break;
        default:
            return E_INVALIDARG;
    }
    _needs_init = true;
    // Quality is the one setting that WriteToStream saves, so other changes do not mark the filter
    // as dirty.
    if (id == kParamQuality)
        SetDirty(TRUE);
    if (reconnect)
        ReconnectOutput();
    return S_OK;
}

HRESULT FieldFilterBase::GetParam(LONG id, LONG* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (id) {
        case kParamQuality:
            *value = _quality;
            return S_OK;
        case kFrameWidth:
            *value = _output.width;
            return S_OK;
        case kFrameHeight:
            *value = _output.height;
            return S_OK;
        // Can be read but not set: SetParam has no case for it and answers E_INVALIDARG.
        case kFrameInterlace:
            *value = _input.interlaceCode;
            return S_OK;
        default:
            return FrameLayoutParam(_output, id, value);
    }
}

HRESULT FieldFilterBase::ConfigureCheck(LONG, LONG) {
    return S_OK;
}

HRESULT FieldFilterBase::ConfigureFormats(LONG width, LONG height, LONG stride, LONG format_code,
                                          LONG component_order, LONG, LONG, LONG) {
    // The base class creates its pins on the first GetPin, so these calls must come before
    // m_pInput and m_pOutput are used.
    if (GetPin(0) == nullptr || GetPin(1) == nullptr)
        return E_OUTOFMEMORY;
    if (m_pInput->IsConnected() || m_pOutput->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    const HRESULT allowed = ConfigureCheck(format_code, component_order);
    if (FAILED(allowed))
        return allowed;
    _input = FrameDescriptor{width, height, stride, nullptr, nullptr, nullptr, format_code, component_order, 0};
    _output = _input;
    _input.interlaceCode = _input_code;
    _output.interlaceCode = _output_code;
    // Quality goes back to 30 here, so a caller who wants another value has to set it after this
    // call.
    _quality = kDefaultQuality;
    _streaming = false;
    // Must be raised before ValidateFormats, which otherwise returns S_OK without checking
    // anything.
    _needs_init = true;
    _stride_fixed = true;
    const HRESULT valid = ValidateFormats(FALSE);
    if (FAILED(valid))
        return valid;
    // Set only once the formats are valid. ProcessFrame requires it, and CheckInputType refuses
    // types until ReleaseFormats clears it.
    _direct_configured = true;
    return S_OK;
}

HRESULT FieldFilterBase::CheckDescriptors(BOOL force) {
    return lib::GridmoldCheck(_handle, &_input, &_output, QualityArgument(), force);
}

// Input and output share one buffer, so format code and component order must match. Heights are
// compared without their sign, so -480 passes and -4 does not.
HRESULT FieldFilterBase::ValidateFormats(BOOL force) {
    if (!_needs_init && !force)
        return S_OK;
    if (_input.formatCode != _output.formatCode || _input.componentOrder != _output.componentOrder ||
        _output.width < kMinSide || _input.width < kMinSide || std::abs(_input.height) < kMinSide ||
        std::abs(_output.height) < kMinSide)
        return E_INVALIDARG;
    return CheckDescriptors(force);
}

HRESULT FieldFilterBase::ProcessFrame(BYTE* buffer, BYTE*) {
    if (!_direct_configured)
        return E_UNEXPECTED;
    if (buffer == nullptr)
        return E_POINTER;
    FrameDescriptor in = _input, out = _output;
    in.plane0 = out.plane0 = buffer;
    in.plane1 = in.plane2 = out.plane1 = out.plane2 = nullptr;
    return ProcessStep(in, out);
}

HRESULT FieldFilterBase::ReleaseFormats() {
    _direct_configured = false;
    return S_OK;
}

// GetPin(0) is called before m_pInput is read, so that the pin exists by then.
HRESULT FieldFilterBase::GetParamInterface(LONG which, IGetSetParam** params) {
    return AnswerParamInterface(this, GetPin(0) != nullptr ? m_pInput : nullptr, which, params);
}

// The deinterlacer.

VideoDeinterlacerFilter::VideoDeinterlacerFilter(IUnknown* outer, HRESULT* hr)
    : FieldFilterBase("Talverne Video Deinterlacer", outer, CLSID_VideoDeinterlacer, hr, kInterlaceUnspecified,
                      kInterlaceProgressive) {}

// The binding runs as an argument, before Created can construct the filter, whose base constructor
// already calls the library.
CUnknown* VideoDeinterlacerFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Created<VideoDeinterlacerFilter>(lib::BindScalerLibrary(), outer, hr);
}

// The anti-jitter filter.

VideoAntiJitterFilter::VideoAntiJitterFilter(IUnknown* outer, HRESULT* hr)
    : FieldFilterBase("Talverne Video AntiJitter", outer, CLSID_VideoAntiJitter, hr, kInterlaceProgressive,
                      kInterlaceUnspecified) {}

CUnknown* VideoAntiJitterFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return Created<VideoAntiJitterFilter>(lib::BindScalerLibrary(), outer, hr);
}

// The constructor sets the input code to progressive and CheckInputType keeps it, so the output
// then becomes unspecified; another input code would pass through unchanged.
void VideoAntiJitterFilter::OutputFromInput() {
    _output = _input;
    if (_input.interlaceCode == kInterlaceProgressive)
        _output.interlaceCode = kInterlaceUnspecified;
}

}  // namespace fw::video
