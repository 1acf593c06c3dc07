#pragma once

// Seeking for the output pin of a filter with several inputs: every request goes to the pins
// connected to the filter's input pins and their answers are combined, capabilities by
// intersection, positions and durations by minimum or maximum. Rates other than 1.0 and time
// formats other than media time are refused. Aggregated: IUnknown goes to the owning pin.

#include "platform/graph/position.h"

class CMuxPosPassThru : public CSeekingPosition {
public:
    // E_POINTER in *hr for a null filter.
    CMuxPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, CBaseFilter* filter);

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override;
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // The seconds calls go to the first upstream pin that has IMediaPosition.
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;
    HRESULT get_StopTime(REFTIME* time) override;
    HRESULT put_StopTime(REFTIME time) override;
    HRESULT get_PrerollTime(REFTIME* time) override;
    HRESULT put_PrerollTime(REFTIME time) override;
    HRESULT put_Rate(double rate) override;
    HRESULT get_Rate(double* rate) override;
    HRESULT CanSeekForward(LONG* can) override;
    HRESULT CanSeekBackward(LONG* can) override;

    // The start of data that the owning pin delivers: from then on the current position is the
    // inputs' position at the last SetPositions plus this time.
    void RegisterMediaTime(REFERENCE_TIME start, REFERENCE_TIME stop);

private:
    template <class Interface, class Call>
    void ForEachUpstream(Call&& call);
    template <class Call>
    HRESULT FirstPosition(Call&& call);
    template <class Get>
    HRESULT Extreme(LONGLONG* result, bool largest, Get&& get);

    CBaseFilter* _filter;  // not owned
    CCritSec _lock;
    bool _time_recorded = false;
    REFERENCE_TIME _media_start = 0;
    REFERENCE_TIME _media_stop = 0;
    LONGLONG _position_base = 0;
    // Where the last seek put the stream: the position while no upstream pin knows one.
    LONGLONG _seek_start = 0;
};
