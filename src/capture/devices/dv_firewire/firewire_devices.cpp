// The tape subunits on IEEE 1394: the bus through libraw1394, the isochronous stream through
// libiec61883 (DV frames assembled here from the packets' DIF blocks, the transport stream passed on
// packet by packet), the AV/C commands as FCP transactions written here over the raw bus.

#include "capture/devices/dv_firewire/firewire_devices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/devices/dv_firewire/avc_tape.h"
#include "capture/devices/dv_firewire/bus_library.h"
#include "capture/devices/dv_firewire/dv_assembler.h"
#include "capture/devices/dv_firewire/tape_transmitter.h"
#include "common/interfaces/capture.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/formats.h"
#include "platform/graph/graph.h"
#include "platform/graph/position.h"
#include "platform/graph/source.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "platform/system/clock.h"

// After the project's headers: the system's own names.
#include <arpa/inet.h>
#include <poll.h>

namespace fw::firewire {
namespace {

constexpr size_t kQueuedUnits = 64;
constexpr int kPollMs = 20;
constexpr int kAvcRetries = 2;
constexpr DWORD kPinCategoryProperty = 0;
constexpr int kMaxPorts = 16;
constexpr int kBroadcastChannel = 63;
constexpr size_t kTsPacket = 188;
constexpr size_t kTsSampleBytes = kTsPacket * 64;

// Addresses in a node's register space: its configuration ROM and the FCP registers.
constexpr nodeaddr_t kRegisterBase = 0xFFFFF0000000ULL;
constexpr nodeaddr_t kBusInfoGuidHigh = kRegisterBase + 0x40C;
constexpr nodeaddr_t kBusInfoGuidLow = kRegisterBase + 0x410;
constexpr nodeaddr_t kRootDirectory = kRegisterBase + 0x414;
constexpr nodeaddr_t kFcpCommand = kRegisterBase + 0xB00;
constexpr int kFcpTimeoutMs = 500;
constexpr int kFcpInterimTimeoutMs = 10000;
// How long a receiving bus stays quiet before the device is looked for on it again.
constexpr uint64_t kQuietCheckMs = 500;
constexpr uint8_t kRomVendorKey = 0x03;
constexpr uint8_t kRomModelKey = 0x17;
constexpr uint8_t kSubunitInfo = 0x31;
constexpr uint8_t kSubunitTypeTape = 0x04;

// One quadlet of a node's register space, in host order; false when the read fails.
bool ReadQuadlet(raw1394handle_t handle, nodeid_t node, nodeaddr_t address, uint32_t* value) {
    quadlet_t raw = 0;
    if (Bus().read(handle, node, address, sizeof raw, &raw) != 0)
        return false;
    *value = ntohl(raw);
    return true;
}

// A node's unique identifier from its bus information block; 0 when it cannot be read.
uint64_t ReadGuid(raw1394handle_t handle, nodeid_t node) {
    uint32_t high = 0, low = 0;
    if (!ReadQuadlet(handle, node, kBusInfoGuidHigh, &high) ||
        !ReadQuadlet(handle, node, kBusInfoGuidLow, &low))
        return 0;
    return uint64_t(high) << 32 | low;
}

// The vendor and model identifiers of a node's root directory; false when the ROM is unreadable.
bool ReadVendorAndModel(raw1394handle_t handle, nodeid_t node, uint32_t* vendor, uint32_t* model) {
    uint32_t header = 0;
    if (!ReadQuadlet(handle, node, kRootDirectory, &header))
        return false;
    const uint32_t entries = std::min<uint32_t>(header >> 16, 64);
    *vendor = *model = 0;
    for (uint32_t i = 1; i <= entries; ++i) {
        uint32_t entry = 0;
        if (!ReadQuadlet(handle, node, kRootDirectory + 4 * i, &entry))
            return false;
        if (entry >> 24 == kRomVendorKey)
            *vendor = entry & 0xFFFFFF;
        else if (entry >> 24 == kRomModelKey)
            *model = entry & 0xFFFFFF;
    }
    return true;
}

// The node of a device by its unique identifier on a port; -1 when it is not on the bus.
int FindNode(raw1394handle_t handle, uint64_t guid) {
    const int nodes = Bus().get_nodecount(handle);
    for (int i = 0; i < nodes; ++i)
        if (ReadGuid(handle, static_cast<nodeid_t>(0xFFC0 | i)) == guid)
            return 0xFFC0 | i;
    return -1;
}

// The FCP response awaited on this thread: the bus delivers it to the handler from within
// raw1394_loop_iterate, on the thread that waits for it.
struct FcpWait {
    nodeid_t node = 0;
    const AvcFrame* command = nullptr;
    AvcFrame response;
    bool answered = false;
};
thread_local FcpWait* t_fcp_wait = nullptr;

// A response answers the command it carries the subunit address and opcode of, as AV/C pairs them:
// a late answer to an earlier command is not taken for this one's. The tape subunit's TRANSPORT
// STATE is answered with the opcode of the transport's mode in place of its own.
bool Answers(const unsigned char* data, size_t length, const AvcFrame& command) {
    if (length < 3 || command.size() < 3 || data[0] < kAvcNotImplemented || data[1] != command[1])
        return false;
    if (command[2] == kOpTransportState && data[0] != kAvcNotImplemented)
        return data[2] == kOpTransportState || data[2] == kOpLoadMedium || data[2] == kOpRecord ||
               data[2] == kOpPlay || data[2] == kOpWind;
    return data[2] == command[2];
}

int OnFcp(raw1394handle_t, nodeid_t node, int response, size_t length, unsigned char* data) {
    FcpWait* wait = t_fcp_wait;
    if (!wait || !response || node != wait->node || !Answers(data, length, *wait->command))
        return 0;
    wait->response.assign(data, data + length);
    wait->answered = true;
    return 0;
}

// Waits up to `timeout_ms` for the bus to answer; false on a time-out or a failed port.
bool WaitForFcp(raw1394handle_t handle, const FcpWait& wait, int timeout_ms) {
    const int fd = Bus().get_fd(handle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!wait.answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled > 0 && Bus().loop_iterate(handle) < 0)
            return false;
    }
    return true;
}

// One AV/C command written to the node's FCP command register and its response, waiting past
// interim answers; tried again on a lost write or a missing answer.
bool FcpTransaction(raw1394handle_t handle, nodeid_t node, const AvcFrame& command, AvcFrame* response) {
    std::vector<quadlet_t> request;
    for (uint32_t quadlet : ToQuadlets(command))
        request.push_back(htonl(quadlet));
    const fcp_handler_t previous = Bus().set_fcp_handler(handle, OnFcp);
    const bool listening = Bus().start_fcp_listen(handle) == 0;
    FcpWait wait;
    wait.node = node;
    wait.command = &command;
    t_fcp_wait = &wait;
    bool done = false;
    for (int attempt = 0; listening && !done && attempt <= kAvcRetries; ++attempt) {
        wait.answered = false;
        if (Bus().write(handle, node, kFcpCommand, request.size() * sizeof(quadlet_t), request.data()) != 0)
            continue;
        if (!WaitForFcp(handle, wait, kFcpTimeoutMs))
            continue;
        while (wait.response[0] == kAvcInterim) {
            wait.answered = false;
            if (!WaitForFcp(handle, wait, kFcpInterimTimeoutMs))
                break;
        }
        done = wait.answered && wait.response[0] != kAvcInterim;
    }
    t_fcp_wait = nullptr;
    if (listening)
        Bus().stop_fcp_listen(handle);
    Bus().set_fcp_handler(handle, previous);
    if (done)
        *response = std::move(wait.response);
    return done;
}

// Whether a node has a tape subunit, by the unit's SUBUNIT INFO table (first page).
bool HasTapeSubunit(raw1394handle_t handle, nodeid_t node) {
    const AvcFrame query = {kAvcStatus, kUnit, kSubunitInfo, 0x07, 0xFF, 0xFF, 0xFF, 0xFF};
    AvcFrame response;
    if (!FcpTransaction(handle, node, query, &response) || response.size() < 8 || response[0] != kAvcStable)
        return false;
    for (size_t i = 4; i < 8; ++i)
        if (response[i] != 0xFF && response[i] >> 3 == kSubunitTypeTape)
            return true;
    return false;
}

// AV/C frames over one node of a port, as FCP transactions.
class BusChannel final : public AvcChannel {
public:
    BusChannel(raw1394handle_t handle, std::mutex& bus, uint64_t guid)
        : _handle(handle), _bus(bus), _guid(guid) {}
    bool Transact(const AvcFrame& command, AvcFrame* response) override {
        std::lock_guard lock(_bus);
        // A bus reset may have moved the device: its node is looked up for each command.
        const int node = FindNode(_handle, _guid);
        if (node < 0)
            return false;
        return FcpTransaction(_handle, nodeid_t(node), command, response);
    }

private:
    raw1394handle_t _handle;
    std::mutex& _bus;
    uint64_t _guid;
};

// What a plug sends or takes, by the unit's OUTPUT (or INPUT) PLUG SIGNAL FORMAT status: its format
// (DV or an MPEG-2 transport stream) and, for DV, whether the lines are 625 at 50 fields.
struct PlugSignal {
    bool transport_stream = false;
    bool pal = false;
};
constexpr uint8_t kOutputPlugSignalFormat = 0x18, kInputPlugSignalFormat = 0x19;
constexpr uint8_t kFormatDv = 0x80, kFormatTransportStream = 0xA0, kFdf50Fields = 0x80;

std::optional<PlugSignal> ReadPlugSignal(AvcChannel& channel, uint8_t opcode) {
    AvcFrame response;
    const AvcFrame query = {kAvcStatus, kUnit, opcode, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    if (FAILED(SendCommand(channel, query, &response)) || response.size() < 6)
        return std::nullopt;
    PlugSignal signal;
    const uint8_t format = response[4] & 0xFC;
    if (format == kFormatTransportStream)
        signal.transport_stream = true;
    else if (format == kFormatDv)
        signal.pal = (response[5] & kFdf50Fields) != 0;
    else
        return std::nullopt;
    return signal;
}

// The transport's basic parameter for a plug's signal: 525-60 or 625-50 DV, or the transport stream.
LONG SignalParameter(const PlugSignal& signal) {
    if (signal.transport_stream)
        return ED_TRANSBASIC_SIGNAL_MPEG2TS;
    return signal.pal ? ED_TRANSBASIC_SIGNAL_625_50_SD : ED_TRANSBASIC_SIGNAL_525_60_SD;
}

class TapeDevice;

class TapeStream final : public CSourceStream, public IKsPropertySet, public IAMStreamControl {
public:
    TapeStream(HRESULT* hr, TapeDevice* filter, bool transport_stream);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        if (iid == IAMStreamControl::kIid)
            return GetInterface(static_cast<IAMStreamControl*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }
    // IAMStreamControl, "at once" only: a stop sends what the bus brought so far, then the stream's
    // end; what comes after it is not sent until a start.
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD) override {
        if (start)
            return E_NOTIMPL;
        _ended = false;
        return S_OK;
    }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) override {
        if (stop)
            return E_NOTIMPL;
        _stop_asked = true;
        return S_OK;
    }
    HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
    HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        if (set != AMPROPSETID_Pin || id != kPinCategoryProperty)
            return E_PROP_ID_UNSUPPORTED;
        if (!data || size < sizeof(GUID))
            return E_POINTER;
        std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
        if (returned)
            *returned = sizeof(GUID);
        return S_OK;
    }
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        if (set != AMPROPSETID_Pin || id != kPinCategoryProperty)
            return E_PROP_ID_UNSUPPORTED;
        if (support)
            *support = 1;
        return S_OK;
    }

    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample*) override { return E_UNEXPECTED; }
    HRESULT DoBufferProcessingLoop() override;
    HRESULT OnThreadStartPlay() override;
    HRESULT OnThreadDestroy() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    // Ends the reception and breaks the connection the run made.
    void StopReceiving();

private:
    static void DvStreamType(bool pal, CMediaType* mt);
    static int ReceivedDv(unsigned char* data, int length, unsigned int dropped, void* self);
    static int ReceivedTs(unsigned char* data, int length, unsigned int dropped, void* self);
    void Queue(const uint8_t* data, size_t size);
    HRESULT DeliverQueued();

    TapeDevice* _device;
    const bool _transport_stream;
    raw1394handle_t _handle = nullptr;
    iec61883_dv_t _dv = nullptr;
    iec61883_mpeg2_t _ts = nullptr;
    int _channel = -1, _oplug = -1, _iplug = -1, _bandwidth = 0;
    DvFrameAssembler _assembler;
    std::vector<uint8_t> _ts_pending;
    bool _brought = false;  // the last turn of the bus brought packets
    uint64_t _quiet_since_ms = 0;  // when packets last came, or the device was last found
    std::deque<std::vector<uint8_t>> _units;  // frames, or blocks of transport packets
    REFERENCE_TIME _next_time = 0;
    std::atomic<bool> _stop_asked{false};
    std::atomic<bool> _ended{false};
};

// The pin that plays a stream out to the device ("DV A/V In", or "MPEG2TS In" for a device that
// takes a transport stream): what it receives goes over the bus as the device takes it, so a sample
// waits in Receive while the bus is behind. While the graph is paused the device is shown the first
// frame, and the next waits for the run.
class TapeInput final : public CBaseInputPin {
public:
    TapeInput(TapeDevice* device, HRESULT* hr, bool transport_stream);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;

private:
    TapeDevice* _device;
    const bool _transport_stream;
};

class TapeDevice final : public CSource,
                         public IPersistPropertyBag,
                         public IAMExtDevice,
                         public IAMExtTransport,
                         public IAMTimecodeReader {
public:
    TapeDevice(IUnknown* outer, HRESULT* hr)
        : CSource("FireWire tape device", outer, CLSID_FirewireTapeDevice, hr) {}
    ~TapeDevice() override {
        _transmitter.Stop();
        _seeking.reset();
        _input.reset();
        _channel.reset();
        if (_handle)
            Bus().destroy_handle(_handle);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (_handle && iid == IAMExtDevice::kIid)
            return GetInterface(static_cast<IAMExtDevice*>(this), object);
        if (_handle && iid == IAMExtTransport::kIid)
            return GetInterface(static_cast<IAMExtTransport*>(this), object);
        if (_handle && iid == IAMTimecodeReader::kIid)
            return GetInterface(static_cast<IAMTimecodeReader*>(this), object);
        // While it takes a transport stream, the graph's position is that of the packets going out.
        if ((iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid) && _seeking && _input &&
            _input->IsConnected())
            return _seeking->NonDelegatingQueryInterface(iid, object);
        return CSource::NonDelegatingQueryInterface(iid, object);
    }

    // IPersistPropertyBag: "DevicePath" names the port and the device.
    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        if (_handle)
            return E_UNEXPECTED;
        COleVariant path;
        path.vt = VT_BSTR;
        if (FAILED(bag->Read(u"DevicePath", &path, nullptr)) || path.vt != VT_BSTR || !path.bstrVal ||
            !ParseFirewireDevicePath(Utf16ToUtf8(path.bstrVal), &_port, &_guid))
            return E_FAIL;
        _handle = Bus().new_handle_on_port(_port);
        if (!_handle)
            return kDeviceGone;
        if (FindNode(_handle, _guid) < 0) {
            Bus().destroy_handle(_handle);
            _handle = nullptr;
            return kDeviceGone;
        }
        _channel = std::make_unique<BusChannel>(_handle, _bus, _guid);
        // The pins offer the device's own signal from the start: the graphs are built for it before
        // the first frame arrives. A device that does not say is taken for DV at 525 lines.
        const PlugSignal signal = ReadPlugSignal(*_channel, kOutputPlugSignalFormat).value_or(PlugSignal{});
        _pal = signal.pal;
        HRESULT hr = S_OK;
        new TapeStream(&hr, this, signal.transport_stream);  // registers itself as the filter's pin
        if (SUCCEEDED(hr))
            _input = std::make_unique<TapeInput>(this, &hr, signal.transport_stream);
        if (SUCCEEDED(hr) && signal.transport_stream)
            _seeking = std::make_unique<CRendererPosPassThru>("FireWire position", GetOwner(), &hr, _input.get());
        _transport_stream = signal.transport_stream;
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // The output pin first, then the input.
    int GetPinCount() override { return CSource::GetPinCount() + (_input ? 1 : 0); }
    CBasePin* GetPin(int index) override {
        const int outputs = CSource::GetPinCount();
        if (index < outputs)
            return CSource::GetPin(index);
        return index == outputs && _input ? _input.get() : nullptr;
    }
    HRESULT FindPin(LPCWSTR id, IPin** pin) override {
        if (_input && id) {
            PIN_INFO info{};
            _input->QueryPinInfo(&info);
            if (info.pFilter)
                info.pFilter->Release();
            if (std::u16string_view(id) == std::u16string_view(info.achName)) {
                if (!pin)
                    return E_POINTER;
                *pin = _input.get();
                _input->AddRef();
                return S_OK;
            }
        }
        return CSource::FindPin(id, pin);
    }
    // It takes a stream and plays it out: the graph waits for its end.
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // The connection to the device's input plug is made as the graph leaves Stopped, and the stream
    // goes out from the run on.
    HRESULT Pause() override {
        const HRESULT connected = ConnectForOutput();
        return FAILED(connected) ? connected : CSource::Pause();
    }
    HRESULT Run(REFERENCE_TIME start) override {
        HRESULT hr = ConnectForOutput();
        if (SUCCEEDED(hr))
            hr = CSource::Run(start);
        if (SUCCEEDED(hr))
            _transmitter.Go();
        return hr;
    }
    HRESULT Stop() override {
        _transmitter.Stop();
        return CSource::Stop();
    }
    TapeTransmitter& Transmitter() { return _transmitter; }
    CRendererPosPassThru* Seeking() { return _seeking.get(); }

    int Port() const { return _port; }
    uint64_t Guid() const { return _guid; }
    int Node() {
        std::lock_guard lock(_bus);
        return FindNode(_handle, _guid);
    }
    bool Pal() const { return _pal; }
    void SetPal(bool pal) { _pal = pal; }

    // IAMExtDevice
    HRESULT GetCapability(LONG capability, LONG* value, double*) override {
        if (!value)
            return E_POINTER;
        if (capability != ED_DEVCAP_DEVICE_TYPE)
            return E_NOTIMPL;
        *value = ED_DEVTYPE_VCR;
        return S_OK;
    }
    // The unique identifier's 8 bytes: the company, then the device's own.
    HRESULT get_ExternalDeviceID(LPOLESTR* id) override {
        if (!id)
            return E_POINTER;
        auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(8));
        if (!bytes)
            return E_OUTOFMEMORY;
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<BYTE>(_guid >> (56 - 8 * i));
        *id = reinterpret_cast<LPOLESTR>(bytes);
        return S_OK;
    }
    HRESULT get_ExternalDeviceVersion(LPOLESTR* version) override {
        if (!version)
            return E_POINTER;
        *version = nullptr;
        return E_NOTIMPL;
    }
    HRESULT put_DevicePower(LONG) override { return E_NOTIMPL; }
    HRESULT get_DevicePower(LONG*) override { return E_NOTIMPL; }
    HRESULT Calibrate(HEVENT, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT put_DevicePort(LONG) override { return E_NOTIMPL; }
    HRESULT get_DevicePort(LONG* port) override {
        if (!port)
            return E_POINTER;
        *port = _port;
        return S_OK;
    }

    // IAMExtTransport
    HRESULT put_MediaState(LONG state) override {
        if (state != ED_MEDIA_UNLOAD)
            return E_NOTIMPL;
        return Send(EjectCommand());
    }
    HRESULT get_MediaState(LONG* state) override {
        if (!state)
            return E_POINTER;
        AvcFrame response;
        const HRESULT hr = Send(TransportStateQuery(), &response);
        if (FAILED(hr))
            return hr;
        // A deck without a tape answers the load-medium state.
        if (response.size() < 3)
            return E_FAIL;
        *state = response[2] == kOpLoadMedium ? ED_MEDIA_UNLOAD : ED_MEDIA_SPIN_UP;
        return S_OK;
    }
    HRESULT put_LocalControl(LONG) override { return E_NOTIMPL; }
    HRESULT get_LocalControl(LONG*) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG item, LONG* value) override {
        if (!value)
            return E_POINTER;
        if (item != ED_MODE)
            return E_NOTIMPL;
        return get_Mode(value);
    }
    // ED_RAW_EXT_DEV_CMD: the command frame goes to the device as it is and its response comes back
    // in the same buffer, as long as the command was.
    // ED_TRANSBASIC_OUTPUT_SIGNAL and ED_TRANSBASIC_INPUT_SIGNAL: what the device's plug sends or takes.
    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) override {
        if (parameter == ED_TRANSBASIC_OUTPUT_SIGNAL || parameter == ED_TRANSBASIC_INPUT_SIGNAL) {
            if (!value)
                return E_POINTER;
            const auto signal = ReadPlugSignal(*_channel, parameter == ED_TRANSBASIC_OUTPUT_SIGNAL
                                                              ? kOutputPlugSignalFormat
                                                              : kInputPlugSignalFormat);
            if (!signal)
                return Node() < 0 ? kDeviceGone : E_FAIL;
            *value = SignalParameter(*signal);
            return S_OK;
        }
        if (parameter != ED_RAW_EXT_DEV_CMD)
            return E_NOTIMPL;
        if (!value || !text || !*text || *value <= 0 || *value > 512)
            return E_POINTER;
        auto* frame = reinterpret_cast<BYTE*>(*text);
        AvcFrame response;
        if (!_channel->Transact(AvcFrame(frame, frame + *value), &response))
            return kDeviceGone;
        std::fill(frame, frame + *value, BYTE(0));
        std::copy_n(response.begin(), std::min<size_t>(response.size(), size_t(*value)), frame);
        return S_OK;
    }
    HRESULT SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_Mode(LONG mode) override {
        const AvcFrame command = TransportCommand(mode);
        return command.empty() ? E_INVALIDARG : Send(command);
    }
    HRESULT get_Mode(LONG* mode) override {
        if (!mode)
            return E_POINTER;
        AvcFrame response;
        const HRESULT hr = Send(TransportStateQuery(), &response);
        if (FAILED(hr))
            return hr;
        const std::optional<LONG> state = TransportModeOf(response);
        if (!state)
            return E_FAIL;
        *mode = *state;
        return S_OK;
    }
    HRESULT put_Rate(double) override { return E_NOTIMPL; }
    HRESULT get_Rate(double*) override { return E_NOTIMPL; }

    // IAMTimecodeReader: the tape's time code, packed in BCD.
    HRESULT GetTCRMode(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTCRMode(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_VITCLine(LONG) override { return E_NOTIMPL; }
    HRESULT get_VITCLine(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTimecode(TIMECODE_SAMPLE* sample) override {
        if (!sample)
            return E_POINTER;
        AvcFrame response;
        const HRESULT hr = Send(TimecodeQuery(), &response);
        if (FAILED(hr))
            return hr;
        const std::optional<uint32_t> code = TimecodeOf(response);
        if (!code)
            return E_FAIL;
        sample->timecode.dwFrames = *code;
        sample->timecode.wFrameRate = WORD(_pal ? ED_FORMAT_SMPTE_25 : ED_FORMAT_SMPTE_30);
        sample->timecode.wFrameFract = 0;
        return S_OK;
    }

private:
    HRESULT ConnectForOutput() {
        if (m_State != State_Stopped || !_input || !_input->IsConnected())
            return S_OK;
        const int node = Node();
        if (node < 0)
            return kDeviceGone;
        const bool started = _transmitter.Start(
            _port, nodeid_t(node), _transport_stream, [this] { return Node() >= 0; },
            [this](bool whole) {
                if (whole && _seeking)
                    _seeking->EOS();
                if (whole)
                    NotifyEvent(EC_COMPLETE, S_OK, 0);
                else
                    NotifyEvent(EC_ERRORABORT, _transmitter.NotPaceable() ? kStreamNotSendable : kDeviceGone, 0);
            });
        return started ? S_OK : kDeviceGone;
    }
    HRESULT Send(const AvcFrame& command, AvcFrame* response = nullptr) {
        const HRESULT hr = SendCommand(*_channel, command, response);
        return hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT) && Node() < 0 ? kDeviceGone : hr;
    }

    std::mutex _bus;
    raw1394handle_t _handle = nullptr;
    std::unique_ptr<BusChannel> _channel;
    std::unique_ptr<TapeInput> _input;
    std::unique_ptr<CRendererPosPassThru> _seeking;  // for a transport stream
    TapeTransmitter _transmitter;
    bool _transport_stream = false;
    int _port = 0;
    uint64_t _guid = 0;
    std::atomic<bool> _pal{false};
};

TapeStream::TapeStream(HRESULT* hr, TapeDevice* filter, bool transport_stream)
    : CSourceStream("FireWire tape", hr, filter, transport_stream ? u"MPEG2TS Out" : u"DV A/V Out"),
      _device(filter),
      _transport_stream(transport_stream),
      _assembler([this](const uint8_t* frame, size_t size) {
          // The header's 50/60 flag says the line system, at every rate.
          _device->SetPal(size > 3 && (frame[3] & 0x80) != 0);
          Queue(frame, size);
      }) {}

TapeInput::TapeInput(TapeDevice* device, HRESULT* hr, bool transport_stream)
    : CBaseInputPin("FireWire tape input", device, device->pStateLock(), hr,
                    transport_stream ? u"MPEG2TS In" : u"DV A/V In"),
      _device(device),
      _transport_stream(transport_stream) {}

HRESULT TapeInput::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    const bool takes = _transport_stream
                           ? mt->majortype == MEDIATYPE_Stream && mt->subtype == MEDIASUBTYPE_MPEG2_TRANSPORT
                           : (mt->majortype == MEDIATYPE_Interleaved || mt->majortype == MEDIATYPE_Video) &&
                                 mt->subtype == MEDIASUBTYPE_dvsd;
    return takes ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TapeInput::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    const LONG length = sample->GetActualDataLength();
    if (length <= 0)
        return S_OK;
    // A DV frame goes whole: anything else is no frame the device could show.
    if (!_transport_stream && size_t(length) != kPalDvFrameBytes && size_t(length) != kNtscDvFrameBytes)
        return S_OK;
    if (!_device->Transmitter().Queue(data, size_t(length)))
        return S_FALSE;
    if (CRendererPosPassThru* seeking = _device->Seeking())
        seeking->RegisterMediaTime(sample);
    return S_OK;
}

HRESULT TapeInput::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // The position reaches the end once the transmission has sent the last packet, not before.
    _device->Transmitter().End();
    return S_OK;
}

HRESULT TapeInput::BeginFlush() {
    _device->Transmitter().Flush();
    if (CRendererPosPassThru* seeking = _device->Seeking())
        seeking->ResetMediaTime();
    return CBaseInputPin::BeginFlush();
}

HRESULT TapeStream::GetMediaType(CMediaType* mt) {
    mt->InitMediaType();
    if (_transport_stream) {
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
        mt->SetFormatType(&FORMAT_None);
        mt->SetVariableSize();
        return S_OK;
    }
    DvStreamType(_device->Pal(), mt);
    return S_OK;
}

void TapeStream::DvStreamType(bool pal, CMediaType* mt) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Interleaved);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_DvInfo);
    DVINFO info{};
    info.dwDVVAuxSrc = pal ? 1u << 21 : 0;
    mt->SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt->SetSampleSize(ULONG(pal ? kPalDvFrameBytes : kNtscDvFrameBytes));
}

HRESULT TapeStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const LONG size = LONG(_transport_stream ? kTsSampleBytes : kPalDvFrameBytes);
    return SetBuffersAtLeast(allocator, request, _transport_stream ? 16 : 4, size);
}

void TapeStream::Queue(const uint8_t* data, size_t size) {
    if (_ended)
        return;
    if (_units.size() >= kQueuedUnits)
        _units.pop_front();  // downstream fell behind: the oldest goes
    _units.emplace_back(data, data + size);
}

int TapeStream::ReceivedDv(unsigned char* data, int length, unsigned int dropped, void* self) {
    auto* stream = static_cast<TapeStream*>(self);
    stream->_brought = true;
    stream->_assembler.AddPacket(data, size_t(std::max(length, 0)), dropped);
    return 0;
}

int TapeStream::ReceivedTs(unsigned char* data, int length, unsigned int, void* self) {
    auto* stream = static_cast<TapeStream*>(self);
    stream->_brought = true;
    std::vector<uint8_t>& pending = stream->_ts_pending;
    pending.insert(pending.end(), data, data + std::max(length, 0));
    if (pending.size() >= kTsSampleBytes) {
        stream->Queue(pending.data(), pending.size());
        pending.clear();
    }
    return 0;
}

// Connects the device's output plug to this machine and receives on the channel it got.
HRESULT TapeStream::OnThreadStartPlay() {
    _next_time = 0;
    _stop_asked = false;
    _ended = false;
    _handle = Bus().new_handle_on_port(_device->Port());
    const int node = _device->Node();
    if (!_handle || node < 0)
        return kDeviceGone;
    _oplug = -1;
    _iplug = -1;
    _channel = Bus().cmp_connect(_handle, nodeid_t(node), &_oplug, Bus().get_local_id(_handle), &_iplug,
                                    &_bandwidth);
    if (_channel < 0)
        _channel = kBroadcastChannel;  // a device that manages no plugs sends on the broadcast channel
    if (_transport_stream) {
        _ts = Bus().mpeg2_recv_init(_handle, &TapeStream::ReceivedTs, this);
        return _ts && Bus().mpeg2_recv_start(_ts, _channel) == 0 ? S_OK : E_FAIL;
    }
    _dv = Bus().dv_recv_init(_handle, &TapeStream::ReceivedDv, this);
    return _dv && Bus().dv_recv_start(_dv, _channel) == 0 ? S_OK : E_FAIL;
}

HRESULT TapeStream::OnThreadDestroy() {
    StopReceiving();
    return S_OK;
}

void TapeStream::StopReceiving() {
    if (_dv) {
        Bus().dv_close(_dv);
        _dv = nullptr;
    }
    if (_ts) {
        Bus().mpeg2_close(_ts);
        _ts = nullptr;
    }
    if (_handle) {
        const int node = _device->Node();
        if (node >= 0 && _channel >= 0 && _channel != kBroadcastChannel)
            Bus().cmp_disconnect(_handle, nodeid_t(node), _oplug, Bus().get_local_id(_handle), _iplug,
                                    unsigned(_channel), unsigned(_bandwidth));
        Bus().destroy_handle(_handle);
        _handle = nullptr;
    }
    _units.clear();
    _ts_pending.clear();
}

HRESULT TapeStream::DeliverQueued() {
    while (!_units.empty()) {
        std::vector<uint8_t> unit = std::move(_units.front());
        _units.pop_front();
        // A frame tells its kind in its own header: video of 50 or 100 Mbit/s is no stream of this
        // pin's type, and the graph is told of its kind instead of missing its frames unseen.
        if (const DvVideoKind kind =
                _transport_stream ? DvVideoKind::kUnknown : DvKindOfFrame(unit.data(), unit.size());
            kind == DvVideoKind::kDvcpro50 || kind == DvVideoKind::kDvcproHd) {
            m_pFilter->NotifyEvent(EC_ERRORABORT, CaptureVideoKindRefusal(int(kind)), 0);
            _units.clear();
            return S_FALSE;
        }
        const bool pal = unit.size() > 3 && (unit[3] & 0x80) != 0;
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)))
            return S_FALSE;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < LONG(unit.size())) {
            sample->Release();
            continue;
        }
        std::memcpy(data, unit.data(), unit.size());
        // DV frames count frame times; the transport stream its bytes at the camcorder's rate.
        const REFERENCE_TIME duration = _transport_stream
                                            ? REFERENCE_TIME(unit.size()) * 8 * 10000000 / 13500000
                                        : pal ? 400000
                                              : 333667;
        REFERENCE_TIME start = _next_time, stop = start + duration;
        _next_time = stop;
        sample->SetTime(&start, &stop);
        sample->SetActualDataLength(LONG(unit.size()));
        sample->SetSyncPoint(_transport_stream ? FALSE : TRUE);
        // Each frame says its own standard: one that is not the connection's (a device that did not
        // tell its signal, a tape recorded in both) changes the type from that frame on.
        if (!_transport_stream && m_mt.lSampleSize != ULONG(unit.size())) {
            CMediaType changed;
            DvStreamType(pal, &changed);
            sample->SetMediaType(&changed);
            m_mt = changed;
        }
        const HRESULT hr = Deliver(sample);
        sample->Release();
        if (hr != S_OK)
            return S_FALSE;
    }
    return S_OK;
}

// The bus's events run on this thread; what they brought goes out between them.
HRESULT TapeStream::DoBufferProcessingLoop() {
    if (FAILED(OnThreadStartPlay())) {
        StopReceiving();
        m_pFilter->NotifyEvent(EC_ERRORABORT, kDeviceGone, 0);
        return S_OK;
    }
    Command command;
    _quiet_since_ms = Clock::TickMs64();
    do {
        while (!CheckRequest(&command)) {
            pollfd poll_fd{Bus().get_fd(_handle), POLLIN, 0};
            _brought = false;
            if (::poll(&poll_fd, 1, kPollMs) > 0 && Bus().loop_iterate(_handle) != 0) {
                StopReceiving();
                m_pFilter->NotifyEvent(EC_ERRORABORT, kDeviceGone, 0);
                return S_OK;
            }
            // A bus that stays quiet may have lost the device (a stopped tape sends nothing either):
            // a device no longer on the bus ends the stream as one that went away.
            const uint64_t now = Clock::TickMs64();
            if (_brought) {
                _quiet_since_ms = now;
            } else if (now - _quiet_since_ms >= kQuietCheckMs) {
                _quiet_since_ms = now;
                if (FindNode(_handle, _device->Guid()) < 0) {
                    StopReceiving();
                    m_pFilter->NotifyEvent(EC_ERRORABORT, kDeviceGone, 0);
                    return S_OK;
                }
            }
            // A quiet bus: the transport packets held for a whole block go out as they are, so the
            // stream's last ones are not kept back when the tape stops.
            if (!_brought && !_ts_pending.empty()) {
                Queue(_ts_pending.data(), _ts_pending.size());
                _ts_pending.clear();
            }
            if (DeliverQueued() != S_OK) {
                StopReceiving();
                return S_OK;
            }
            if (_stop_asked.exchange(false) && !_ended) {
                _ended = true;
                DeliverEndOfStream();
            }
        }
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_STOP);
    StopReceiving();
    return S_FALSE;
}

HRESULT CreateTapeDevice(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<TapeDevice>(outer, iid, object);
}

const ClassEntry kClasses[] = {{CLSID_FirewireTapeDevice, "FireWire tape device", &CreateTapeDevice}};
const ModuleRecord kModule{"TlvnFirewire.ax", kClasses, {}};

// ---- the listing

struct Listed {
    int device_key = 0;
    int hardware_key = 0;
    bool transport_stream = false;
};
std::map<std::string, Listed> g_listed;  // by path; guarded by the system listing's lock

void Forget(const Listed& listed) {
    graph::UnregisterDevice(listed.device_key);
    graph::RemoveHardwareIds(listed.hardware_key);
}

void ScanBus() {
    std::map<std::string, Listed> present;
    raw1394handle_t handle = FirewirePresent() ? Bus().new_handle() : nullptr;
    int ports = 0;
    if (handle) {
        raw1394_portinfo info[kMaxPorts];
        ports = std::min(Bus().get_port_info(handle, info, kMaxPorts), kMaxPorts);
        Bus().destroy_handle(handle);
    }
    for (int port = 0; port < ports; ++port) {
        raw1394handle_t on_port = Bus().new_handle_on_port(port);
        if (!on_port)
            continue;
        std::mutex bus;
        const int nodes = Bus().get_nodecount(on_port);
        for (int i = 0; i < nodes; ++i) {
            const auto node = static_cast<nodeid_t>(0xFFC0 | i);
            if (node == Bus().get_local_id(on_port) || !HasTapeSubunit(on_port, node))
                continue;
            const uint64_t guid = ReadGuid(on_port, node);
            const std::string path = FirewireDevicePath(port, guid);
            BusChannel channel(on_port, bus, guid);
            const bool stream =
                ReadPlugSignal(channel, kOutputPlugSignalFormat).value_or(PlugSignal{}).transport_stream;
            // A device that comes back with another signal is listed anew, under its new name.
            if (const auto known = g_listed.find(path); known != g_listed.end()) {
                if (known->second.transport_stream == stream) {
                    present.insert(*known);
                    continue;
                }
                Forget(known->second);
                g_listed.erase(known);
            }
            char hardware[48] = "1394\\UNKNOWN";
            if (uint32_t vendor = 0, model = 0; ReadVendorAndModel(on_port, node, &vendor, &model))
                std::snprintf(hardware, sizeof hardware, "1394\\VEN_%06X&MOD_%06X", unsigned(vendor),
                              unsigned(model));
            graph::DeviceRecord record;
            record.category = CLSID_VideoInputDeviceCategory;
            record.friendly_name = Utf8ToUtf16(stream ? kStreamDeviceName : kDvDeviceName);
            record.clsid = CLSID_FirewireTapeDevice;
            record.properties.emplace_back(u"DevicePath", COleVariant(path));
            record.properties.emplace_back(
                u"Description", COleVariant("IEEE 1394 tape device on port " + std::to_string(port)));
            present[path] = {graph::RegisterDevice(record), graph::AddHardwareIds({hardware}), stream};
        }
        Bus().destroy_handle(on_port);
    }
    for (const auto& [path, listed] : g_listed)
        if (!present.count(path))
            Forget(listed);
    g_listed = std::move(present);
}

void ForgetAll() {
    for (const auto& [path, listed] : g_listed)
        Forget(listed);
    g_listed.clear();
}

}  // namespace

const ModuleRecord& FirewireModule() {
    return kModule;
}

bool FirewirePresent() {
    return Bus().port_present();
}

void ListFirewireDevices() {
    static std::once_flag once;
    std::call_once(once, [] { graph::AddSystemVideoScanner({&ScanBus, &ForgetAll}); });
}

std::string FirewireDevicePath(int port, uint64_t guid) {
    char text[48];
    std::snprintf(text, sizeof text, "1394:%d:%016llx", port, static_cast<unsigned long long>(guid));
    return text;
}

bool ParseFirewireDevicePath(const std::string& path, int* port, uint64_t* guid) {
    unsigned long long value = 0;
    int consumed = 0;
    if (std::sscanf(path.c_str(), "1394:%d:%llx%n", port, &value, &consumed) != 2 ||
        consumed != int(path.size()) || *port < 0)
        return false;
    *guid = value;
    return true;
}

}  // namespace fw::firewire
