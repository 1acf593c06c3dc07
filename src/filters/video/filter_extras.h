#pragma once

// Small interfaces that the video filters answer beside their own, and the list of their one
// property page.

#include "common/codec/params.h"
#include "platform/graph/interfaces.h"
#include "platform/object/connection.h"
#include "platform/object/guid.h"
#include "platform/object/property_pages.h"

// An option switch that the converter and the scaler accept and ignore: callers set it on every
// filter that answers it, and these filters have nothing that it would change.
struct IBooleanOption : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{58473A19-2BC8-4663-8012-25F81BABDDD1}");
    virtual HRESULT SetOption(BOOL value) = 0;
};

// Asking the converter for this identifier gives the filter object itself.
inline constexpr IID IID_IFilterSelf = fw::MakeGuid("{DC4B35A2-E34F-4329-9C4D-0E1B679FBABF}");

namespace fw {
struct FrameDescriptor;
}

namespace fw::video {

// The parameter interface that a direct caller asks a filter for: `which` 0 gives the filter's own
// (`own`), any other the input pin's, which exists only once the filter has made its pins.
HRESULT AnswerParamInterface(IGetSetParam* own, IPin* input, LONG which, IGetSetParam** params);

// The parameter ids of a frame's layout, the same in every filter of the module.
inline constexpr LONG kFrameFourcc = 101;
inline constexpr LONG kFrameBitCount = 102;
inline constexpr LONG kFrameFormatCode = 103;
inline constexpr LONG kFrameComponentOrder = 104;
inline constexpr LONG kFrameWidth = 105;
inline constexpr LONG kFrameHeight = 106;
inline constexpr LONG kFrameStride = 107;
inline constexpr LONG kFrameInterlace = 112;

// A frame's answer to the layout parameters that do not depend on the filter: its four-character
// code and bit count, format code, component order and stride; E_INVALIDARG for any other id.
HRESULT FrameLayoutParam(const FrameDescriptor& frame, LONG id, LONG* value);
// The format code and component order that `frame` has once its four-character code
// (kFrameFourcc) or its bit count (kFrameBitCount) is set to `value`, the other kept;
// E_INVALIDARG, nothing written, when no layout has that pair.
HRESULT FrameLayoutWith(const FrameDescriptor& frame, LONG id, LONG value, int32_t* format_code,
                        int32_t* component_order);

}  // namespace fw::video
