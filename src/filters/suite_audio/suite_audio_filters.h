#pragma once

// The classes of the suite's audio components, for the module's class table and its tests.

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "common/interfaces/audio_chain.h"
#include "common/interfaces/mixer.h"
#include "platform/graph/graph.h"
#include "platform/graph/pin_pair.h"

namespace fw::suiteaudio {


// Decoded PCM (8 or 16 bits, mono or stereo) to stereo float blocks of a fixed frame count at the
// input's rate. A block never crosses the end of the mixer input's segment.
class PcmToFloat final : public CTransformFilter, public IPCM2FloatReblocker {
public:
    PcmToFloat(IUnknown* outer, HRESULT* hr);
    ~PcmToFloat() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetBlockFrames(LONG frames) override;
    HRESULT GetBlockFrames(LONG* frames) override;
    HRESULT GetInputFormat(WAVEFORMATEX* format) override;
    HRESULT GetFramesDelivered(LONGLONG* frames) override;
    HRESULT Flush() override;
    HRESULT SetMixer(IUnknown* mixer, LONG input) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    CBasePin* CreatePin(int index) override;

private:
    HRESULT DeliverPending();
    int RoomBeforeSegmentEnd();
    REFERENCE_TIME FrameTime(int64_t frames) const;

    std::atomic<LONG> _wanted_block_frames{1024};
    LONG _block_frames = 1024;
    WAVEFORMATEX _input{};
    IMixer* _mixer = nullptr;  // counted
    LONG _mixer_input = 0;
    std::vector<float> _left, _right;
    int _fill = 0;
    std::atomic<int64_t> _delivered{0};
    bool _base_known = false;
    REFERENCE_TIME _base = 0;
    int64_t _frames_since_base = 0;
    REFERENCE_TIME _next_start = 0;
};

// Spectral noise reduction of stereo float blocks, with rumble cut and hum removal, steered by the
// noise-reduction effect on the clip under each block.
class NoiseReduction final : public CTransInPlaceFilter, public IAudioNoiseReduction {
public:
    static constexpr int kFrame = 256;
    static constexpr int kHop = kFrame / 2;
    static constexpr int kBins = kFrame / 2 + 1;

    NoiseReduction(IUnknown* outer, HRESULT* hr);
    ~NoiseReduction() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetAuxiliaryFolder(const char16_t* folder) override;
    HRESULT SetProgramsFolder(const char16_t* folder) override;
    HRESULT SetEffect(REFGUID effect, LONG track, ITalvernePluginCallback* callback) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform(IMediaSample* sample) override;
    CBasePin* CreatePin(int index) override;

    // Where the noise floor of the track is kept; empty without a folder.
    std::string NoiseFloorFile() const;
    const std::array<float, kBins>& NoiseFloor(int channel) const { return _channels[size_t(channel)].floor; }

private:
    struct Settings {
        bool on = false;
        float strength = 0;
        bool tracking = true;
        float rumble = 0;
        bool hum = false;
    };
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float Run(float x);
    };
    struct Channel {
        std::array<float, kFrame> input{};   // the last frame of input
        std::array<float, kFrame> output{};  // overlap-add tail
        std::array<float, kBins> floor{};
        std::array<float, kBins> level{};  // smoothed magnitudes
        int filled = 0;
        std::vector<Biquad> notches;
    };

    Settings ReadSettings(REFERENCE_TIME timeline_time);
    void Process(Channel& channel, float* samples, int frames, const Settings& settings);
    void ProcessFrame(Channel& channel, const Settings& settings);
    void LoadFloor();
    void SaveFloor() const;
    void Reset();

    std::u16string _auxiliary_folder;
    std::u16string _programs_folder;
    GUID _effect{};
    LONG _track = -1;
    ITalvernePluginCallback* _callback = nullptr;  // not counted
    std::array<Channel, 2> _channels;
    std::array<float, kFrame> _window{};
    bool _was_on = false;
    bool _floor_known = false;
};

// Six planes to two: a plain fold-down or a matrix encoding with the rears in opposite phase.
class SurroundEncode final : public CTransformFilter, public ISurroundEncode {
public:
    SurroundEncode(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetMode(LONG mode) override;
    HRESULT GetMode(LONG* mode) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    CBasePin* CreatePin(int index) override;

private:
    std::atomic<LONG> _mode{0};
};

// Planar float blocks to another rate by interpolation; a speed other than 1 plays faster or slower.
class AudioVariSpeed final : public CTransformFilter, public IAudioVariSpeed {
public:
    AudioVariSpeed(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetSpeed(double speed) override;
    HRESULT GetSpeed(double* speed) override;
    HRESULT SetOutputRate(LONG rate) override;
    HRESULT GetOutputRate(LONG* rate) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndFlush() override;
    CBasePin* CreatePin(int index) override;

private:
    void Restart();

    std::atomic<double> _speed{1.0};
    std::atomic<LONG> _output_rate{48000};
    int _channels = 2;
    int _out_channels = 2;  // the output's: one means the input's channels mixed, more repeat them
    DWORD _input_rate = 48000;
    double _step = 1.0;        // input frames per output frame
    double _position = 0;      // of the next output frame, from the last input frame of the previous block
    std::vector<float> _last;  // that frame, one value per channel
    bool _have_last = false;
    bool _timed = false;
    REFERENCE_TIME _next_time = 0;
};

// Planar float blocks to interleaved integer PCM, cut or padded with silence to the duration, and
// contiguous: a gap in the input times becomes silence.
class FloatToPcm final : public CTransformFilter, public IFloat2PCM {
public:
    FloatToPcm(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetSampleSize(LONG bits) override;
    HRESULT SetDuration(LONGLONG duration) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;
    CBasePin* CreatePin(int index) override;

private:
    HRESULT DeliverFrames(const float* planes, int stride, int channels, int64_t frames);
    HRESULT DeliverSilence(int64_t frames);
    int64_t FramesAt(REFERENCE_TIME time) const;
    int64_t DurationFrames() const;

    std::atomic<LONG> _bits{16};
    std::atomic<LONGLONG> _duration{0};
    WAVEFORMATEX _input{};
    int _output_bits = 16;
    int64_t _written = 0;  // frames delivered since the start of the run
    REFERENCE_TIME _origin = 0;
    bool _started = false;
    bool _ended = false;
};

// The renderer for surround playback: the program's sound renderer, which takes PCM of any channel
// count, under the suite's class id.
HRESULT CreateSuiteAudioRenderer(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::suiteaudio
