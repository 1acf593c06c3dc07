#pragma once

// The status display through which every long operation of the layer reports: progress values,
// events and questions go to the advised sinks, and a client can cancel the operation. A display
// can itself be advised on another display (it is also an IStatusEvents sink), so a drive's events
// reach the clients of a disc opened on it.
//
// Sinks are called while the display's lock is held: a sink must not advise or unadvise on the
// same display from inside a callback.

#include <cstdint>
#include <mutex>
#include <vector>

#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"

namespace fw::disc {

// Event codes the layer sends.
inline constexpr LONG kEventCanceled = 0x1001;
inline constexpr LONG kEventWaitForMedium = 0x1102;
inline constexpr LONG kEventWaitLoop = 0x120A;
inline constexpr LONG kEventStatusBase = 0x1200;  // + 0 unknown ... 7 writing, as StatusEventCode gives
inline constexpr LONG kEventEraseFirst = 0x1220;
inline constexpr LONG kEventEraseSecond = 0x1221;
inline constexpr LONG kEventEraseThird = 0x1222;
// Questions.
inline constexpr LONG kQueryKeepCapacity = 0x3001;
inline constexpr LONG kQueryMediumName = 0x3003;
inline constexpr LONG kQueryWriteMedium = 0x3010;
// Options of events: 5/9 open and close an operation, 6/10 a step, 2 a plain event; 0x10 throttles.
inline constexpr LONG kOptionThrottled = 0x10;
inline constexpr LONG kOptionResetCancel = 0x04;

LONG StatusEventCode(TDiscDeviceStatus status);

class TStatusDisplay : public TDiscApiObject, public IStatusDisplay, public IStatusEvents {
public:
    explicit TStatusDisplay(IUnknown* outer = nullptr);
    ~TStatusDisplay() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IStatusDisplay.
    HRESULT Advise(IStatusEvents* events, IStatusEventTranslator* translator, LONG* cookie) override;
    HRESULT UnAdvise(LONG cookie) override;
    HRESULT Cancel() override;
    HRESULT get_Canceled(VARIANT_BOOL* value) override;
    HRESULT get_UpdateDelay(LONG* value) override;
    HRESULT put_UpdateDelay(LONG value) override;
    HRESULT get_OptionValue(LONG* value) override;
    HRESULT put_OptionValue(LONG value) override;

    // IStatusEvents: what reaches this display from another one.
    HRESULT OvSize(LONG value) override;
    HRESULT Progress(LONG value) override;
    HRESULT StepProgress(LONG value) override;
    HRESULT StepSize(LONG value) override;
    HRESULT QueryTranslatedUserResponse(LONG options, const OLECHAR* text, VariantList* responses,
                                        VARIANT_BOOL* handled, LONG default_response, LONG* value) override;
    HRESULT QueryUserResponse(LONG options, LONG code, const VariantList& params, VariantList* responses,
                              VARIANT_BOOL* handled, LONG default_response, LONG* value) override;
    HRESULT SendEvent(LONG options, LONG code, const VariantList& params) override;
    HRESULT SendTranslatedEvent(LONG options, const OLECHAR* text) override;
    HRESULT CanCancel(VARIANT_BOOL value) override;

    // Used by the layer's operations.
    void SetOvSize(LONG value);
    void SetProgress(LONG value);
    void SetStepSize(LONG value);
    void SetStepProgress(LONG value);
    void AddProgress(LONG delta);
    void SetCanCancel(bool value);
    void SetCanceled(bool value) { _canceled = value; }
    bool Canceled() const { return _canceled; }
    void SendEvent(LONG options, LONG code, std::initializer_list<LONG> params = {});
    void SendEventParams(LONG options, LONG code, const VariantList& params);
    LONG QueryUserResponse(LONG options, LONG code, LONG default_response, bool* handled, VariantList* responses,
                           const VariantList& params = {});

    LONG OptionValue() const { return _option_value; }
    LONG OvSizeValue() const { return _ov_size; }
    LONG ProgressValue() const { return _progress; }
    LONG StepSizeValue() const { return _step_size; }
    LONG StepProgressValue() const { return _step_progress; }
    size_t SinkCount();

private:
    template <class Call>
    void Broadcast(Call&& call);

    LONG _option_value = 100;
    LONG _ov_size = 0;
    LONG _progress = 0;
    std::vector<ComPtr<IStatusEvents>> _sinks;
    std::vector<ComPtr<IStatusEventTranslator>> _translators;
    LONG _step_progress = 0;
    LONG _step_size = 0;
    std::atomic<bool> _canceled{false};
    int64_t _last_progress_tick = 0;
    int64_t _last_step_tick = 0;
    int64_t _last_event_tick = 0;
    LONG _update_delay = 500;
    std::recursive_mutex _lock;
};

}  // namespace fw::disc
