#pragma once

// What the colour-space converter and the image scaler share: a transform from one input frame
// layout to another output layout, an input pin with a parameter interface of its own for the input
// layout, an output pin that lets a running downstream pin propose a wider, line-padded type, media
// types attached to single samples, and reconnection while the graph runs.

#include "common/codec/params.h"
#include "common/video/frame_descriptor.h"
#include "filters/video/filter_extras.h"
#include "platform/graph/transform.h"

namespace fw::video {

class ConvertFilterBase;

// The input pin answers IGetSetParam for the input layout.
class ConvertInputPin : public CTransformInputPin, public IGetSetParam {
public:
    ConvertInputPin(ConvertFilterBase* filter, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

private:
    ConvertFilterBase* _owner;
};

class ConvertOutputPin : public CTransformOutputPin {
public:
    ConvertOutputPin(ConvertFilterBase* filter, HRESULT* hr);
    // A type that the downstream pin proposes is checked with the relaxed rules of a reconnection.
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;

private:
    ConvertFilterBase* _owner;
};

class ConvertFilterBase : public CTransformFilter {
public:
    CBasePin* CreatePin(int index) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;


    // The input pin's parameters: layout, size, stride (which then stays) and interlace code.
    HRESULT SetInputParam(LONG id, LONG value);
    HRESULT GetInputParam(LONG id, LONG* value);

protected:
    ConvertFilterBase(const char* name, IUnknown* outer, REFCLSID clsid);

    // A change that needs the library to look at the formats again before the next frame.
    virtual void FormatsChanged() = 0;

    // Frame geometry of an accepted input type, written through the input parameters.
    HRESULT TakeInputType(const CMediaType& type);
    // Follows a media type attached to one sample (`output`: the output sample).
    void TrackSampleType(IMediaSample* sample, bool output);
    // Offers `type` to the connected downstream pin while running; with `resize_allocator` the
    // allocator grows when the new frames no longer fit and the next sample carries the type.
    HRESULT DynamicReconnect(const CMediaType& type, bool resize_allocator);
    // The start of Transform: properties, plane pointers, attached types, data length.
    HRESULT PrepareSamples(IMediaSample* in, IMediaSample* out, FrameDescriptor* input, FrameDescriptor* output);
    bool IsWrongState() const { return _streaming && m_State == State_Paused; }
    // Asks the graph to reconnect the output when not streaming, else reconnects in place.
    void ReconnectDue();
    virtual HRESULT ReconnectOutput() = 0;

    FrameDescriptor _input{};
    FrameDescriptor _output{};
    bool _streaming = false;
    bool _direct_configured = false;
    bool _output_stride_fixed = false;
    bool _input_stride_fixed = false;
    bool _reconnecting = false;
    bool _attach_type_to_next_sample = false;

    friend class ConvertInputPin;
    friend class ConvertOutputPin;
};

// Parameter ids shared by the two filters.
inline constexpr LONG kConvertBottomUp = 0;
inline constexpr LONG kConvertQuality = 1;
inline constexpr LONG kConvertInvertedRgb = 119;

}  // namespace fw::video
