/*
 * Passes progress, events and questions on to the advised sinks, and takes the same calls in
 * through its own IStatusEvents side, which is how displays chain. The size and progress setters
 * drop unchanged values and hold back updates that come too soon after the last one sent. Events
 * and questions walk _sinks and _translators by one shared index, so both lists must stay equal in
 * length and order. Cancelling only sets a flag and announces it; nothing here stops an operation,
 * which has to look at Canceled() itself.
 */
#include "disc/access/status_display.h"

#include "platform/system/clock.h"

namespace fw::disc {
namespace {

// Milliseconds, the unit of _update_delay. The result is signed so that backdating a tick by the
// delay may go below zero soon after the clock starts.
int64_t Now() {
    return static_cast<int64_t>(Clock::TickMs64());
}

}  // namespace

LONG StatusEventCode(TDiscDeviceStatus status) {
    switch (status) {
    case ddsReady:
        return 0x1201;
    case ddsNoMedium:
        return 0x1202;
    case ddsBecomingReady:
        return 0x1203;
    case ddsBusy:
        return 0x1204;
    case ddsErasing:
        return 0x1205;
    case ddsReading:
        return 0x1206;
    case ddsWriting:
        return 0x1207;
    // A value outside the enumeration gets the same code as an unknown status.
    case ddsUnknown:
    default:
        return 0x1200;
    }
}

TStatusDisplay::TStatusDisplay(IUnknown* outer) : TDiscApiObject("TStatusDisplay", outer) {}

TStatusDisplay::~TStatusDisplay() = default;

HRESULT TStatusDisplay::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // The cast picks the base whose method table the caller expects; with several interface bases,
    // a plain `this` could point at the wrong one.
    if (iid == IStatusDisplay::kIid)
        return GetInterface(static_cast<IStatusDisplay*>(this), object);
    if (iid == IStatusEvents::kIid)
        return GetInterface(static_cast<IStatusEvents*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

size_t TStatusDisplay::SinkCount() {
    std::lock_guard lock(_lock);
    return _sinks.size();
}

// The lock is recursive, so a sink may call back on the same thread, for instance to Cancel, while
// this loop still holds it.
template <class Call>
void TStatusDisplay::Broadcast(Call&& call) {
    std::lock_guard lock(_lock);
    for (auto& sink : _sinks)
        if (sink)
            call(sink.Get());
}

// The cookie is the sink's position in the list: the first sink advised gets 0, the next 1. A null
// translator is allowed and means that the sink gets untranslated events and questions only.
HRESULT TStatusDisplay::Advise(IStatusEvents* events, IStatusEventTranslator* translator, LONG* cookie) {
    return SafeCall([&] {
        LONG position;
        {
            std::lock_guard lock(_lock);
            _sinks.emplace_back(events);
            _translators.emplace_back(translator);
            position = static_cast<LONG>(_sinks.size() - 1);
        }
        if (cookie)
            *cookie = position;
        DebugLogFmt("TStatusDisplay.Advise = %d", static_cast<int>(position));
    });
}

HRESULT TStatusDisplay::UnAdvise(LONG cookie) {
    return SafeCall([&] {
        DebugLogStepFmt(true, "TStatusDisplay.Unadvise(%d)", static_cast<int>(cookie));
        {
            std::lock_guard lock(_lock);
            // With three sinks, cookies 0 to 2 pass and 3 is refused. The logged step is closed
            // before the throw, because the closing call at the end is then skipped.
            if (cookie < 0 || static_cast<size_t>(cookie) >= _sinks.size()) {
                DebugLogStep("TStatusDisplay.Unadvise", false);
                throw EOleException(Format("List index out of bounds (%d)", static_cast<int>(cookie)), E_INVALIDARG);
            }
            // Both lists lose the same index, or later sinks would be paired with another sink's
            // translator.
            _sinks.erase(_sinks.begin() + cookie);
            _translators.erase(_translators.begin() + cookie);
        }
        DebugLogStep("TStatusDisplay.Unadvise", false);
    });
}

HRESULT TStatusDisplay::Cancel() {
    return SafeCall([&] {
        // The flag is set before the sinks hear of it, so one that checks get_Canceled in its
        // callback already sees it. Options 0 matter too: a set reset bit would clear the flag
        // again.
        _canceled = true;
        SetCanCancel(false);
        SendEvent(0, kEventCanceled);
    });
}

HRESULT TStatusDisplay::get_Canceled(VARIANT_BOOL* value) {
    *value = ToVariantBool(_canceled);
    return S_OK;
}

HRESULT TStatusDisplay::get_UpdateDelay(LONG* value) {
    *value = _update_delay;
    return S_OK;
}

// A delay of 0 turns throttling off, since the elapsed time is then never below it.
HRESULT TStatusDisplay::put_UpdateDelay(LONG value) {
    _update_delay = value;
    return S_OK;
}

HRESULT TStatusDisplay::get_OptionValue(LONG* value) {
    *value = _option_value;
    return S_OK;
}

HRESULT TStatusDisplay::put_OptionValue(LONG value) {
    _option_value = value;
    return S_OK;
}

HRESULT TStatusDisplay::OvSize(LONG value) {
    return SafeCall([&] { SetOvSize(value); });
}

HRESULT TStatusDisplay::Progress(LONG value) {
    return SafeCall([&] { SetProgress(value); });
}

HRESULT TStatusDisplay::StepProgress(LONG value) {
    return SafeCall([&] { SetStepProgress(value); });
}

HRESULT TStatusDisplay::StepSize(LONG value) {
    return SafeCall([&] { SetStepSize(value); });
}

// Leaves the handled flag untouched, so a display that asks this one goes on to the untranslated
// question, which does reach the sinks here.
HRESULT TStatusDisplay::QueryTranslatedUserResponse(LONG, const OLECHAR*, VariantList* responses,
                                                    VARIANT_BOOL*, LONG default_response, LONG* value) {
    if (responses)
        responses->clear();
    if (value)
        *value = default_response;
    return S_OK;
}

HRESULT TStatusDisplay::QueryUserResponse(LONG options, LONG code, const VariantList& params,
                                          VariantList* responses, VARIANT_BOOL* handled, LONG default_response,
                                          LONG* value) {
    return SafeCall([&] {
        bool was_handled = false;
        VariantList answers;
        const LONG result = QueryUserResponse(options, code, default_response, &was_handled, &answers, params);
        if (responses)
            *responses = answers;
        if (handled)
            *handled = ToVariantBool(was_handled);
        if (value)
            *value = result;
    });
}

HRESULT TStatusDisplay::SendEvent(LONG options, LONG code, const VariantList& params) {
    SendEventParams(options, code, params);
    return S_OK;
}

// The text is dropped because the sending display follows it with the untranslated event, and
// translators advised here make their own text from that.
HRESULT TStatusDisplay::SendTranslatedEvent(LONG, const OLECHAR*) {
    return S_OK;
}

HRESULT TStatusDisplay::CanCancel(VARIANT_BOOL value) {
    SetCanCancel(value != VARIANT_FALSE);
    return S_OK;
}

void TStatusDisplay::SetOvSize(LONG value) {
    if (value == _ov_size)
        return;
    _ov_size = value;
    // Backdating lets the first real progress through at once. It counts when progress is already
    // 0, as SetProgress(0) then returns early and leaves the tick alone.
    _last_progress_tick = Now() - _update_delay;
    SetProgress(0);
    Broadcast([&](IStatusEvents* sink) { sink->OvSize(value); });
}

// The value is stored even when it is not sent. With a delay of 500 and a size of 100, 10 sent at
// 0 ms holds back 11 at 200 ms; 12 at 600 ms goes out, and so does 100 at 650 ms, because 0 and
// the full size bypass the delay.
void TStatusDisplay::SetProgress(LONG value) {
    if (value == _progress)
        return;
    _progress = value;
    const int64_t now = Now();
    if (now - _last_progress_tick < _update_delay && value != 0 && value != _ov_size)
        return;
    Broadcast([&](IStatusEvents* sink) { sink->Progress(value); });
    _last_progress_tick = now;
}

void TStatusDisplay::SetStepSize(LONG value) {
    if (value == _step_size)
        return;
    _last_step_tick = Now() - _update_delay;
    _step_size = value;
    SetStepProgress(0);
    // A new step withdraws permission to cancel until the operation grants it again.
    SetCanCancel(false);
    Broadcast([&](IStatusEvents* sink) { sink->StepSize(value); });
}

void TStatusDisplay::SetStepProgress(LONG value) {
    if (value == _step_progress)
        return;
    _step_progress = value;
    const int64_t now = Now();
    if (now - _last_step_tick < _update_delay && value != 0 && value != _step_size)
        return;
    Broadcast([&](IStatusEvents* sink) { sink->StepProgress(value); });
    _last_step_tick = now;
}

// Adding to the stored values means that increments held back by the delay still count in the next
// update sent.
void TStatusDisplay::AddProgress(LONG delta) {
    SetStepProgress(_step_progress + delta);
    SetProgress(_progress + delta);
}

// The value is not kept, so a sink advised later does not learn the current state.
void TStatusDisplay::SetCanCancel(bool value) {
    Broadcast([&](IStatusEvents* sink) { sink->CanCancel(ToVariantBool(value)); });
}

void TStatusDisplay::SendEvent(LONG options, LONG code, std::initializer_list<LONG> params) {
    VariantList list;
    for (LONG value : params)
        list.emplace_back(value);
    SendEventParams(options, code, list);
}

void TStatusDisplay::SendEventParams(LONG options, LONG code, const VariantList& params) {
    try {
        const int64_t now = Now();
        // Options 5 and 6 contain this bit, 9 and 10 do not: opening an operation or step clears
        // an earlier cancel, closing one keeps it. The backdated tick lets a throttled event
        // through straight away.
        if (options & kOptionResetCancel) {
            _canceled = false;
            _last_event_tick = now - _update_delay;
        }
        // One tick serves all event codes, so a throttled event can hold back one with a different
        // code.
        if (options & kOptionThrottled) {
            if (now - _last_event_tick < _update_delay)
                return;
            _last_event_tick = now;
        }
        std::lock_guard lock(_lock);
        for (size_t i = 0; i < _sinks.size(); ++i) {
            if (_translators[i]) {
                BSTR text = nullptr;
                if (SUCCEEDED(_translators[i]->TranslateEvent(code, params, &text))) {
                    const std::u16string translated = TakeBstr(text);
                    // Translated text comes in addition to the coded event below, not instead of
                    // it. A failed or empty translation just leaves the text out.
                    if (!translated.empty())
                        _sinks[i]->SendTranslatedEvent(options, translated.c_str());
                }
            }
            _sinks[i]->SendEvent(options, code, params);
        }
    } catch (const std::exception& error) {
        DebugLogFmt("TStatusDisplay.SendEvent: %s", error.what());
    }
}

// Sinks are asked in the order advised, and the first to report the question handled ends the
// search. If none does, `handled` stays false and the result is the last sink's value, or 0
// without sinks.
LONG TStatusDisplay::QueryUserResponse(LONG options, LONG code, LONG default_response, bool* handled,
                                       VariantList* responses, const VariantList& params) {
    *handled = false;
    responses->clear();
    LONG result = 0;
    std::lock_guard lock(_lock);
    for (size_t i = 0; i < _sinks.size(); ++i) {
        VARIANT_BOOL was_handled = VARIANT_FALSE;
        if (_translators[i]) {
            BSTR text = nullptr;
            if (SUCCEEDED(_translators[i]->TranslateRequest(code, params, &text))) {
                const std::u16string translated = TakeBstr(text);
                if (!translated.empty()) {
                    LONG value = 0;
                    OleCheck(_sinks[i]->QueryTranslatedUserResponse(options, translated.c_str(), responses,
                                                                    &was_handled, default_response, &value));
                    result = value;
                    // An unhandled translated question falls through to the coded form for the
                    // same sink.
                    if (was_handled) {
                        *handled = true;
                        return result;
                    }
                }
            }
        }
        LONG value = 0;
        OleCheck(_sinks[i]->QueryUserResponse(options, code, params, responses, &was_handled, default_response,
                                              &value));
        result = value;
        if (was_handled) {
            *handled = true;
            return result;
        }
    }
    return result;
}

}  // namespace fw::disc
