#pragma once

// Seeking: IMediaPosition on top of IMediaSeeking, the pass-through that a filter puts on its output pin
// to hand seeking upstream, and the renderer's variant that also knows the time of the last sample.

#include "platform/graph/base_filter.h"

// A seek's new start by the positioning bits of its flags (the low two bits): absolute takes *value,
// relative adds it to `present`. Incremental means nothing for a start: it is traced and `present`
// stays, as it does with no positioning or no value.
LONGLONG NewSeekStart(DWORD flags, const LONGLONG* value, LONGLONG present);
// A seek's new stop: absolute takes *value, relative adds it to `present`, incremental adds it to the
// seek's new start.
LONGLONG NewSeekStop(DWORD flags, const LONGLONG* value, LONGLONG present, LONGLONG new_start);

class CMediaPosition : public CUnknown, public IMediaPosition {
public:
    CMediaPosition(const char* name, IUnknown* outer);
    CMediaPosition(const char* name, IUnknown* outer, HRESULT* hr) : CMediaPosition(name, outer) { (void)hr; }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
};

// IMediaPosition in seconds over the object's own IMediaSeeking; answers both interfaces. A derived
// class gives the seeking and may override any of the seconds calls.
class CSeekingPosition : public CMediaPosition, public IMediaSeeking {
public:
    CSeekingPosition(const char* name, IUnknown* outer);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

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
};

// Passes every seeking call to the output pin connected to `input_pin`.
class CPosPassThru : public CSeekingPosition {
public:
    CPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, IPin* input_pin);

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

    HRESULT SetPin(IPin* input_pin) {
        m_pPin = input_pin;
        return S_OK;
    }
    HRESULT ForceRefresh() { return S_OK; }

protected:
    // The upstream pin's IMediaSeeking (E_NOTIMPL when there is none).
    HRESULT GetPeerSeeking(IMediaSeeking** seeking);
    // The media time of the current position when the caller asks in TIME_FORMAT_MEDIA_TIME and knows it.
    virtual HRESULT GetMediaTime(LONGLONG*, LONGLONG*) { return E_FAIL; }

    IPin* m_pPin;  // not counted: the owner's input pin
};

// Also answers the current position from the samples that the renderer has started. A sample's
// media times are positions already; its stream times restart at 0 with every seek, so they count
// from the start of the last seek that passed through here, at its rate.
class CRendererPosPassThru : public CPosPassThru {
public:
    CRendererPosPassThru(const char* name, IUnknown* outer, HRESULT* hr, IPin* input_pin);

    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT SetRate(double rate) override;

    HRESULT RegisterMediaTime(IMediaSample* sample);
    HRESULT RegisterMediaTime(LONGLONG start, LONGLONG end);
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT ResetMediaTime();
    HRESULT EOS();

    // A renderer that shows a sample some time after it received it stands at that sample only once
    // it shows: MediaTimeOf gives a received sample's media times and the segment it belongs to, and
    // RegisterShownMediaTime registers them when it is shown, unless a flush or stop has begun another
    // segment since. A sample shown after the end of the stream leaves the position at its end.
    HRESULT MediaTimeOf(IMediaSample* sample, LONGLONG* start, LONGLONG* end, ULONG* segment);
    HRESULT RegisterShownMediaTime(LONGLONG start, LONGLONG end, ULONG segment);

private:
    CCritSec m_PositionLock;
    LONGLONG m_StartMedia = 0;
    LONGLONG m_EndMedia = 0;
    BOOL m_bReset = TRUE;
    // A seek went through since the last reset: until a sample comes, the position is its start.
    BOOL m_bSought = FALSE;
    BOOL m_bAtEnd = FALSE;
    ULONG m_Segment = 0;
    LONGLONG m_SeekStart = 0;
    double m_Rate = 1.0;
};

// Seeking of a source pin in one time format with a settable start, stop and rate; derived sources
// react in ChangeStart, ChangeStop and ChangeRate.
class CSourceSeeking : public IMediaSeeking, public CUnknown {
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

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

protected:
    CSourceSeeking(const char* name, IUnknown* outer, HRESULT* hr, CCritSec* lock);

    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() = 0;
    virtual HRESULT ChangeRate() = 0;

    CRefTime m_rtDuration;
    CRefTime m_rtStart;
    CRefTime m_rtStop;
    double m_dRateSeeking = 1.0;
    DWORD m_dwSeekingCaps;
    CCritSec* m_pLock;
};
