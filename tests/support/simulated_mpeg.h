#pragma once

// Inside the simulated MPEG devices: the drivers that read and write their encoder records, and the
// encoder that codes the live pattern into the stream those records ask for, with the program's own
// MPEG video and layer II filters in a graph of its own, multiplexed by the device's own real-time
// multiplexer into an MPEG-2 program stream or an MPEG-1 system stream.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "support/simulated_devices.h"

namespace fw::test {

// The encoder property sets of the drivers.
inline constexpr GUID kFerroxCapabilitySet = MakeGuid("{456F9F8F-3AB5-48E7-86FA-44D18466D40E}");
inline constexpr GUID kFerroxSettingsSet = MakeGuid("{C7486006-6674-4542-9E3C-A935B98C37B3}");
inline constexpr GUID kMorvekBoxSet = MakeGuid("{D2185A40-0398-11D3-A53E-00A0C9EF506A}");
inline constexpr GUID kTivrelEncoderSet = MakeGuid("{C662F340-BA96-11D2-B3DB-00104B946F85}");

// The driver's side of IKsPropertySet on the capture filter. Every write is logged with its bytes
// in hex ("IKsPropertySet::Set({SET},ID,0a0b...)"); a record the driver cannot take is refused
// with E_INVALIDARG and changes nothing.
HRESULT SimulatedRecordGet(SimulatedDeviceState& state, REFGUID set, ULONG id, void* data, DWORD size,
                           DWORD* returned);
HRESULT SimulatedRecordSet(SimulatedDeviceState& state, REFGUID set, ULONG id, const void* data, DWORD size);
HRESULT SimulatedRecordSupport(SimulatedDeviceState& state, REFGUID set, ULONG id, DWORD* support);
// The analog standard set on the decoder (AnalogVideoStandard bits).
void SimulatedRecordStandard(SimulatedDeviceState& state, LONG standard);

// The bytes of a record, as the log writes them.
std::string HexBytes(const void* data, size_t size);

// The device's encoder: codes the pattern at real-time pace while it runs, handing each block of
// the multiplexer's output to the device's pin as the pictures and sound are packed.
class SimulatedMpegEncoder {
public:
    struct Block {
        std::vector<BYTE> bytes;
        REFERENCE_TIME start = 0, stop = 0;
        bool timed = false;
    };

    SimulatedMpegEncoder();
    ~SimulatedMpegEncoder();
    SimulatedMpegEncoder(const SimulatedMpegEncoder&) = delete;
    SimulatedMpegEncoder& operator=(const SimulatedMpegEncoder&) = delete;

    // Starts coding what `ask` says, from `signal` or, without one, the pattern and its tone; a
    // running encoder is stopped first. `ready` builds the encoder and leaves it waiting for Run.
    HRESULT Start(const SimulatedMpegAsk& ask, std::shared_ptr<const SimulatedSignal> signal = nullptr,
                  bool ready = false);
    bool Ready() const { return _graph != nullptr && _ready; }
    HRESULT Run();
    void Stop();
    bool Running() const { return _graph != nullptr; }
    // The coding counts its pictures and sound from `since_ms` (the program clock's milliseconds),
    // when the device began to capture.
    void CountFrom(uint64_t since_ms);
    // Ends the coding at the picture shown at `at_ms`: the encoders code what they hold and the
    // multiplexer hands on the rest of the stream and its end code. False when it is not running.
    bool Finish(uint64_t at_ms);
    // The multiplexer has handed on the end of the stream (it may still wait in Next).
    bool Ended() const;
    // The next block, waiting up to `wait_ms`; false when none came.
    bool Next(Block* block, DWORD wait_ms);
    // Called from the multiplexer's thread.
    void Push(Block block);
    void PushEnd();

private:
    ComPtr<IGraphBuilder> _graph;
    ComPtr<IBaseFilter> _source;
    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::deque<Block> _blocks;
    bool _ended = false;
    bool _ready = false;
};

// The driver control of a Cirrus box's source filter, held by the filter (its reference counting
// goes to `owner`): every call is logged, a value the box cannot take is refused, and "Apply" hands
// the settings to the encoder.
IUnknown* NewSimulatedCirrusDriver(SimulatedDeviceState& state, IUnknown* owner);
void DeleteSimulatedCirrusDriver(IUnknown* driver);
// The plugged-in Cirrus box whose source filter has class `clsid`; null when none is plugged in.
std::shared_ptr<SimulatedDeviceState> PluggedCirrusBox(REFCLSID clsid);

// The plain pattern source inside an MPEG device's encoder: the raw camera's pins, showing `signal`
// when there is one.
HRESULT CreateSimulatedPatternSource(IBaseFilter** filter, std::shared_ptr<const SimulatedSignal> signal = nullptr);
// Ends the running pattern source's pictures and sound together, at the end of the picture it
// shows at `at_ms` (the program clock's milliseconds), never before one it has handed on.
HRESULT EndSimulatedPatternSource(IBaseFilter* filter, uint64_t at_ms);
// The running pattern source counts its pictures and sound from `since_ms` when that is before
// its run, handing on at once those it owes.
void CountSimulatedPatternFrom(IBaseFilter* filter, uint64_t since_ms);

}  // namespace fw::test
