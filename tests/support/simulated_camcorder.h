#pragma once

// What the simulated camcorders share: how fast each transport mode moves the tape, and the filter's
// face as a camcorder on the bus. The filter is loaded from the number of its plugged-in device, is a
// camera to IAMExtDevice, takes and reports its transport's mode, rate and cassette, and reads no
// time-code modes. Its input pin takes what the bus brings at its time from the start of the run (held
// while the graph is paused, as a deck holds the first frame it is sent) and hands it to the camcorder,
// whose heads write it while the deck records. Once the camcorder is pulled off the bus its input
// takes nothing more: the first sample or end of stream that comes after tells the graph that the
// device is gone (EC_ERRORABORT with ERROR_DEVICE_NOT_CONNECTED), and every one is refused with that
// result. Each camcorder brings its own tape, output pin, stream type and time code.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/source.h"
#include "platform/object/persist.h"
#include "support/simulated_devices.h"

namespace fw::test {

// Winding (and the fastest shuttle) moves the tape ten times as fast as play.
inline constexpr double kCamcorderWindSpeed = 10.0;

// The tape's speed in `mode`, in units of the play speed; 0 for a transport that stands.
double CamcorderTapeSpeed(LONG mode);
// A mode that only moves the tape or holds it (play, freeze, winding, shuttle), which a transport
// with a tape in always takes.
bool IsCamcorderMotionMode(LONG mode);
// Hours, minutes, seconds and frames packed in BCD, a byte each, hours first.
DWORD PackBcdTimecode(int hours, int minutes, int seconds, int frames);

// A cassette's tape as its file holds it. A cassette is a regular file that can be read whole: a
// folder, a file that cannot be read or one that is not there is no cassette, which the transport
// then refuses, as a deck refuses a cassette it cannot thread. `writable`: the cassette can record.
struct TapeFile {
    bool cassette = false;
    bool writable = false;
    std::vector<char> bytes;
};
TapeFile ReadTapeFile(const std::string& path);

// A camcorder's tape transport, as the filter's face drives it.
class CamcorderTransport {
public:
    virtual ~CamcorderTransport() = default;
    virtual LONG Mode() = 0;
    // False when the tape refuses the mode.
    virtual bool SetMode(LONG mode) = 0;
    // A cassette is in.
    virtual bool CassetteIn() = 0;
    // Takes the cassette out: the transport stops and refuses to move until one is back.
    virtual void Eject() = 0;
};

class SimulatedCamcorder;

class CamcorderInput final : public CBaseInputPin {
public:
    CamcorderInput(SimulatedCamcorder* camcorder, HRESULT* hr, const char16_t* name);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;

private:
    // False when the stream stopped or was flushed while the sample waited for its time, or the
    // camcorder left the bus meanwhile.
    bool WaitFor(REFERENCE_TIME start);
    // S_OK while the camcorder is on the bus; else the device's result, which the graph hears once
    // a run.
    HRESULT OnTheBus();
    SimulatedCamcorder* _camcorder;
};

class SimulatedCamcorder : public CSource,
                           public IPersistPropertyBag,
                           public IAMExtDevice,
                           public IAMExtTransport,
                           public IAMTimecodeReader {
public:
    // `input_name` is the input pin's name, listed after the output pin.
    SimulatedCamcorder(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr,
                       std::u16string input_name)
        : CSource(name, outer, clsid, hr), _input_name(std::move(input_name)) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersistPropertyBag: "SimulatedDevice" holds the number of the device this filter is; its
    // "IBaseFilter::Bind" may be made to fail, and then nothing is loaded.
    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override;
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // The output pin first, then the input.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    // It takes a stream and records it: the graph waits for its end.
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    // A device that cannot start its stream (a bus that refuses it) stays as it was.
    HRESULT Run(REFERENCE_TIME start) override;

    SimulatedDeviceState& State() { return *_state; }
    bool IsRunningNow() const { return m_State == State_Running; }
    bool IsStoppedNow() const { return m_State == State_Stopped; }
    uint64_t RunStartMs() const { return _run_start_ms; }
    // False once the camcorder was pulled off the bus.
    bool Plugged() const { return SimulatedDevice::Find(_number) != nullptr; }
    // The result of a call on a camcorder that left the bus (ERROR_DEVICE_NOT_CONNECTED).
    static constexpr HRESULT kUnpluggedResult = HRESULT_FROM_WIN32(1167);

    // IAMExtDevice
    HRESULT GetCapability(LONG capability, LONG* value, double*) override;
    HRESULT get_ExternalDeviceVersion(LPOLESTR* version) override;
    HRESULT put_DevicePower(LONG) override { return E_NOTIMPL; }
    HRESULT get_DevicePower(LONG*) override { return E_NOTIMPL; }
    HRESULT Calibrate(HEVENT, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT put_DevicePort(LONG) override { return E_NOTIMPL; }
    HRESULT get_DevicePort(LONG*) override { return E_NOTIMPL; }

    // IAMExtTransport: a mode the tape refuses is E_FAIL; the rate follows the mode; ejecting takes
    // the cassette out, and the transport then refuses to move.
    HRESULT put_MediaState(LONG state) override;
    HRESULT get_MediaState(LONG* state) override;
    HRESULT put_LocalControl(LONG) override { return E_NOTIMPL; }
    HRESULT get_LocalControl(LONG*) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG item, LONG* value) override;
    HRESULT GetTransportBasicParameters(LONG, LONG*, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_Mode(LONG mode) override;
    HRESULT get_Mode(LONG* mode) override;
    HRESULT put_Rate(double) override { return E_NOTIMPL; }
    HRESULT get_Rate(double* rate) override;

    // IAMTimecodeReader
    HRESULT GetTCRMode(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTCRMode(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_VITCLine(LONG) override { return E_NOTIMPL; }
    HRESULT get_VITCLine(LONG*) override { return E_NOTIMPL; }

    // What the input pin takes, and what it hands on: a sample at its time, a flush, the stream's end.
    virtual bool TakesIn(const CMediaType& mt) const = 0;
    virtual void RecordIn(IMediaSample* sample, const BYTE* data, size_t size) = 0;
    virtual void FlushedIn() {}
    virtual void EndedIn() {}

protected:
    // Takes the tape of the device just found (`number`, with `_state` and `_input` set) and makes
    // the output pin.
    virtual HRESULT LoadTape(LONG number) = 0;
    virtual CamcorderTransport& Transport() = 0;
    // The output pin starts its stream afresh with the run.
    virtual void RestartOutput() = 0;

    CamcorderInput* Input() { return _input.get(); }

    std::shared_ptr<SimulatedDeviceState> _state;
    // The number of the device this filter is.
    LONG _number = 0;

private:
    const std::u16string _input_name;
    std::unique_ptr<CamcorderInput> _input;
    std::atomic<uint64_t> _run_start_ms{0};
    // Set once the graph was told of the unplug in this run.
    std::atomic<bool> _gone_told{false};
    friend class CamcorderInput;
};

}  // namespace fw::test
