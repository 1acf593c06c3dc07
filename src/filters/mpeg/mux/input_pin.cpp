/*
 * Ties an input's pin, push and parameter interfaces to the filter. Type checks end in the
 * subclass's CheckFormat, and flushes are passed on to the multiplexer's output. Active prepares
 * the cache for a connected pin only, while Inactive and the destructor end collecting.
 */
#include "filters/mpeg/mux/input_pin.h"

#include "filters/mpeg/mux/mux_filter.h"

namespace fw::mpeg {

CMPEGMuxInputPin::CMPEGMuxInputPin(const char* object_name, CMPEGMux* filter, HRESULT* hr, LPCWSTR name)
    : CUBaseInputPin<CBaseInputPin>(object_name, filter, filter, hr, name), _mux(filter) {}

CMPEGMuxInputPin::~CMPEGMuxInputPin() { _queue.EndCollect(); }

HRESULT CMPEGMuxInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IGetSetParam::kIid)
        return GetInterface(InputParams(), object);
    if (iid == tlvnMPEG::IPushStream::kIid)
        return GetInterface(static_cast<tlvnMPEG::IPushStream*>(this), object);
    return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMPEGMuxInputPin::CheckMediaTypeImpl(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    // The filter's current preset serves as the subformat here. CheckSubformat instead tests the
    // type already connected, m_mt, against a candidate, which is how ChooseSubformat tries
    // formats.
    return CheckFormat(*mt, _mux->Setting(kMuxPreset));
}

HRESULT CMPEGMuxInputPin::CheckSubformat(uint32_t subformat) { return CheckFormat(m_mt, LONG(subformat)); }

HRESULT CMPEGMuxInputPin::Active() {
    // Cleared even for an unconnected pin, because EndOfStream ignores calls while the flag is
    // set.
    _end_of_stream = false;
    if (!IsConnected())
        return S_OK;
    PrepareCollector(nullptr);
    return S_OK;
}

HRESULT CMPEGMuxInputPin::EndOfStream() {
    CAutoLock receiving(&_receive_lock);
    if (_end_of_stream)
        return S_OK;
    return CUBaseInputPin<CBaseInputPin>::EndOfStream();
}

HRESULT CMPEGMuxInputPin::Inactive() {
    _queue.EndCollect();
    _push_started = false;
    return CBaseInputPin::Inactive();
}

HRESULT CMPEGMuxInputPin::OnBeginFlush() {
    _mux->BeginFlushOutput();
    return S_OK;
}

HRESULT CMPEGMuxInputPin::OnEndFlush() {
    _mux->EndFlushOutput();
    return S_OK;
}

HRESULT CMPEGMuxInputPin::End() {
    if (!_mux->PushMode())
        return VFW_E_WRONG_STATE;
    return EndOfStream();
}

}  // namespace fw::mpeg
