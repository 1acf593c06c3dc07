/*
 * Translates between a frame's layout and the numbered parameters, and hands a direct caller its
 * parameter interface. One function reads a layout value from a descriptor; its counterpart works
 * out the layout that a new four-character code or bit count would give and leaves the descriptor
 * as it is, so the caller decides whether to store the result.
 */
#include "filters/video/filter_extras.h"

#include "common/video/frame_descriptor.h"
#include "platform/object/memory.h"

namespace fw::video {

HRESULT FrameLayoutParam(const FrameDescriptor& frame, LONG id, LONG* value) {
    switch (id) {
        case kFrameFourcc:
        case kFrameBitCount: {
            uint32_t fourcc = 0;
            int32_t bits = 0;
            const HRESULT hr = FourccFromFormat(frame.formatCode, frame.componentOrder, &fourcc, &bits);
            if (FAILED(hr))
                return hr;
            *value = id == kFrameFourcc ? LONG(fourcc) : bits;
            return S_OK;
        }
        case kFrameFormatCode:
            *value = frame.formatCode;
            return S_OK;
        case kFrameComponentOrder:
            *value = frame.componentOrder;
            return S_OK;
        case kFrameStride:
            *value = frame.stride;
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

HRESULT FrameLayoutWith(const FrameDescriptor& frame, LONG id, LONG value, int32_t* format_code,
                        int32_t* component_order) {
    uint32_t fourcc = 0;
    int32_t bits = 0;
    // The current pair is the starting point, so the half that is not set keeps its value; an id
    // other than kFrameFourcc is taken as the bit count.
    FourccFromFormat(frame.formatCode, frame.componentOrder, &fourcc, &bits);
    if (id == kFrameFourcc)
        fourcc = uint32_t(value);
    else
        bits = value;
    int32_t code = 0, order = 0;
    if (FAILED(FormatFromFourcc(fourcc, bits, &code, &order)))
        return E_INVALIDARG;
    *format_code = code;
    *component_order = order;
    return S_OK;
}

HRESULT AnswerParamInterface(IGetSetParam* own, IPin* input, LONG which, IGetSetParam** params) {
    if (params == nullptr)
        return E_INVALIDARG;
    *params = nullptr;
    if (which == 0) {
        *params = own;
        // The caller receives a reference of its own and has to release it.
        own->AddRef();
        return S_OK;
    }
    if (input == nullptr)
        return E_UNEXPECTED;
    return input->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(params));
}

}  // namespace fw::video
