#pragma once

// The simulated capture devices: one table of device models (friendly name, category, pins and their
// stream formats, crossbar, tuner, processing amplifier, hardware identifiers, kind of stream) and
// the twins that plug them into the device enumerator while they live. Every call a twin answers is
// logged, and any call can be made to fail. The shipped program never lists these devices: tests,
// fw-probe and fw-drive plug them in.
//
// Kinds of stream: raw YUY2 video with PCM sound, drawn live with a burnt-in frame counter and a
// tone; a DV tape played from a DV file (or, without one, the camcorder's own cassette of that pattern
// and tone, DV-encoded, PAL or NTSC as its largest pictures are), with transport and time code; an MPEG program or transport
// stream that obeys the encoder's records; MJPEG; a MicroMV tape of a transport stream played from a
// file, with transport and time code.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/object/persist.h"

namespace fw::test {

class SimulatedSignal;

inline constexpr CLSID CLSID_SimulatedCaptureFilter = MakeGuid("{6C31F1DE-3E78-4890-BC21-738E59DF5C49}");
inline constexpr CLSID CLSID_SimulatedCrossbar = MakeGuid("{76C7B566-820E-4C6F-8B92-9DF8AD6173CF}");
inline constexpr CLSID CLSID_SimulatedDvCamcorder = MakeGuid("{A3F08C52-6D1E-4B7A-9C24-71E5D0B8F6A9}");
inline constexpr CLSID CLSID_SimulatedMicroMvCamcorder = MakeGuid("{5D2A9E47-0B6C-4F13-8E7A-C94B1D3F60E2}");
inline constexpr CLSID CLSID_SimulatedTuner = MakeGuid("{0E5C7B1A-93D4-4F2B-8A61-5C0F4E7D2B93}");

// The wires inside one plugged-in card, as the mediums of its pins: the crossbar's video output to
// the capture filter's analog input, and the tuner's video and audio outputs to the crossbar's tuner
// inputs. The medium's id is the device's number, so that two cards never cross.
inline constexpr GUID kSimulatedMediumSet = MakeGuid("{4C9D2E61-7A3B-4F80-9E15-B2D6C8A0F317}");
enum SimulatedLink : ULONG { kDecoderLink = 0, kTunerVideoLink = 1, kTunerAudioLink = 2 };
inline KSPIN_MEDIUM SimulatedMedium(LONG device, SimulatedLink link) {
    return {kSimulatedMediumSet, static_cast<ULONG>(device), link};
}

// What a simulated tuner receives: channels with a station, and the signal strength they give.
inline constexpr LONG kSimulatedFirstChannel = 1;
inline constexpr LONG kSimulatedLastChannel = 69;
bool SimulatedChannelHasStation(LONG channel);

enum class StreamKind { kRaw, kDvTape, kMpeg, kMjpeg, kTsTape };

// The encoder drivers of the MPEG devices, each with its own property records.
enum class SimulatedDriver { kNone, kFerrox, kMorvek, kTivrel, kCirrus };

// What an MPEG device's encoder was told, as its driver reads its records; the stream it delivers
// is coded so.
struct SimulatedMpegAsk {
    LONG width = 720, height = 480;
    bool ntsc = true;
    bool mpeg1 = false;
    bool vbr = false;
    LONG bitrate = 6000000, peak = 8000000;
    LONG gop = 15, ip_distance = 3;
    LONG audio_rate = 48000, audio_bitrate = 224000;
    // The sound as linear PCM in private stream 1 (MPEG-2 program streams only), else layer II.
    bool lpcm = false;
};

// Colour bars in YUY2, with the frame number as 24 white-or-black blocks across the middle band, top
// bit first; a card with a crossbar also shows what its decoder receives as 24 blocks across the
// second eighth of the lines: the routed input plus one in the top 8 bits, and the tuner's channel
// in the low 16 when the tuner is routed.
void DrawSimulatedPattern(BYTE* yuy2, LONG width, LONG height, LONGLONG frame, LONG source);

// The pattern's sound: a 1 kHz tone at half scale, the same on both channels, from sample 0.
int16_t SimulatedToneSample(LONGLONG sample, LONG rate);

// One format that a video capture pin offers.
struct SimulatedVideoFormat {
    GUID subtype;
    LONG width;
    LONG height;
    LONGLONG frame_interval;  // 100 ns units
};

struct SimulatedCrossbarPin {
    LONG physical_type;
    LONG related;
};

struct SimulatedProcAmp {
    LONG property;
    LONG minimum, maximum, step, default_value;
};

// The vendor property sets a card's driver answers on its capture filter.
enum class SimulatedDriverSet { kNone, kKantoCard, kQuillonBox };
inline constexpr GUID kSimulatedKantoSet = MakeGuid("{D07910E5-2D6C-11D4-861B-00500448E60F}");
inline constexpr GUID kSimulatedQuillonSet = MakeGuid("{DCDB1800-590B-45A3-AC63-82DBA509DE83}");
inline constexpr LONG kSimulatedQuillonLevelMinimum = -10000;  // the box's audio levels, in its units
inline constexpr LONG kSimulatedQuillonLevelMaximum = 0;

struct SimulatedModel {
    std::string_view key;  // the name tests and the drivers use ("camera")
    std::string_view friendly_name;
    std::string_view description;
    StreamKind kind;
    std::vector<SimulatedVideoFormat> video_formats;
    LONG max_width, max_height;  // the largest output the capture pin delivers
    bool audio_pin;              // the video filter delivers its own sound
    LONG analog_standards;       // AnalogVideoStandard bits; 0 without an analog decoder
    std::vector<SimulatedCrossbarPin> crossbar_inputs;  // none: no crossbar
    std::vector<SimulatedCrossbarPin> crossbar_outputs;
    bool tuner;  // a TV tuner listed beside the crossbar, wired to its tuner inputs
    std::vector<SimulatedProcAmp> proc_amp;
    std::vector<std::string> hardware_ids;
    // The companions' names as the card's driver lists them; empty: the friendly name with " Crossbar"
    // or " Tuner" after it.
    std::string_view crossbar_name = {};
    std::string_view tuner_name = {};
    // A TV audio decoder between the tuner's sound and the crossbar; empty: none.
    std::string_view tv_audio_name = {};
    // A separate sound capture device of the card, listed among the audio inputs and the WDM audio
    // devices, with a "Line" input; empty: none.
    std::string_view audio_device_name = {};
    SimulatedDriverSet driver_set = SimulatedDriverSet::kNone;
    // A second video output, "Preview", of uncompressed pictures beside the capture pin.
    bool preview_pin = false;
    // An MPEG device: the driver that reads its encoder records, and the driver's own answer (the
    // encoder's bit-rate class, the box's model code, the full-range variant) and firmware version.
    SimulatedDriver driver = SimulatedDriver::kNone;
    LONG driver_value = 0;
    ULONG firmware = 0;
};

const std::vector<SimulatedModel>& SimulatedModels();
// By key or by friendly name; null when there is none.
const SimulatedModel* FindSimulatedModel(std::string_view key_or_name);

// The state every twin of one plugged-in device shares: its calls and the failures asked of it.
class SimulatedDeviceState {
public:
    explicit SimulatedDeviceState(const SimulatedModel& model, std::string source);

    const SimulatedModel& model;
    const std::string source;  // the file its tape or signal plays; empty: the test pattern
    // What the card's picture shows of its analog side: the crossbar input routed to the decoder (-1
    // without a crossbar) and the tuner's channel.
    std::atomic<LONG> routed_video{-1};
    std::atomic<LONG> channel{0};
    std::atomic<bool> tuner_routed{false};
    // The crossbar's routes by output, kept by the card while its filters come and go (empty: not
    // yet bound); used by one crossbar filter at a time.
    std::vector<LONG> crossbar_routes;
    // What the live pins show and sound in place of the pattern and tone: the signal of a file.
    std::shared_ptr<const SimulatedSignal> signal;
    // The signal of `source`, decoded on the first call; null with `error` set when it cannot be.
    std::shared_ptr<const SimulatedSignal> SourceSignal(std::string* error);
    // The USB box's sound level range, as its driver reports it.
    std::atomic<LONG> level_minimum{kSimulatedQuillonLevelMinimum};
    std::atomic<LONG> level_maximum{kSimulatedQuillonLevelMaximum};

    // Logs the call "Interface::Method(args)" and answers the failure asked for it, or S_OK.
    HRESULT Call(const std::string& call);
    std::vector<std::string> Calls() const;
    // The program clock's milliseconds at which each call of Calls came.
    std::vector<uint64_t> CallTimes() const;
    void ClearCalls();
    // The next call whose text starts with `prefix` answers `result` (once).
    void FailNext(std::string prefix, HRESULT result);
    // Forgets the failures asked for and not yet answered.
    void ClearFailures();

    // The driver's property records, kept by the device across rebinding: (set, id) to bytes.
    std::vector<BYTE> Record(REFGUID set, ULONG id) const;
    void StoreRecord(REFGUID set, ULONG id, std::vector<BYTE> bytes);
    bool HasRecord(REFGUID set, ULONG id) const;
    // What the encoder codes now, and what the driver took from the records (the driver's answer).
    SimulatedMpegAsk Ask() const;
    void SetAsk(const SimulatedMpegAsk& ask);
    // Every byte of MPEG the device has delivered, in order.
    std::vector<BYTE> Delivered() const;
    void AppendDelivered(const BYTE* data, size_t size);
    // The device stops delivering until its stream is started again (a stalled box).
    void Stall() { _stalled = true; }
    bool Stalled() const { return _stalled; }
    void Unstall() { _stalled = false; }
    // The program clock's milliseconds at which the device last began to run and at which it was
    // then first told to end its stream (0: not since that run): what the device itself recorded.
    std::atomic<uint64_t> run_ms{0};
    std::atomic<uint64_t> stop_ms{0};

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::vector<uint64_t> _call_times;
    std::vector<std::pair<std::string, HRESULT>> _failures;
    std::vector<std::pair<std::pair<GUID, ULONG>, std::vector<BYTE>>> _records;
    SimulatedMpegAsk _ask;
    std::vector<BYTE> _delivered;
    std::shared_ptr<const SimulatedSignal> _source_signal;
    std::string _source_error;
    std::atomic<bool> _stalled{false};
};

// A plugged-in device: listed in its categories (the capture filter among the video inputs, its
// crossbar among the crossbars) with its hardware identifiers present, until it is unplugged.
class SimulatedDevice {
public:
    explicit SimulatedDevice(const SimulatedModel& model, std::string source = {});
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    void Unplug();
    bool IsPlugged() const { return !_keys.empty(); }
    SimulatedDeviceState& State() { return *_state; }
    const SimulatedModel& Model() const { return _state->model; }

    // The state of a plugged-in device by its number (the "SimulatedDevice" property of its monikers).
    static std::shared_ptr<SimulatedDeviceState> Find(LONG number);
    // The plugged-in device that a moniker's bag names by its "SimulatedDevice" number, and that number;
    // null when the bag names none or the device was unplugged meanwhile.
    static std::shared_ptr<SimulatedDeviceState> FromBag(IPropertyBag* bag, LONG* number = nullptr);
    // The state of a plugged-in device of the model with key `key`; null when none is plugged in.
    static std::shared_ptr<SimulatedDeviceState> FindByModel(std::string_view key);

private:
    std::shared_ptr<SimulatedDeviceState> _state;
    LONG _number = 0;
    std::vector<int> _keys;
    int _hardware_key = 0;
};

// The twins' classes, as the device enumerator's monikers create them.
HRESULT CreateSimulatedCrossbar(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSimulatedTuner(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSimulatedDvCamcorder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSimulatedMicroMvCamcorder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSimulatedTvAudio(IUnknown* outer, REFIID iid, void** object);
inline constexpr CLSID CLSID_SimulatedTvAudio = MakeGuid("{2B7E4C19-5A0D-4E63-9F81-C3D45A6E7B20}");
// A separate sound device is the capture filter bound from a moniker that says so.
inline constexpr char16_t kSimulatedAudioOnlyProperty[] = u"SimulatedAudioOnly";

// Plugs in the models named by FW_SIMULATED_DEVICES (a comma list of keys or friendly names; "key=FILE"
// gives a source). An unknown model is an error with its name.
std::vector<std::unique_ptr<SimulatedDevice>> PlugInFromEnvironment(std::string* error);

}  // namespace fw::test
