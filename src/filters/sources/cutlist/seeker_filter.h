#pragma once

// A pass-through filter that marks the first sample after every seek as a discontinuity, for
// sources that do not. Seeking asked of it passes upstream unchanged; its SetPositions arms the mark.
// The DVR-MS reader makes it directly; it is not registered.

#include <atomic>

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::cutlist {

inline constexpr CLSID CLSID_SeekerFilter = fw::MakeGuid("{6B5DA461-5639-11D3-AEAD-00105A5E1DA8}");

class SeekerFilter final : public CTransInPlaceFilter {
public:
    SeekerFilter(IUnknown* outer, HRESULT* hr);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    CBasePin* CreatePin(int index) override;
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample* sample) override;

    // The flag that the next sample consumes.
    void ArmSeek() { _seek.store(true); }

private:
    // Every call goes to the upstream seeking interface; SetPositions arms the mark first.
    class SeekerMediaSeeking final : public IMediaSeeking {
    public:
        explicit SeekerMediaSeeking(SeekerFilter* owner) : _owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return _wrapped->QueryInterface(iid, object); }
        ULONG AddRef() override { return _wrapped->AddRef(); }
        ULONG Release() override { return _wrapped->Release(); }
        HRESULT GetCapabilities(DWORD* value) override { return _wrapped->GetCapabilities(value); }
        HRESULT CheckCapabilities(DWORD* value) override { return _wrapped->CheckCapabilities(value); }
        HRESULT IsFormatSupported(const GUID* format) override { return _wrapped->IsFormatSupported(format); }
        HRESULT QueryPreferredFormat(GUID* format) override { return _wrapped->QueryPreferredFormat(format); }
        HRESULT GetTimeFormat(GUID* format) override { return _wrapped->GetTimeFormat(format); }
        HRESULT IsUsingTimeFormat(const GUID* format) override { return _wrapped->IsUsingTimeFormat(format); }
        HRESULT SetTimeFormat(const GUID* format) override { return _wrapped->SetTimeFormat(format); }
        HRESULT GetDuration(LONGLONG* value) override { return _wrapped->GetDuration(value); }
        HRESULT GetStopPosition(LONGLONG* value) override { return _wrapped->GetStopPosition(value); }
        HRESULT GetCurrentPosition(LONGLONG* value) override { return _wrapped->GetCurrentPosition(value); }
        HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                  const GUID* source_format) override {
            return _wrapped->ConvertTimeFormat(target, target_format, source, source_format);
        }
        HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
            _owner->ArmSeek();
            return _wrapped->SetPositions(current, current_flags, stop, stop_flags);
        }
        HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override { return _wrapped->GetPositions(current, stop); }
        HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
            return _wrapped->GetAvailable(earliest, latest);
        }
        HRESULT SetRate(double rate) override { return _wrapped->SetRate(rate); }
        HRESULT GetRate(double* rate) override { return _wrapped->GetRate(rate); }
        HRESULT GetPreroll(LONGLONG* preroll) override { return _wrapped->GetPreroll(preroll); }

        // Uncounted: the output pin's pass-through, which lives as long as the filter.
        IMediaSeeking* _wrapped = nullptr;

    private:
        SeekerFilter* _owner;
    };

    SeekerMediaSeeking _seeking{this};
    std::atomic<bool> _seek{false};
};

}  // namespace fw::cutlist
