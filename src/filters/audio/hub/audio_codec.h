#pragma once

// The audio codec hub: turns PCM, MPEG audio, AC-3 or DVD LPCM (from audio pins or DVD packs) into
// the audio a graph needs. Compressed input is decoded by the suite's decoder objects, rate and
// channels are converted by the audio converter library, and the PCM leaves as it is or encoded to
// MPEG layer II or AC-3; AC-3 input can also pass through as an S/PDIF burst stream. Callers set it
// up through IGetSetParam before or while it runs; settings are written on the caller's thread and
// every reconfiguration runs under the input pin's streaming lock.

#include <cstdint>
#include <vector>

#include "common/codec/stream_filter.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/audio/audio_converter.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"

namespace fw::audiohub {

inline constexpr CLSID CLSID_TalverneAudioCodec = MakeGuid("{37CE4089-FF16-47BE-83CC-91D283D06675}");
inline constexpr CLSID CLSID_MonitorProp = MakeGuid("{8DAB5D3A-4CFF-439F-9C77-3E1E28E2137D}");
inline constexpr CLSID CLSID_StereoAc3Encoder = MakeGuid("{72CB339D-7205-4712-9DC0-E5101CD268B4}");
inline constexpr CLSID CLSID_MultichannelAc3Encoder = MakeGuid("{3F57C3FA-1CE5-4549-AC3D-B04CB5E3F862}");
inline constexpr CLSID CLSID_Ac3DecoderObject = MakeGuid("{E4D6A77A-2E3B-41A4-962F-BA5A82191AA2}");

// Settings of the hub's IGetSetParam.
inline constexpr LONG kParamBitRate = 1001;
inline constexpr LONG kParamSampleRate = 1002;
inline constexpr LONG kParamChannelCode = 1003;
inline constexpr LONG kParamMpegBitRate = 1201;
inline constexpr LONG kParamMpegCrc = 1202;
inline constexpr LONG kParamMpegFlag = 1203;
inline constexpr LONG kParamReadOnly = 1204;
inline constexpr LONG kParamAc3BitRate = 1301;
inline constexpr LONG kParamAc3DynRange = 1302;
inline constexpr LONG kParamAc3DynRange2 = 1303;
inline constexpr LONG kParamAc3DualMono = 1304;
inline constexpr LONG kParamAc3WordOrder = 1305;
inline constexpr LONG kParamSurroundMode = 1306;
inline constexpr LONG kParamSpdif = 1307;
inline constexpr LONG kParamWaveFormat = 2001;
inline constexpr LONG kParamFixOutput = 2002;

// Output wave formats (setting 2001).
inline constexpr WORD kWavePcm = 1;
inline constexpr WORD kWaveMpeg = 0x50;
inline constexpr WORD kWaveAc3 = 0x92;
inline constexpr WORD kWaveLpcm = 0;  // DVD LPCM input

inline constexpr long kSpdifBurstBytes = 6144;

// Channel codes: the A/52 coding mode, plus 128 when a low-frequency channel is present.
int ChannelsOfCode(uint32_t code);
uint32_t MaskOfCode(uint32_t code);
uint32_t CodeFromChannels(int channels);
uint32_t CodeFromMask(uint32_t mask);

// The description of the input stream, copied and compared as a whole.
struct _tagWavDesc {
    uint8_t input[40];    // a WAVEFORMATEX or MPEG1WAVEFORMAT with tag 0, 1, 0x50 or 0x92
    int32_t surround;     // 1 not surround-encoded, 2 surround-encoded (or multichannel), 0 not indicated
    MixlaneFormat pcm;    // what decoding gives

    WORD Tag() const { return WORD(input[0] | input[1] << 8); }
    WAVEFORMATEX Wave() const;
};
bool operator==(const _tagWavDesc& a, const _tagWavDesc& b);
bool SameFormat(const MixlaneFormat& a, const MixlaneFormat& b);

class CAudioCodec;

// Takes DVD packs as well as audio, and can be reconnected by its upstream pin while running.
class CAudioCodecInputPin : public CStrmInputPinBase {
public:
    CAudioCodecInputPin(CStrmFltrBase* filter, HRESULT* hr);

    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    // Cuts a DVD pack down to the payload of its first PES packet.
    HRESULT PreprocessSample(IMediaSample* sample, const BYTE** data, long* length, REFERENCE_TIME* start,
                             REFERENCE_TIME* stop, bool* discontinuity) override;

    bool PackMode() const { return _pack_mode; }

private:
    bool _pack_mode = false;
};

// The payload of the first PES packet of a 2048-byte DVD pack, bounded by the pack; false when the
// pack holds none. For an AC-3 sub-stream the four sub-stream bytes are skipped.
bool CutDvdPack(const BYTE* pack, long size, const BYTE** payload, long* length);

class CAudioCodecOutputPin : public CDynStrmOutputPinBase {
public:
    enum class Mode { kPcm, kSpdif, kAc3, kMpeg };

    CAudioCodecOutputPin(CStrmFltrBase* filter, HRESULT* hr);

    HRESULT ParseOutputType(const CMediaType* mt) override;
    long GetBufferCount() override;
    long GetBufferSize() override;
    HRESULT DeliverData(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) override;
    // One encoded frame in one sample, stamped start to stop.
    HRESULT DeliverEncoded(const BYTE* data, long length, REFERENCE_TIME start, REFERENCE_TIME stop,
                           bool discontinuity);
    // One AC-3 frame as a 6144-byte IEC 61937 burst.
    HRESULT DeliverSpdif(const BYTE* frame, long length, REFERENCE_TIME start, bool discontinuity);

    Mode OutputMode() const { return _mode; }

private:
    Mode _mode = Mode::kPcm;
    int64_t _samples_per_second = 0;
    int64_t _bytes_per_second = 0;
};

class CAudioCodec : public CStrmFltr<CAudioCodecInputPin, CAudioCodecOutputPin, _tagWavDesc>,
                    public CPersistStream,
                    public IGetSetParam,
                    public ISpecifyPropertyPages {
public:
    CAudioCodec(IUnknown* outer, HRESULT* hr);
    ~CAudioCodec() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }

    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;
    HRESULT GetPages(CAUUID* pages) override;

    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 1024 + 24; }
    DWORD GetSoftwareVersion() override { return 3; }

    // Framework hooks.
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT DescribeType(const CMediaType* mt, _tagWavDesc* desc) override;
    HRESULT ConfigureOutput(const _tagWavDesc& desc) override;
    HRESULT OpenStream(_tagWavDesc* desc, bool may_retry) override;
    HRESULT CloseStream() override;
    HRESULT DrainInput() override;
    HRESULT ReceiveData(IMediaSample* sample, const BYTE* data, long length, REFERENCE_TIME start,
                        REFERENCE_TIME stop, bool discontinuity) override;
    HRESULT ProcessFrames(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) override;
    HRESULT Activate() override;
    HRESULT EndFlush() override;

    // The wave format that leaves the output now (setting 2001 applied, or 1 for PCM).
    WORD DeliveredFormat() const;

private:
    // The AC-3 encoder's leveller is off unless asked for (drc1, drc2): its gain words would turn
    // every programme louder than about -27 dB down to that level on players.
    struct Settings {
        LONG spdif = 0, fix_output = 1, wave_format = kWavePcm, sample_rate = 48000, channel_code = 2;
        LONG bit_rate = 192000, mpeg_crc = 0, mpeg_flag = 0, drc1 = 0, drc2 = 0, word_order = 0;
        LONG surround = 0, read_only = 2;
    };
    struct Converter {
        MixlaneHandle handle = nullptr;
        std::vector<uint8_t> output;
        MixlaneBuffer buffer{};
    };
    struct Coder {
        tlvnSeqCD::IStreamTrans* object = nullptr;  // one of the kept objects, not counted here
        std::vector<uint8_t> buffer;
        long used = 0;
    };

    // Objects created by class id and kept for the filter's life.
    tlvnSeqCD::IStreamTrans* MpegDecoder();
    tlvnSeqCD::IStreamTrans* Ac3Decoder();
    tlvnSeqCD::IStreamTrans* Encoder(WORD format, int channels);
    ComPtr<tlvnSeqCD::IStreamTrans> CreateObject(REFCLSID clsid);

    HRESULT Reconfigure(const Settings& before);
    HRESULT ApplyConversion(const MixlaneFormat& out_pcm, const uint8_t* out_format, bool desc_changed);
    HRESULT OpenConverter();
    void CloseConverter();
    HRESULT OpenEncoder();
    void CloseEncoder();
    void CloseDecoder();
    bool TrySpdif(const _tagWavDesc& desc, bool check_rate);
    // Whether S/PDIF output is on and the connected downstream pin takes its type.
    bool SpdifAccepted();
    HRESULT ReadStreamFormat(const BYTE* frame, long length, LONG* position, LONG* remaining);
    void ResetTimes();

    HRESULT PcmStage(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity);
    HRESULT FlushConverter(bool final);
    HRESULT Encode(const BYTE* data, long length);
    HRESULT ReceiveLpcm(const BYTE* data, long length, REFERENCE_TIME start);
    std::vector<uint8_t> UnpackLpcm(const BYTE* data, long length) const;

    int64_t InputRate() const { return _desc.pcm.wfx.nSamplesPerSec; }
    int64_t OutputRate() const { return _out_pcm.wfx.nSamplesPerSec; }
    WAVEFORMATEX OutputWave() const;

    Settings _settings;
    CCritSec _objects_lock;
    ComPtr<tlvnSeqCD::IStreamTrans> _mpeg_decoder, _ac3_decoder, _mpeg_encoder, _stereo_ac3_encoder,
        _multichannel_ac3_encoder;
    tlvnDataParser::CMPAParser _mpa_parser;
    tlvnDataParser::CAC3Parser _ac3_parser;
    bool _spdif_active = false;
    _tagWavDesc _spdif_stored{};

    Coder _decoder;
    std::vector<uint8_t> _lpcm_buffer;
    struct Lpcm {
        int bits = 16, rate = 48000, channels = 2;
        bool drc = false;
        double gain = 1.0;
    } _lpcm;
    bool _converter_wanted = false;
    Converter _converter;
    Coder _encoder;
    int _encoder_samples = 0;
    MixlaneFormat _out_pcm{};
    uint8_t _out_format[40]{};

    int64_t _time_base = 0;
    REFERENCE_TIME _last_input_time = -1;
    int64_t _input_frames = 0;
    REFERENCE_TIME _output_time = -1;
    int64_t _output_frames = 0;
    bool _output_discontinuity = true;
};

HRESULT CreateAudioCodec(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMonitorPage(IUnknown* outer, REFIID iid, void** object);

const ModuleRecord& SoundHubModule();

}  // namespace fw::audiohub
