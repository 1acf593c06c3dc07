#pragma once

// What the multiplexer's audio and video inputs have in common: the pin and push faces, the cache
// that collects the stream for the engine, the requested stream id, and the flush, activation and
// type-check paths. Each input says how its format is checked and how its cache is prepared.

#include <cstdint>

#include "common/codec/params.h"
#include "filters/mpeg/mux/mux_types.h"
#include "filters/mpeg/mux/stream_collector.h"
#include "filters/mpeg/pin_templates.h"

namespace fw::mpeg {

class CMPEGMux;

class CMPEGMuxInputPin : public CUBaseInputPin<CBaseInputPin>,
                         public CInputStreamIfc,
                         public tlvnMPEG::IPushStream {
public:
    CMPEGMuxInputPin(const char* object_name, CMPEGMux* filter, HRESULT* hr, LPCWSTR name);
    ~CMPEGMuxInputPin() override;

    DECLARE_IUNKNOWN
    // IGetSetParam (the input's parameters) and IPushStream, then the pin's.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Active() override;
    HRESULT Inactive() override;
    // The end waits for a sample being taken, and comes once; samples after it are refused.
    HRESULT EndOfStream() override;

    HRESULT End() override;
    HRESULT CheckSubformat(uint32_t subformat) override;

    // Active: connected, or started through the push face.
    bool IsActivePin() const { return IsConnected() || _push_started; }
    LONG RequestedId() const { return _requested_id; }

protected:
    // The type test with `preset` as the subformat.
    virtual HRESULT CheckFormat(const AM_MEDIA_TYPE& mt, LONG preset) const = 0;
    // Makes the cache ready for a run; `sink` is the push owner, null for a connected pin.
    virtual void PrepareCollector(tlvnMPEG::IBufferSink* sink) = 0;
    virtual IGetSetParam* InputParams() = 0;

    HRESULT CheckMediaTypeImpl(const CMediaType* mt) override;
    HRESULT OnBeginFlush() override;
    HRESULT OnEndFlush() override;

    CMPEGMux* _mux;
    CCritSec _receive_lock;
    CInStreamCollector _queue;
    IKALTimeCalcImpl _time;
    LONG _requested_id = 0;
    bool _prepared = false;
    bool _discontinuity = false;
    bool _push_started = false;
};

}  // namespace fw::mpeg
