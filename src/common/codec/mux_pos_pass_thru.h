#pragma once

// Seeking for the output pin of a filter with several inputs: every request goes to the pins
// connected to the filter's input pins and their answers are combined, capabilities by
// intersection, positions and durations by minimum or maximum. Rates other than 1.0 and time
// formats other than media time are refused. Aggregated: IUnknown goes to the owning pin.

#include "platform/graph/position.h"
#include "platform/graph/upstream_seeking.h"

class CMuxPosPassThru : public UpstreamPassThru<CSeekingPosition> {
public:
    // E_POINTER in *hr for a null filter.
    CMuxPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, CBaseFilter* filter);

    // After a recorded delivery, the position is the inputs' position at the last seek plus the
    // recorded start.
    HRESULT GetCurrentPosition(LONGLONG* current) override;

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
    template <class Call>
    HRESULT FirstPosition(Call&& call);
    template <class Call>
    HRESULT EveryPosition(LONG* can, Call&& call);

    CCritSec _lock;
    bool _time_recorded = false;
    REFERENCE_TIME _media_start = 0;
    REFERENCE_TIME _media_stop = 0;
};
