#pragma once

// The seeking of a filter that lets the graph's seeks travel upstream: every call goes to the seekers of
// the pins connected to the filter's input pins, and their answers are combined. The pass-throughs of
// the filter sets all work this way; where they differ in what a caller sees, a rule says which way.

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "platform/graph/base_filter.h"

struct UpstreamSeekingRules {
    // Where the upstream seekers come from.
    enum class Pins {
        kWalk,  // the filter's input pins are walked afresh on every call; unconnected pins and peers
                // without the interface are passed over
        kKept,  // the seekers found by SetPins, counted until the next SetPins or ClearPins
    };
    // What a seeker that fails a position call does.
    enum class Failures {
        kSkip,    // it is left out of the minimum and maximum, and its SetPositions result is ignored
        kRefuse,  // it ends the walk, and its error is the answer
    };
    // What the answers are made of.
    enum class Answers {
        // Duration, stop, current position, preroll and the available range are the inputs' maximum or
        // minimum (0 when none answers); time formats are set upstream; the only rate is 1.0. A check
        // that finds no asked capability fails.
        kCombined,
        // Duration and stop come from the positions, shifted by each pin's offset; current position,
        // available range and preroll are not known; the rate is stored and passed on. An empty
        // capability check fails, one that finds no asked capability answers S_FALSE.
        kOwnRange,
    };

    Pins pins;
    Failures failures;
    Answers answers;
    DWORD capabilities;  // the pass-through's own mask, which the inputs' masks are and-ed into
};

// The core of a seeking pass-through: the upstream seekers, the walk over them and the answers of
// IMediaSeeking by the rules. The start and stop of the last seek and the rate are kept here and may be
// read from any thread; seeks come from one thread at a time.
class UpstreamSeeking {
public:
    // `filter` (not owned) is the filter whose input pins are walked; `self` (not counted) is the
    // seeking object that owns this core: calls that build on other calls (a duration from the
    // positions) go through it, so that a derived pass-through's answers count.
    UpstreamSeeking(const UpstreamSeekingRules& rules, CBaseFilter* filter, IMediaSeeking* self);
    ~UpstreamSeeking();
    UpstreamSeeking(const UpstreamSeeking&) = delete;
    UpstreamSeeking& operator=(const UpstreamSeeking&) = delete;

    const UpstreamSeekingRules& Rules() const { return _rules; }

    // Kept seekers: for each of the filter's own input pins, the seeker of the pin connected to it.
    // `offsets` (borrowed, may be null) shift each pin's times on the way up and down. Clears the seek
    // start and stop and sets the rate to 1.0. E_POINTER for a missing array or entry; the failure of a
    // pin's connection or seeker query, after the list has been released again.
    HRESULT SetPins(CBasePin* const* pins, const REFERENCE_TIME* offsets, int count);
    void ClearPins();
    int PinCount() const { return static_cast<int>(_seekers.size()); }
    IMediaSeeking* Seeker(int index) const { return _seekers[index]; }

    // Upstream seekers that a seek must not reach, by their index in the walk.
    void SetExclusion(std::function<bool(int)> excluded) { _excluded = std::move(excluded); }

    // The positions of the last seek (absolute, 100 ns) and the last rate set.
    REFERENCE_TIME SeekStart() const { return _seek_start.load(); }
    REFERENCE_TIME SeekStop() const { return _seek_stop.load(); }
    void SetSeekStop(REFERENCE_TIME stop) { _seek_stop.store(stop); }
    double Rate() const { return _rate.load(); }
    // Combined answers: the inputs' smallest current position after the last seek.
    LONGLONG PositionBase() const { return _position_base.load(); }

    HRESULT GetCapabilities(DWORD* capabilities);
    HRESULT CheckCapabilities(DWORD* capabilities);
    HRESULT IsFormatSupported(const GUID* format);
    HRESULT QueryPreferredFormat(GUID* format);
    HRESULT GetTimeFormat(GUID* format);
    HRESULT IsUsingTimeFormat(const GUID* format);
    HRESULT SetTimeFormat(const GUID* format);
    HRESULT GetDuration(LONGLONG* duration);
    HRESULT GetStopPosition(LONGLONG* stop);
    HRESULT GetCurrentPosition(LONGLONG* current);
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source, const GUID* source_format);
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags);
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop);
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest);
    HRESULT SetRate(double rate);
    HRESULT GetRate(double* rate);
    HRESULT GetPreroll(LONGLONG* preroll);

    // Calls `call` with the wanted interface of the peer of every connected input pin of the filter,
    // in pin order, until it answers false. Peers without the interface are passed over.
    template <class Interface, class Call>
    void WalkInputs(Call&& call) const;

private:
    // Calls `call(index, seeker)` for every upstream seeker by the rule of the pins, until it answers
    // false.
    template <class Call>
    void ForEachSeeker(Call&& call) const;
    // The smallest or largest answer of `get` over the inputs that answer; 0 when none does.
    template <class Get>
    HRESULT Extreme(LONGLONG* result, bool largest, Get&& get, bool* known = nullptr) const;
    // Passes the call to every seeker until one fails; its error, or S_OK.
    template <class Call>
    HRESULT UntilFailure(Call&& call) const;
    REFERENCE_TIME Offset(int index) const { return _offsets ? _offsets[index] : 0; }
    bool Combined() const { return _rules.answers == UpstreamSeekingRules::Answers::kCombined; }

    const UpstreamSeekingRules _rules;
    CBaseFilter* _filter;   // not owned
    IMediaSeeking* _self;   // not counted: it owns this core
    std::vector<IMediaSeeking*> _seekers;  // counted
    const REFERENCE_TIME* _offsets = nullptr;
    std::function<bool(int)> _excluded;
    std::atomic<REFERENCE_TIME> _seek_start{0};
    std::atomic<REFERENCE_TIME> _seek_stop{0};
    std::atomic<double> _rate{1.0};
    std::atomic<LONGLONG> _position_base{0};
};

template <class Interface, class Call>
void UpstreamSeeking::WalkInputs(Call&& call) const {
    if (!_filter)
        return;
    for (int i = 0;; ++i) {
        CBasePin* pin = _filter->GetPin(i);
        if (!pin)
            return;
        if (pin->Direction() != PINDIR_INPUT)
            continue;
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            continue;
        Interface* upstream = nullptr;
        const HRESULT hr = peer->QueryInterface(Interface::kIid, reinterpret_cast<void**>(&upstream));
        peer->Release();
        if (FAILED(hr) || !upstream)
            continue;
        const bool go_on = call(upstream);
        upstream->Release();
        if (!go_on)
            return;
    }
}

// A seeking object whose IMediaSeeking is the core's. `Base` gives the object's IUnknown and derives
// from IMediaSeeking; a derived pass-through overrides what it answers differently.
template <class Base>
class UpstreamPassThru : public Base {
public:
    template <class... BaseArgs>
    UpstreamPassThru(const UpstreamSeekingRules& rules, CBaseFilter* filter, BaseArgs&&... base_args)
        : Base(std::forward<BaseArgs>(base_args)...), _upstream(rules, filter, this) {}

    HRESULT GetCapabilities(DWORD* capabilities) override { return _upstream.GetCapabilities(capabilities); }
    HRESULT CheckCapabilities(DWORD* capabilities) override { return _upstream.CheckCapabilities(capabilities); }
    HRESULT IsFormatSupported(const GUID* format) override { return _upstream.IsFormatSupported(format); }
    HRESULT QueryPreferredFormat(GUID* format) override { return _upstream.QueryPreferredFormat(format); }
    HRESULT GetTimeFormat(GUID* format) override { return _upstream.GetTimeFormat(format); }
    HRESULT IsUsingTimeFormat(const GUID* format) override { return _upstream.IsUsingTimeFormat(format); }
    HRESULT SetTimeFormat(const GUID* format) override { return _upstream.SetTimeFormat(format); }
    HRESULT GetDuration(LONGLONG* duration) override { return _upstream.GetDuration(duration); }
    HRESULT GetStopPosition(LONGLONG* stop) override { return _upstream.GetStopPosition(stop); }
    HRESULT GetCurrentPosition(LONGLONG* current) override { return _upstream.GetCurrentPosition(current); }
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override {
        return _upstream.ConvertTimeFormat(target, target_format, source, source_format);
    }
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
        return _upstream.SetPositions(current, current_flags, stop, stop_flags);
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override { return _upstream.GetPositions(current, stop); }
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        return _upstream.GetAvailable(earliest, latest);
    }
    HRESULT SetRate(double rate) override { return _upstream.SetRate(rate); }
    HRESULT GetRate(double* rate) override { return _upstream.GetRate(rate); }
    HRESULT GetPreroll(LONGLONG* preroll) override { return _upstream.GetPreroll(preroll); }

protected:
    UpstreamSeeking _upstream;
};
