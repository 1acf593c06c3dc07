#pragma once

// Applies a track's volume envelope and its left-right and front-rear panning to the track's stereo
// planar float audio and spreads it over six output planes (plane k at k x half the input length).
// Keeps a short history of peak levels that the user interface polls to draw a level meter.

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "app/filters/audio/channel_panner.h"
#include "app/foundation/timecode.h"
#include "app/model/pan_list.h"
#include "platform/graph/formats.h"
#include "platform/graph/transform.h"

namespace fw {

class SeekingPassThru;

inline constexpr CLSID CLSID_WaveVolumeFilter = MakeGuid("{9FE28981-6773-11D3-AEAD-00105A5E1DA8}");

// The first float of plane 3 of a six-plane block whose sound lies in planes 0 and 1 only.
inline constexpr uint32_t kStereoOnlyMarkerBits = 0x4EA6A88B;
inline constexpr float kStereoOnlyMarker = 1398031744.0f;

struct IWaveVolume : IUnknown {
    static constexpr IID kIid = MakeGuid("{9FE28982-6773-11D3-AEAD-00105A5E1DA8}");
    // Index 0 volume, 1 left-right, 2 front-rear; movie-time lists. The filter keeps a reference.
    virtual HRESULT SetVolumeList(PanList* list, LONG index) = 0;
    // 0 stereo (kind-1 panner), 1 and 2 surround (kinds 2 and 3); other modes keep the panner.
    virtual HRESULT SetPanType(LONG mode) = 0;
    // The peak level near `time`; 0 and S_FALSE for a time not processed yet.
    virtual HRESULT GetVolumeMeter(Timecode time, float* value) = 0;
};

class WaveVolumeFilter : public CTransformFilter, public IWaveVolume {
public:
    static constexpr int kOutputChannels = 6;
    static constexpr int kMeterEntries = 128;
    static constexpr int kMeterSlotsPerSecond = 25;
    static constexpr int kMeterReach = 9;
    static constexpr int32_t kFlatVolume = 750;

    // Trace switches, off by default.
    static std::atomic<bool> trace;
    static std::atomic<bool> meter_trace;

    WaveVolumeFilter(const char* name, IUnknown* outer, HRESULT* hr);
    ~WaveVolumeFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetVolumeList(PanList* list, LONG index) override;
    HRESULT SetPanType(LONG mode) override;
    HRESULT GetVolumeMeter(Timecode time, float* value) override;

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) override;
    HRESULT EndFlush() override;
    CBasePin* CreatePin(int index) override;

    const std::string& TraceName() const { return _trace_name; }
    int PanningMode() const { return _panning_mode; }
    SeekingPassThru* PassThru() const { return _seeking_pass_thru; }

private:
    class InputPin;
    class OutputPin;

    struct MeterEntry {
        float peak = 0;
        int32_t slot = 0;
    };
    using Coefficients = std::array<std::array<float, 6>, 2>;

    HRESULT ScaleVolume(IMediaSample* in, IMediaSample* out);
    void ProcessSegment(int f0, int f1, int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2,
                        Timecode block_start, const float* left, const float* right, float* const* planes);
    void PanTo(int32_t left_right, int32_t front_rear, Coefficients& out);
    void ClearMeter();

    const class GainTable& _gain_table;
    std::atomic<int32_t> _last_end_time{0};
    std::string _trace_name;
    int32_t _instance = 0;
    CCritSec _filter_lock;
    const CMediaType* _input_type = nullptr;
    SeekingPassThru* _seeking_pass_thru = nullptr;
    std::array<RefPtr<PanList>, 3> _pan_lists;
    WAVEFORMATEX _input_format{};
    WAVEFORMATEX _output_format{};
    bool _have_input_format = false;
    std::array<std::unique_ptr<ChannelPanner>, 3> _panners;
    ChannelPanner* _current_panner = nullptr;
    Coefficients _start_coefficients{};
    Coefficients _end_coefficients{};
    int32_t _panning_mode = 1;
    int64_t _last_stop = 0;
    float _peak = 0;
    std::array<std::atomic<uint64_t>, kMeterEntries> _meter{};  // peak bits and slot, written whole
    int32_t _last_meter_index = -1;
    PanSegment _segment_record;
};

}  // namespace fw
