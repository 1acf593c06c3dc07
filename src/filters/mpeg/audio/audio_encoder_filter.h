/*
 * Declares one object that serves as graph filter, hand-driven stream encoder and persistent
 * settings holder, together with the property page that edits those settings. The filter inherits
 * its encoding core, so graph streaming and IStreamTrans callers share a single core and frame
 * counter and cannot run side by side. Settings arrive through SetParam, IWaveToMPA or a saved
 * stream; the input type then fixes the mode and may reset the rate. The formats kept from pin
 * connection are what streaming later opens the core with.
 */
#pragma once

// "Talverne MPEG Layer-2 Audio Encoder": 16-bit PCM at 32, 44.1 or 48 kHz, mono or stereo, into an
// MPEG-1 layer II elementary stream, one frame of 1152 samples at a time, with times counted from
// the samples delivered and re-anchored to the input's. Callers without a graph use IStreamTrans;
// the bit rate and the CRC flag are also reachable through IWaveToMPA.

#include <atomic>
#include <cstdint>
#include <deque>

#include "common/codec/params.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/audio/audio_encoder_core.h"
#include "platform/graph/formats.h"
#include "platform/graph/persist_stream.h"
#include "platform/graph/property_page.h"
#include "platform/graph/transform.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::mpeg {

HRESULT CreateAudioEncoderFilter(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAudioEncoderPage(IUnknown* outer, REFIID iid, void** object);

inline constexpr LONG Cmd_MpaBitrate = 1201;
inline constexpr LONG Cmd_MpaCrc = 1202;
// Nonzero asks for precise encoding; the filter stores the opposite in _fast.
inline constexpr LONG Cmd_MpaPrecise = 1203;
inline constexpr LONG Cmd_MpaMode = 1204;

// Header modes of the format block.
inline constexpr LONG kMpaStereo = 1;
inline constexpr LONG kMpaJointStereo = 2;
inline constexpr LONG kMpaDualMono = 4;
// The only mode with one channel, and the one that selects the `single` column of kMpaRates.
inline constexpr LONG kMpaSingleChannel = 8;

struct IWaveToMPA : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6D7D083F-7210-4C0A-AAC4-A3ED88613812}");
    // Type 1 the bit rate in bit/s, type 2 the CRC flag.
    virtual HRESULT Set(LONG type, LONG value) = 0;
    virtual HRESULT Get(LONG type, LONG* value) = 0;
};

// The layer II rates in bit/s, by index, and whether one channel (S) or two (T) may use each.
struct MpaRate {
    LONG rate;
    bool single, two;
};
// A saved stream holds a row number rather than a rate, so reordering rows would change the
// meaning of stored settings. The row count is also written out in RateIndexOf and ReadFromStream.
inline constexpr MpaRate kMpaRates[14] = {
    {32000, true, false},  {48000, true, false},  {56000, true, false},  {64000, true, true},
    {80000, true, false},  {96000, true, true},   {112000, true, true},  {128000, true, true},
    {160000, true, true},  {192000, true, true},  {224000, false, true}, {256000, false, true},
    {320000, false, true}, {384000, false, true},
};

class CMPAEncoder : public CTransformFilter,
                    public CPersistStream,
                    public CAudLIICompCtrl,
                    public ISpecifyPropertyPages,
                    public tlvnSeqCD::IStreamTrans,
                    public IWaveToMPA {
public:
    static constexpr int kDefaultRateIndex = 9;  // 192000 bit/s

    CMPAEncoder(IUnknown* outer, HRESULT* hr);
    ~CMPAEncoder() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetParam(LONG id, LONG value) override;
    HRESULT GetParam(LONG id, LONG* value) override;
    HRESULT Set(LONG type, LONG value) override;
    HRESULT Get(LONG type, LONG* value) override;

    HRESULT GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) override;
    HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                 int64_t first_frame) override;
    // Nothing is parsed here: callers must give Init complete format blocks.
    HRESULT ParseFormat(const BYTE*, LONG*, LONG*, void*, LONG, int64_t) override { return E_STREAM_FAIL; }
    // The value returned in `frames` is the running total since Init, counted from its
    // first_frame, not the number finished by this call.
    HRESULT Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                    LONG output_size, int64_t* frames) override;
    HRESULT Close() override;

    HRESULT GetPages(CAUUID* pages) override;
    HRESULT GetClassID(CLSID* clsid) override { return CTransformFilter::GetClassID(clsid); }

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    // Three values of four bytes; it has to grow along with WriteToStream.
    int SizeMax() override { return 12; }

    LONG Rate() const { return kMpaRates[_rate_index].rate; }
    LONG Mode() const { return _mode; }

private:
    // Ties an input sample's start time to its place in the stream. Positions and counts are per
    // channel, so they compare directly with _output_samples.
    struct InputTime {
        int64_t first_sample;
        REFERENCE_TIME start;
        int32_t samples;
    };

    bool RateAllowed(LONG rate, LONG mode) const;
    // Returns BuildHeader's own result, where 1 means built and 0, though a success code, means
    // refused; callers therefore compare with 1.
    HRESULT BuildOwnHeader();
    HRESULT Changed();
    HRESULT DeliverFrames(IMediaSample* sample);
    HRESULT NewOutputSample(IMediaSample** sample, bool discontinuity);
    void StopCore();
    // Before an input type is set the count is zero, which reads as two channels.
    int Channels() const { return _input_format.nChannels == 1 ? 1 : 2; }

    // Always a valid row of kMpaRates, since Rate indexes with it unchecked; each place that
    // assigns it checks the value or uses the default.
    int _rate_index = kDefaultRateIndex;
    LONG _crc = 0;
    bool _fast = true;
    LONG _mode = kMpaJointStereo;

    WAVEFORMATEX _input_format{};
    // The size of a whole MPEG1WAVEFORMAT, the least Init accepts.
    uint8_t _output_format[40] = {};

    // Added to times computed from the sample count; -1 means that no timed input has arrived yet
    // and counts as 0.
    REFERENCE_TIME _offset = -1;
    int64_t _input_samples = 0;
    int64_t _output_samples = 0;
    int64_t _samples_per_frame = 1152;
    // Advanced by Process alone and set anew by Init.
    int64_t _frame_counter = 0;
    bool _delivered_any = false;
    // Filled by Receive, consumed by DeliverFrames and emptied by StopCore.
    std::deque<InputTime> _times;
    // Starts true, so samples are refused until StartStreaming has opened the core.
    std::atomic<bool> _stopped{true};
};

// Keeps its own copy of the settings, apart from the filter's, and reaches the filter through
// IGetSetParam.
class CMPAEncoderProp : public CBasePropertyPage {
public:
    static constexpr int kDialogId = int(ids::kDialogMpaEncoderSettings);
    static constexpr int kTitleId = int(ids::kMpaEncoderPageTitle);
    enum Control : int { kRateList = 300, kCrcBox = 301, kFastButton = 302, kPreciseButton = 303, kModeList = 304 };

    CMPAEncoderProp(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // What the controls show.
    std::vector<LONG> ListedModes() const;
    LONG SelectedRate() const { return _rate; }
    bool Crc() const { return _crc != 0; }
    bool Precise() const { return _precise != 0; }
    // A choice made in a control, as the dialog's messages make it.
    void ChooseRate(LONG rate);
    void ChooseMode(LONG mode);
    void ClickCrc();
    void ClickQuality(int control);

private:
    void Load();
    void FillRates();
    void ShowControls() const;

    ComPtr<IGetSetParam> _params;
    // The same defaults as a new filter's: row 9 of the rate table, no CRC, fast rather than
    // precise, joint stereo.
    LONG _rate = 192000, _crc = 0, _precise = 0, _mode = kMpaJointStereo;
    std::vector<LONG> _rates;
};

}  // namespace fw::mpeg
