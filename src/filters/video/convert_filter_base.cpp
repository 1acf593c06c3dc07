/*
 * Carries the connection and sample handling for filters that turn one frame layout into another.
 * The input layout lives in _input, which is filled from the connected type, from the input pin's
 * parameters or from types attached to samples; changes are reported to the derived filter through
 * FormatsChanged. PrepareSamples starts each frame and gives the derived filter private copies of
 * both descriptors. DynamicReconnect changes the output type in mid-stream, and _reconnecting
 * marks the calls during which the derived type checks may be relaxed.
 */
#include "filters/video/convert_filter_base.h"

#include <cstdlib>

#include "components/colour/colour.h"
#include "filters/video/video_types.h"
#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"

namespace fw::video {

namespace {
constexpr LONG kMinBuffers = 4;
}

ConvertInputPin::ConvertInputPin(ConvertFilterBase* filter, HRESULT* hr)
    : CTransformInputPin("convert input", filter, hr, u"In"), _owner(filter) {}

HRESULT ConvertInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    return CTransformInputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT ConvertInputPin::SetParam(LONG id, LONG value) {
    return _owner->SetInputParam(id, value);
}

HRESULT ConvertInputPin::GetParam(LONG id, LONG* value) {
    return _owner->GetInputParam(id, value);
}

ConvertOutputPin::ConvertOutputPin(ConvertFilterBase* filter, HRESULT* hr)
    : CTransformOutputPin("convert output", filter, hr, u"Out"), _owner(filter) {}

// The old flag value is restored rather than cleared, because the downstream pin may call this
// from inside DynamicReconnect, which still needs the flag set.
HRESULT ConvertOutputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    const bool was = _owner->_reconnecting;
    _owner->_reconnecting = true;
    const HRESULT hr = CTransformOutputPin::QueryAccept(mt);
    _owner->_reconnecting = was;
    return hr;
}

ConvertFilterBase::ConvertFilterBase(const char* name, IUnknown* outer, REFCLSID clsid)
    : CTransformFilter(name, outer, clsid) {
    _input.interlaceCode = kInterlaceUnspecified;
    _output.interlaceCode = kInterlaceUnspecified;
}

// The first call creates both pins whichever index is asked for, so m_pOutput exists whenever
// m_pInput does. Later calls return the same pins, and an index other than 0 or 1 gives null.
CBasePin* ConvertFilterBase::CreatePin(int index) {
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new ConvertInputPin(this, &hr);
        m_pOutput = new ConvertOutputPin(this, &hr);
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT ConvertFilterBase::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr)
        return E_POINTER;
    // Raises small requests and leaves larger ones: 1 becomes 4, 6 stays 6. The buffer size below
    // is always replaced by the size of the current output picture.
    if (request->cBuffers < kMinBuffers)
        request->cBuffers = kMinBuffers;
    if (request->cbAlign == 0)
        request->cbAlign = 1;
    request->cbBuffer = PictureBytes(m_pOutput->CurrentMediaType());
    ALLOCATOR_PROPERTIES actual{};
    const bool was = _reconnecting;
    _reconnecting = true;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    _reconnecting = was;
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the granted values are
    // checked too.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT ConvertFilterBase::StartStreaming() {
    _streaming = true;
    return S_OK;
}

HRESULT ConvertFilterBase::StopStreaming() {
    _streaming = false;
    return S_OK;
}

HRESULT ConvertFilterBase::SetInputParam(LONG id, LONG value) {
    FrameDescriptor& in = _input;
    // The copy lets the end of the method compare, so that writing a value already in force does
    // not call FormatsChanged.
    const FrameDescriptor before = in;
    switch (id) {
        case kFrameFourcc:
        case kFrameBitCount: {
            // A FOURCC or bit count stands for a format code and a component order together, so
            // both are worked out from the current layout and the new value.
            if (FAILED(FrameLayoutWith(in, id, value, &in.formatCode, &in.componentOrder)))
                return E_INVALIDARG;
            break;
        }
        case kFrameFormatCode:
            in.formatCode = value;
            break;
        case kFrameComponentOrder:
            in.componentOrder = value;
            break;
        case kFrameWidth:
            in.width = value;
            break;
        case kFrameHeight:
            in.height = value;
            break;
        case kFrameStride:
            in.stride = value;
            // Set even when the stride is unchanged. From then on TrackSampleType leaves the input
            // stride alone, until TakeInputType accepts a new type.
            _input_stride_fixed = true;
            break;
        case kFrameInterlace:
            in.interlaceCode = value;
            break;
        default:
            return E_INVALIDARG;
    }
    if (in.formatCode != before.formatCode || in.componentOrder != before.componentOrder ||
        in.width != before.width || in.height != before.height || in.stride != before.stride ||
        in.interlaceCode != before.interlaceCode)
        FormatsChanged();
    return S_OK;
}

HRESULT ConvertFilterBase::GetInputParam(LONG id, LONG* value) {
    if (value == nullptr)
        return E_POINTER;
    switch (id) {
        case kFrameWidth:
            *value = _input.width;
            return S_OK;
        case kFrameHeight:
            *value = _input.height;
            return S_OK;
        case kFrameInterlace:
            *value = _input.interlaceCode;
            return S_OK;
        default:
            return FrameLayoutParam(_input, id, value);
    }
}

HRESULT ConvertFilterBase::TakeInputType(const CMediaType& type) {
    FrameDescriptor described;
    // Described into a local first, so a type that cannot be read leaves _input as it was.
    if (FAILED(DescribeType(type, &described)))
        return E_INVALIDARG;
    SetInputParam(kFrameFormatCode, described.formatCode);
    SetInputParam(kFrameComponentOrder, described.componentOrder);
    SetInputParam(kFrameWidth, described.width);
    SetInputParam(kFrameHeight, described.height);
    SetInputParam(kFrameInterlace, InterlaceCodeFromType(type));
    // The stride is written directly, because going through SetInputParam would mark it as fixed.
    // A stride fixed earlier is released here, and FormatsChanged is called explicitly since this
    // write skips the comparison.
    _input_stride_fixed = false;
    _input.stride = described.stride;
    FormatsChanged();
    return S_OK;
}

void ConvertFilterBase::TrackSampleType(IMediaSample* sample, bool output) {
    AM_MEDIA_TYPE* attached = nullptr;
    // GetMediaType returns S_OK only when the sample carries a type. The returned copy belongs to
    // this method, which frees it at the end.
    if (sample->GetMediaType(&attached) != S_OK || attached == nullptr)
        return;
    VIDEOINFOHEADER2 header;
    if (SUCCEEDED(ReadVideoHeader(&header, *attached))) {
        FrameDescriptor& d = output ? _output : _input;
        const bool fixed = output ? _output_stride_fixed : _input_stride_fixed;
        // Planar layouts are left out because their image size includes the chroma planes: 720x480
        // in 4:2:0 has 518400 bytes, and dividing by 480 gives 1080, not the luma line of 720.
        if (!fixed && !IsPlanar(d)) {
            // Takes the line length, padding included, from the image size: 1382400 bytes over 480
            // lines give 2880. The absolute value handles top-down pictures, whose height is
            // negative.
            const int32_t stride = std::abs(int32_t(header.bmiHeader.biSizeImage) / header.bmiHeader.biHeight);
            if (stride != d.stride) {
                d.stride = stride;
                FormatsChanged();
            }
        }
        // Keep the pin's header height in step with what the samples now carry.
        CMediaType& pin_type = output ? m_pOutput->CurrentMediaType() : m_pInput->CurrentMediaType();
        VIDEOINFOHEADER2 current;
        if (SUCCEEDED(ReadVideoHeader(&current, pin_type)) && current.bmiHeader.biHeight == d.height &&
            current.bmiHeader.biHeight != header.bmiHeader.biHeight) {
            // The two header types hold the bitmap header at different offsets, so the format type
            // decides which one to cast to.
            BITMAPINFOHEADER* bi = pin_type.formattype == FORMAT_VideoInfo2
                                       ? &reinterpret_cast<VIDEOINFOHEADER2*>(pin_type.pbFormat)->bmiHeader
                                       : &reinterpret_cast<VIDEOINFOHEADER*>(pin_type.pbFormat)->bmiHeader;
            bi->biHeight = header.bmiHeader.biHeight;
        }
    }
    DeleteMediaType(attached);
}

HRESULT ConvertFilterBase::DynamicReconnect(const CMediaType& type, bool resize_allocator) {
    IPin* downstream = m_pOutput->GetConnected();
    if (downstream == nullptr)
        return S_OK;
    bool accepted = false;
    IPinConnection* connection = nullptr;
    if (SUCCEEDED(downstream->QueryInterface(IPinConnection::kIid, reinterpret_cast<void**>(&connection))) &&
        connection != nullptr) {
        // A pin with IPinConnection is asked whether it can change while running. If it lacks the
        // interface or declines, the ordinary QueryAccept decides.
        accepted = connection->DynamicQueryAccept(&type) == S_OK;
        connection->Release();
    }
    if (!accepted) {
        const HRESULT hr = downstream->QueryAccept(&type);
        // S_FALSE is a refusal and is passed on as it is, so callers must compare with S_OK and
        // not just test for failure.
        if (hr != S_OK)
            return hr;
    }
    const bool was = _reconnecting;
    _reconnecting = true;
    downstream->ReceiveConnection(m_pOutput, &type);
    m_pOutput->CurrentMediaType() = type;
    _reconnecting = was;
    if (!resize_allocator)
        return S_OK;
    IMemInputPin* memory = m_pOutput->InputPin();
    if (memory == nullptr)
        return S_OK;
    // Set before the allocator is examined, so the next output sample announces the type even when
    // the present buffers are large enough.
    _attach_type_to_next_sample = true;
    IMemAllocator* allocator = m_pOutput->Allocator();
    if (allocator == nullptr)
        return S_OK;
    ALLOCATOR_PROPERTIES props{};
    allocator->GetProperties(&props);
    if (props.cbBuffer >= PictureBytes(type))
        return S_OK;
    // An allocator takes new properties only while decommitted, so the order is decommit, resize,
    // commit, then tell the downstream pin.
    allocator->Decommit();
    ALLOCATOR_PROPERTIES wanted{};
    memory->GetAllocatorRequirements(&wanted);
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    HRESULT hr = DecideBufferSize(allocator, &wanted);
    if (SUCCEEDED(hr))
        hr = allocator->Commit();
    if (SUCCEEDED(hr))
        hr = memory->NotifyAllocator(allocator, FALSE);
    return hr;
}

HRESULT ConvertFilterBase::PrepareSamples(IMediaSample* in, IMediaSample* out, FrameDescriptor* input,
                                          FrameDescriptor* output) {
    const HRESULT copied = CopySampleProperties(in, out);
    if (FAILED(copied))
        return copied;
    // Attached types are followed before the descriptors are copied below, so a stride that
    // arrives with this sample already applies to this frame.
    TrackSampleType(in, false);
    TrackSampleType(out, true);
    // Comes after tracking, so the filter's own type is not read back as if the downstream side
    // had sent it.
    if (_attach_type_to_next_sample) {
        out->SetMediaType(&m_pOutput->CurrentMediaType());
        _attach_type_to_next_sample = false;
    }
    out->SetActualDataLength(PictureBytes(m_pOutput->CurrentMediaType()));
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    if (FAILED(in->GetPointer(&source)) || FAILED(out->GetPointer(&target)))
        return E_POINTER;
    *input = _input;
    *output = _output;
    // Compares with the buffers' capacity, not their data length, before any plane pointer is
    // handed out.
    if (!FrameFits(*input, in->GetSize()) || !FrameFits(*output, out->GetSize()))
        return VFW_E_BUFFER_OVERFLOW;
    input->plane0 = source;
    output->plane0 = target;
    // Only plane0 is set here; the other pointers start as null, so none is left over from an
    // earlier frame.
    input->plane1 = input->plane2 = output->plane1 = output->plane2 = nullptr;
    return S_OK;
}

void ConvertFilterBase::ReconnectDue() {
    // The graph is asked only when streaming is off and the output is connected inside a graph.
    // Every other case, an unconnected output included, goes to ReconnectOutput.
    if (!_streaming && GetFilterGraph() != nullptr && m_pOutput != nullptr && m_pOutput->IsConnected())
        GetFilterGraph()->Reconnect(m_pOutput);
    else
        ReconnectOutput();
}

}  // namespace fw::video
