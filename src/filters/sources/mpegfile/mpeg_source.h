#pragma once

// "Talverne MPEG Source 2": reads an MPEG program or elementary stream through the demultiplexer's
// free-standing core and offers its first video and first audio stream. Video is decoded here,
// so that the source can seek to an exact frame, drop frames on request and fill holes in the
// time stamps; audio leaves compressed. The three-pin build serves the media-file readers: pin 0
// decoded video, pin 1 the compressed video, pin 2 the audio.
//
// Times are 100-ns units. "Stream time" is a demultiplexer time stamp minus the pin's stream
// start; samples carry stream time minus the last seek's target as time stamps and stream time as
// media times. Locks: the filter lock first, a pin's own lock second. Traces go to source 701.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/media_source.h"
#include "common/interfaces/mpeg_demux.h"
#include "filters/sources/mpegfile/mpeg_parser.h"
#include "filters/sources/mpegfile/video_decompress.h"
#include "platform/graph/graph.h"
#include "platform/graph/source.h"
#include "platform/object/com_ptr.h"

namespace fw::mpegfile {

class CMPEGSource;

// What a pin sends: decoded pictures, audio access units, or the coded pictures themselves.
enum OutputMode : int { kOutputDecoded = 0, kOutputAudio = 1, kOutputCompressed = 2 };

// Which types a pin offers. The two-pin filter's video pin offers the coded type and then the
// decoded ones; the three-pin filter gives each its own pin.
enum class PinRole { kVideo, kDecodedVideo, kCompressedVideo, kAudio };

// One access unit as the demultiplexer hands it out.
struct AccessUnit {
    DWORD flags = 0;  // temporal reference x 65536 + picture type
    const BYTE* data = nullptr;
    DWORD length = 0;
    LONG time_offset = 0;
    LONGLONG start = 0;
    LONGLONG stop = 0;

    int Type() const { return int(flags & 0xFFFF); }
    int TemporalReference() const { return int(flags >> 16); }
    bool IsI() const { return Type() == kPictureI; }
    bool IsB() const { return Type() == kPictureB; }

    static constexpr int kPictureI = 1;
    static constexpr int kPictureP = 2;
    static constexpr int kPictureB = 3;
};

// What positioning answered: the unit covering a time and the time of its group's I picture.
struct Position {
    DWORD flags = 0;
    LONG time_offset = 0;
    LONGLONG start = 0;
    LONGLONG stop = 0;
    LONGLONG gop_start = 0;

    int Type() const { return int(flags & 0xFFFF); }
    int TemporalReference() const { return int(flags >> 16); }
};

class CMPEGSourceOutputPin final : public CSourceStream, public IMediaSeeking {
public:
    // `kind` 0 video, 1 audio.
    CMPEGSourceOutputPin(HRESULT* hr, CMPEGSource* filter, LPCWSTR name, int kind, PinRole role);
    ~CMPEGSourceOutputPin() override;

    DECLARE_IUNKNOWN
    // IMediaSeeking only while the pin has a stream.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Negotiation. GetMediaType opens the file on first need.
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Activation seeks to 0 when the pin never sought, starts the worker and makes the decoder.
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;
    // The worker: initialise first, then pause or run start the buffer loop, stop waits, exit ends.
    DWORD ThreadProc() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;

    // IMediaSeeking; every method takes the filter lock.
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_INVALIDARG; }
    // Seeks to the exact frame at `current`; the stop only limits the target.
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

    // What the filter asks of its pins.
    // Opens the file for this pin's stream facts when it has no reader yet.
    HRESULT EnsureOpen();
    HRESULT ReleaseReading(bool keep_decoder);
    // GOP queries; only while the filter is stopped. Times are stream times.
    HRESULT GopStartTime(LONGLONG time, LONGLONG* start);
    HRESULT NextGopStartTime(LONGLONG time, LONGLONG* start);
    HRESULT GopBeginsWithB(LONGLONG time, LONGLONG* answer);
    // The native type, deep-copied into `out`.
    HRESULT NativeType(AM_MEDIA_TYPE* out);
    void TakeFirstTimeAsStart();

    bool HasStream() const { return _stream_id != kNoStream; }
    int Kind() const { return _kind; }
    int Mode() const { return _mode; }
    LONGLONG StreamStart() const { return _stream_start; }
    LONGLONG FrameDuration() const { return _frame_duration; }
    // The stream's times run to its last picture's start; a group query may name any time inside
    // that picture.
    LONGLONG LastFrameEnd() const { return _duration + (_frame_duration > 0 ? _frame_duration - 1 : 0); }

private:
    static constexpr DWORD kNoStream = DWORD(-1);

    struct StreamFacts {
        DWORD id = kNoStream;
        CMediaType type;
        LONGLONG start = -1, end = -1;
    };

    // File opening.
    HRESULT OpenStreams();
    void TakeVideoFacts(const StreamFacts& facts, LONGLONG first_start);
    void SetDefaultFormat();

    // Reading.
    HRESULT PositionAt(LONGLONG time, Position* found);
    HRESULT ReadUnit(AccessUnit* unit);
    // The first read after positioning: the unit `at` itself, whatever the reader read first.
    HRESULT ReadPositioned(const Position& at, AccessUnit* unit);
    void HoldReader();

    // Types.
    HRESULT DecodedType(int position, CMediaType* mt);
    bool IsCompressedType(const CMediaType& mt) const;
    bool NativeIsMpeg2() const { return _native.formattype == FORMAT_MPEG2Video; }
    LONG BytesPerPixel(LONG code) const;

    // Sample production.
    HRESULT FillDecoded(IMediaSample* sample);
    HRESULT StepAfterSeek(BYTE* buffer, LONGLONG* start, LONGLONG* stop, bool* black, bool* sync);
    HRESULT PlayOn(BYTE* buffer, LONGLONG* start, LONGLONG* stop, bool* black, bool* sync);
    HRESULT DecodeUnit(LONG last_frame, const AccessUnit& unit, BYTE* buffer);
    HRESULT FlushDecoder(BYTE* buffer);
    bool ShowsBlack(int temporal_reference);
    void FillBlack(BYTE* buffer, long size) const;
    void Stamp(IMediaSample* sample, LONGLONG start, LONGLONG stop, bool sync);
    HRESULT FillAudio(IMediaSample* sample);
    HRESULT FillCompressed(IMediaSample* sample);
    HRESULT DeliverFilled(IMediaSample* sample);
    HRESULT DeliverRepaired(IMediaSample* sample, LONGLONG start, LONGLONG stop);
    HRESULT ResumeDecoder();

    // Seeking.
    HRESULT Seek(LONGLONG target, bool stop_given, LONGLONG stop);
    HRESULT MoveToTemporalReferenceZero(LONGLONG* target, Position* found, LONGLONG unit_start);
    HRESULT FindPreviousGop(LONGLONG i_time, int i_reference);
    void SeekBackToCurrent();

    CMPEGSource* _source;
    CCritSec _pin_lock;
    const int _kind;
    const PinRole _role;
    int _mode;

    ComPtr<IMPEGDemux2> _reader;
    bool _reader_released = true;
    DWORD _stream_id = kNoStream;
    LONGLONG _stream_start = -1, _stream_end = -1, _duration = 0;
    LONGLONG _first_time = -1;  // the stream's first time stamp, before any move of the start
    CMediaType _native;

    LONG _width = 0, _height = 0;
    LONGLONG _frame_duration = 0;
    std::vector<BYTE> _sequence_header;
    bool _sequence_header_pending = false;
    BITMAPINFOHEADER _default_format{};
    LONG _pixel_format = kDecoderYuy2;
    bool _quarter = false;

    std::unique_ptr<VideoDecompress> _decompress;
    bool _decompress_released = true;
    MPEGParser _parser;

    // Playback and seek state.
    LONGLONG _segment_start = 0;
    LONGLONG _current = 0;
    LONGLONG _last_reference = 0;
    std::atomic<bool> _seek_pending{false};
    bool _target_outside = false;
    Position _start_unit;  // where the first fill after a seek starts reading
    Position _fallback_unit;
    int _tref_sought = 0;
    int _gop_i_tref = 0;
    LONGLONG _gop_i_time = 0;
    bool _previous_gop_fallback = false;
    bool _broken_gop = false;
    bool _covers_dropped = false;  // the sample filled last also stands for dropped pictures
    bool _flushing = false;
    LONGLONG _last_start = 0, _last_stop = 0;
    LONG _delivered = -1;
    std::vector<BYTE> _leftover;
    size_t _leftover_read = 0, _leftover_left = 0;
    std::vector<BYTE> _dummy = std::vector<BYTE>(8, 0);
};

class CMPEGSource final : public CSource, public IFileSourceFilter, public IMPEGSourceParam {
public:
    enum class Layout { kTwoPins, kThreePins };

    CMPEGSource(IUnknown* outer, HRESULT* hr, Layout layout);
    ~CMPEGSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override;

    HRESULT SetParam(LONGLONG id, LONGLONG first, LONGLONG second, LONGLONG third) override;
    HRESULT GetParam(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;

    std::vector<CMPEGSourceOutputPin*> Pins() const;
    // A new reading interface of the demultiplexer, counted.
    HRESULT NewReader(ComPtr<IMPEGDemux2>* reader);
    const std::string& FileName() const { return _file_name; }
    int DropMode() const { return _drop_mode.load(); }
    int InstanceNumber() const { return _instance; }
    CCritSec* FilterLock() { return pStateLock(); }

    // Module-wide figures of parameters 2 and 4.
    struct Statistics {
        std::atomic<LONGLONG> readers_obtained{0}, readers_held{0}, decoders_created{0}, decoders_held{0};
    };
    static Statistics& Counters();
    static long LiveCount();

private:
    HRESULT GopQuery(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third);

    ComPtr<IBaseFilter> _demuxer;
    CMediaType _loaded_type;
    std::string _file_name;
    std::u16string _wide_name;
    std::atomic<int> _drop_mode{int(mpegsource::DROP_NO_FRAME)};
    int _instance;
    CMPEGSourceOutputPin* _video = nullptr;     // owned through the pin list
    CMPEGSourceOutputPin* _compressed = nullptr;
    CMPEGSourceOutputPin* _audio = nullptr;
};

HRESULT CreateMpegSource2(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMpegSourceThreePin(IUnknown* outer, REFIID iid, void** object);

// "MpegFileSourceFilter.ax".
const ModuleRecord& MpegFileSourceModule();
HRESULT MpegFileSourceRegisterServer();
HRESULT MpegFileSourceUnregisterServer();

}  // namespace fw::mpegfile
