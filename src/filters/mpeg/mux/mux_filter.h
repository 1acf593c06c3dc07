#pragma once

// The multiplexer filter: any number of MPEG video and audio elementary streams in, one MPEG-1
// system stream, MPEG-2 program stream, MPEG-2 transport stream or bare PES stream out. Its settings
// are numbered values set through IGetSetParam while stopped. The engine runs on one executor
// thread: each round it asks every stream how urgent it is (from the stream's decoder-buffer model)
// and writes one pack or transport packet for the most urgent; the output pin's own thread delivers.
// Without a graph, ISplicerMult opens it on a push sink or a file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/params.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_push.h"
#include "filters/mpeg/kal_thread.h"
#include "filters/mpeg/mux/mux_output_buffer.h"
#include "filters/mpeg/mux/mux_types.h"
#include "filters/mpeg/mux/scan_tracker.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/connection.h"

namespace fw::mpeg {

class CMPEGMuxAudioInputPin;
class CMPEGMuxVideoInputPin;
class CMPEGMuxOutputPin;

HRESULT CreateMultiplexerFilter(IUnknown* outer, REFIID iid, void** object);

// Setting ids.
inline constexpr LONG kMuxFamily = 204;
inline constexpr LONG kMuxPreset = 205;
inline constexpr LONG kMuxRate = 206;
inline constexpr LONG kMuxRateBound = 207;
inline constexpr LONG kMuxPackSize = 208;
inline constexpr LONG kMuxPadPacks = 209;
inline constexpr LONG kMuxPacketsPerPack = 210;
inline constexpr LONG kMuxCsps = 211;
inline constexpr LONG kMuxVariableRate = 212;
inline constexpr LONG kMuxVideoLock = 213;
inline constexpr LONG kMuxAudioLock = 214;
inline constexpr LONG kMuxVideoAlignment = 215;
inline constexpr LONG kMuxAudioAlignment = 216;
inline constexpr LONG kMuxMaxVideoPins = 217;
inline constexpr LONG kMuxMaxAudioPins = 218;
inline constexpr LONG kMuxProgramNumber = 219;  // on an input pin: its stream id
inline constexpr LONG kMuxFrameRate = 220;      // double, on a video pin
inline constexpr LONG kMuxPmtPid = 221;
inline constexpr LONG kMuxPcrPid = 222;
inline constexpr LONG kMuxSitPid = 223;
inline constexpr LONG kMuxPatInterval = 224;
inline constexpr LONG kMuxSitInterval = 225;
inline constexpr LONG kMuxPcrInterval = 226;
inline constexpr LONG kMuxSparse = 227;
inline constexpr LONG kMuxMce = 256;

// The settings block's size unit and the fields the filter reads, by byte offset.
inline constexpr size_t kSpliceBlockUnit = 604;

// An ordered list of one kind of input pin, with the name counter that only grows.
template <class Pin>
class MuxPinList {
public:
    CCritSec lock;
    std::vector<Pin*> pins;
    int counter = 0;
    int maximum = -1;  // -1: unlimited
    std::u16string prefix;

    int Count() const { return int(pins.size()); }
    int FreePinCount() const;
    Pin* FirstFree() const;
    Pin* FirstActive() const;
    // Destroys every pin and starts the names from 1 again.
    void ClearPins();
};

class CMPEGMux : public CCritSec,
                 public CBaseFilter,
                 public ISpecifyPropertyPages,
                 public IGetSetParam,
                 public IKALThreadExecutor,
                 public tlvnSplicer::ISplicerMult,
                 public CPersistStream {
public:
    CMPEGMux(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr);
    ~CMPEGMux() override;

    // Makes the first pins: one video, one audio. E_FAIL when either cannot be made.
    HRESULT CreateFirstPins();

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    HRESULT GetPages(CAUUID* pages) override;

    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;

    HRESULT ThreadBegin() override { return S_OK; }
    HRESULT ThreadEnd() override { return S_OK; }
    LONG RunStep() override;

    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override;
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override;
    HRESULT End() override;
    HRESULT OpenFile(const char* file, const tlvnSplicer::SpliceParamBlock* block) override;
    HRESULT Open(tlvnMPEG::IPushStream* sink, const tlvnSplicer::SpliceParamBlock* block) override;
    HRESULT GetStreamPush(LONG id, tlvnMPEG::IPushStream** push) override;

    virtual HRESULT StartRun();
    virtual HRESULT StopRun(LONG timeout_ms);
    // Output bytes after which the output pin is woken.
    virtual uint32_t DeliveryThreshold();

    // For the pins ------------------------------------------------------------------------------
    MuxState& State() { return _state; }
    MuxOutputBuffer& Output();
    CMPEGMuxOutputPin* OutputPin() { return _output.get(); }
    MuxPinList<CMPEGMuxVideoInputPin>& VideoPins() { return _video_pins; }
    MuxPinList<CMPEGMuxAudioInputPin>& AudioPins() { return _audio_pins; }
    // Makes a new free pin when none is left (and the maximum allows).
    void EnsureFreeVideoPin();
    void EnsureFreeAudioPin();
    // Unlinks and destroys a spare pin; the filter lock is held.
    void DestroyPin(CMPEGMuxVideoInputPin* pin);
    void DestroyPin(CMPEGMuxAudioInputPin* pin);
    LONG Setting(LONG id);
    bool PushMode() const { return _push_mode; }
    bool Running() const { return _running; }
    bool Finished() const { return _finished; }
    CAMEvent& Event() { return _event; }
    // SVCD scan information: an I picture whose payload starts at output bit `bit_position`, and
    // the patching of the pending output; the caller holds the output lock.
    void ScanTrackerAddIFrame(uint64_t bit_position, int64_t pts) { _scan.AddIFrame(bit_position, pts); }
    size_t ScanTrackerPatch(bool final) { return _scan.Patch(Output(), final); }
    // The most recent engine failure; the output pin reports it downstream.
    HRESULT EngineError() const { return _engine_error; }
    void AbortWith(HRESULT hr);
    void BeginFlushOutput();
    void EndFlushOutput();

    // Engine --------------------------------------------------------------------------------------
    HRESULT SetupState();
    HRESULT StartStreams();
    // 1 when it did nothing (no room, waiting, finished), 0 after writing, or a failure.
    HRESULT Step();
    HRESULT Finish();
    int64_t ScrAt(int64_t extra_bits);
    void NewPackScr(int64_t extra_bits);
    // Bytes that may be delivered now.
    size_t BytesReadyForOutput();

    // Syntax writers (the caller holds the output lock) -------------------------------------------
    uint32_t WritePackHeader(uint32_t mux_rate, uint32_t stuffing);
    uint32_t WriteSystemHeader(CInputStreamIfc* only);
    uint32_t WritePackWithSystemHeader(CInputStreamIfc* only);
    uint32_t WritePesHeader(const PesHeaderInfo& info);
    uint32_t PesHeaderSize(const PesHeaderInfo& info) const;
    uint32_t WritePadding(uint32_t size, uint32_t trailing_zeros);
    uint32_t WritePayload(const uint8_t* data, uint32_t length, uint32_t zero_bytes, uint32_t end_code);
    uint32_t WriteTsHeader(const TsPacketInfo& info);
    uint32_t TsHeaderSize(const TsPacketInfo& info) const;
    void BuildTsTables();
    void WriteTableSection(int64_t now, uint32_t pid, TsTableStream& table);
    void WritePcrPacket(int64_t now);
    void WriteNullPacket();
    void WriteDit(int64_t now);
    // Bits of a stream's program-table entries, while BuildTsTables asks the streams for them.
    void PutEsBits(uint64_t value, int bits);
    // The PES payload bits a 188-byte packet on a PES-starting packet leaves, for the streams.
    uint32_t PackHeaderSize() const;
    uint32_t PesHeaderSizeMinimum() const;

protected:
    HRESULT ApplyPreset(int family, LONG preset);
    void SetMaxPins(bool video, int maximum);
    void ReadSettingsBlock(const uint8_t* block);
    void SetMaxAudio(int maximum) {
        _settings.max_audio = maximum;
        SetMaxPins(false, maximum);
    }
    void SetMce(LONG on) { _settings.mce = on; }

    int _output_buffers = 4;
    bool _preset_fixed = false;

private:
    struct Settings {
        LONG family = kFamilyProgram, preset = 0, mux_rate = 0, rate_bound = 20080000, pack_size = 2048;
        LONG pad_packs = 0, packets_per_pack = 3, csps = 0, variable_rate = 1, video_lock = 1, audio_lock = 1;
        LONG video_alignment = 0, audio_alignment = 0, max_video = 1, max_audio = 8, program = 1;
        LONG pmt_pid = 110, pcr_pid = 4095, sit_pid = 31, pat_interval = 6000000, sit_interval = 6000000;
        LONG pcr_interval = 900000, sparse = 1, mce = 0;
    };
    LONG* SettingSlot(LONG id);
    uint32_t ChooseSubformat();
    HRESULT AssignStreamIds(int first, int count, uint32_t base);
    uint32_t EstimateMuxRate();
    HRESULT WritePack(CInputStreamIfc* p);
    HRESULT WriteTransportPacket(CInputStreamIfc* p, int64_t now);
    void ClosePack();
    void SkipPack();
    void BuildPat();
    void BuildPmt();
    void BuildSit();
    void BuildDit();

    Settings _settings;
    MuxState _state;
    std::unique_ptr<CMPEGMuxOutputPin> _output;
    MuxPinList<CMPEGMuxVideoInputPin> _video_pins;
    MuxPinList<CMPEGMuxAudioInputPin> _audio_pins;
    ScanOffsetTracker _scan;
    std::unique_ptr<CKALExecutorThread> _thread;
    CAMEvent _event{FALSE};
    std::atomic<bool> _running{false};
    std::atomic<bool> _finished{false};
    std::atomic<HRESULT> _engine_error{S_OK};
    bool _push_mode = false;
    bool _settings_changed = true;
    int _flush_count = 0;
    tlvnMPEG::IBufferSink* _sink = nullptr;  // counted
    std::vector<uint8_t> _block;             // the last settings block, in whole units
    void* _es_writer = nullptr;              // the section being built
    CCritSec _engine_lock;                   // held for a round of the engine and while it is stopped
    CCritSec _flush_lock;
};

}  // namespace fw::mpeg
