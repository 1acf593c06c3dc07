#pragma once

// The program's reader of one stream of a media file on disk: the video stream, or one audio stream.
// Everything that needs a clip file's length, rate, format, frames or samples goes through one.
//
// The base holds the common state and computes everything that follows from a few primitive virtual
// operations; the concrete readers (disk-I/O, AVI library, WAVE) override the primitives. Files come
// from the factory `Create` or, normally, from the process-wide two-slot cache `OpenCached`.
//
// Stream kind: 0 video, 1 audio; the stream index counts the streams of that kind from 0. Lengths are
// frames (video) or sample frames (audio); sample times are 100-ns units.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "common/bitmap/dib.h"
#include "common/graph/wave_format.h"
#include "platform/graph/formats.h"
#include "platform/graph/types.h"
#include "platform/object/gdi_types.h"
#include "platform/system/sync.h"

class CDC;

namespace fw {

class StreamProvider;
class AudioProvider;
class VideoProvider;
class Compressor;

inline constexpr int kVideoStream = 0;
inline constexpr int kAudioStream = 1;

class MediaFile : public RefObject {
    DECLARE_DYNCREATE(MediaFile)

public:
    MediaFile();
    MediaFile(const std::string& path, int kind, int stream_index);
    MediaFile(const MediaFile& other);
    ~MediaFile() override;

    // A new object of the same class on the same path, kind and stream index; it opens by itself.
    MediaFile* Clone() const override;

    CriticalSection& GetLock() { return _lock; }
    std::string GetPath() const { return _path; }
    int GetKind() const { return _kind; }
    int GetStreamIndex() const { return _stream_index; }
    virtual bool IsOpen() const { return _open != 0; }

    virtual DWORD GetFourCC();
    virtual RECT GetRect();
    virtual unsigned GetLength();
    virtual double GetRate();
    // Time-code frames per file frame: 2 for a 12.5 fps file in PAL.
    virtual int GetFrameStep();
    // Added to every sample number a reader passes to its library.
    virtual int GetStartSample();
    virtual int GetDataRate();
    // Video bytes per second, estimated from the file size; cached, 0 for audio or empty files.
    virtual int EstimateDataRate();
    virtual double GetOverheadPercent();
    virtual int GetAudioBytesPerSecond();
    // False with a reason text for a file the program cannot use.
    virtual bool CheckUsable(std::string& reason);
    virtual bool IsPal();
    virtual bool NeedsVideoDecoder();
    virtual bool NeedsAudioDecoder();
    // 0 progressive, 1 field 1 (top) first, 2 field 2 first.
    virtual int GetFieldOrder();
    // Whether the file states a ratio; 4:3 when it does not.
    virtual bool GetAspectRatio(int& x, int& y);
    virtual bool HasAspectRatio();
    virtual bool IsWidescreen();
    virtual bool GetSampleStart(int index, Timecode* start, int* extra);
    virtual bool GetSampleStop(int index, Timecode* stop, int* extra);
    // The position the file's reader can start at for `frame`, as time code in `position`; the
    // reader's answer (nonzero when it gave one). Files read without a disk-I/O reader answer 0.
    virtual int GetSeekPosition(Timecode frame, Timecode* position, int* reserved);

    // The decoded frame with that number, optionally in a wanted format and into given pixel memory
    // (`bits` holds the wanted header's rows). Empty `out` on failure.
    virtual void GetFrame(RefPtr<Dib>& out, unsigned file_frame, const BITMAPINFOHEADER* wanted, void* bits);
    // `position` in time-code frames, divided by the frame step.
    virtual void GetFrameAt(RefPtr<Dib>& out, int position, const BITMAPINFOHEADER* wanted, void* bits);
    virtual void GetFrameAtTimecode(RefPtr<Dib>& out, const Timecode& t, const BITMAPINFOHEADER* wanted,
                                    void* bits);
    // The undecoded sample of a frame as a Dib whose compression is the FOURCC.
    virtual void GetCompressedFrame(RefPtr<Dib>& out, int index);
    virtual const BITMAPINFO* GetFrameFormat(int index);
    StreamProvider* GetProvider() const { return _provider.get(); }
    // Draws the frame at `position` (time-code frames) stretched into `r` of `dc`.
    virtual bool Draw(CDC* dc, const RECT& r, int position);

    virtual void SetAccessHint(int hint) { _access_hint_a = hint; }
    virtual int GetAccessHint() { return _access_hint_a; }
    virtual void SetAccessHint2(int hint) { _access_hint_b = hint; }
    virtual int GetAccessHint2() { return _access_hint_b; }

    // The audio stream's format as stored in the file, or null.
    virtual const WAVEFORMATEX* GetWaveFormatEx();
    virtual bool CanReadPcm();
    // The largest magnitude of up to 50 samples (500 for MPEG audio) from `from`, as -peak and peak.
    virtual void GetPeakLevels(int from, int to, short& low, short& high);
    // Whole samples of the stream as stored; the number read.
    virtual int Read(int start, int count, void* buffer, int bytes);
    // Bytes of the audio data from a byte offset into the stream's data; the number read.
    virtual unsigned ReadSource(unsigned byte_offset, void* buffer, unsigned bytes);

    // The PCM form of the stream's audio, or null. Computed once and kept until Close.
    virtual const WAVEFORMATEX* GetPcmWaveFormatEx();
    // At most `count` samples from `start`, converted to GetPcmWaveFormatEx, into `bytes` of
    // `buffer`; the samples delivered.
    virtual int ReadPcm(int start, int count, void* buffer, int bytes, bool allow_resample);
    // Channels x bits / 8, at least 1; 0 without a wave format.
    virtual int GetBlockAlign();

    virtual bool Open(const std::string& path, int kind, int stream_index);
    virtual bool Reopen();
    virtual void Close();

    // PCM reading in a given format. `start` counts samples of the stream's own format; `pass` is 0
    // from outside and 1 for the second stage of a two-stage conversion. The samples delivered in
    // `format`, 0 on failure. Holds the file's lock for the whole call.
    int ReadPcmSamples(const WAVEFORMATEX* format, unsigned bytes, void* buffer, int start,
                       bool allow_resample, int pass);
    // As ReadPcmSamples from the sample at `time` (100 ns), rounded half up.
    int ReadPcmAtTime(const WAVEFORMATEX* format, unsigned bytes, void* buffer, int64_t time,
                      bool allow_resample);
    // The reader's bytes in pass 0, the intermediate buffer's in pass 1.
    unsigned ReadSourceBytes(unsigned byte_offset, void* buffer, unsigned bytes);
    // Linear interpolation of 8/16-bit mono/stereo PCM to 16-bit stereo; false when it does not apply.
    bool ResampleToStereo16(const WAVEFORMATEX* format, const WAVEFORMATEX* source, void* buffer,
                            unsigned bytes, int start, int& samples);

    // The factory: empty when no reader opened the stream.
    static RefPtr<MediaFile> Create(const std::string& path, int kind, int stream_index);
    // Through the process-wide cache of one video and one audio file; a file written again under
    // its name (another size or time) since it was opened is opened anew. Any thread.
    static RefPtr<MediaFile> OpenCached(const std::string& path, int kind, int stream_index);
    // Drops both cached files: before media files are written, moved or deleted, and at exit.
    static void ClearCache();

    // Installs the sample provider of the stream (a source provider when the media manager reads the
    // stream, else a file provider); a reader's Open calls it once the stream is open.
    void CreateProvider(const std::string& path, int kind, int stream_index);
    VideoProvider* GetVideoProvider() const;
    AudioProvider* GetAudioProvider() const;

    Timecode GetDuration();
    Timecode GetDurationFromMilliseconds();
    // The output compressor that re-encodes this file's video without a change of format, or null.
    Compressor* GetMatchingCompressor();
    // Cached: the matching compressor's field mode for this file (0 without one). Every frame a
    // reader returns carries it as its user value.
    int GetFieldMode();

    // Why no reader here opens a file that is a DV stream without a container (the frames one
    // after another, as DV tools write them): its message. Empty for any other file.
    static std::string RawDvReason(const std::string& path);
    static bool ExtensionEquals(const std::string& path, const std::string& extension);
    static bool IsMpegExtension(const std::string& path);
    static bool IsAviExtension(const std::string& path);
    static bool IsWavExtension(const std::string& path);

    // FOURCC tests on this file's GetFourCC.
    bool IsMsMpeg4();
    bool IsDivX();
    bool IsXvid();
    bool IsSedg();
    bool IsMpeg4();
    bool IsMjpeg();
    bool IsIndeo();
    bool IsRoz1();
    bool IsDv();
    bool IsYvu9();
    bool IsYuy2();
    bool IsUncompressed();

    // Media-type tests of a disk-I/O file's own type; false for every other reader.
    bool IsDiskIOVideo();
    bool IsDiskIOMpeg1Video();
    bool IsDiskIOMpeg2Video();
    bool IsDiskIOMpegVideo();
    bool IsDiskIOMpeg1Audio();
    bool IsDiskIOMpeg2Audio();
    bool IsDiskIOMpegAudio();
    bool IsDiskIOLpcm();
    bool IsDiskIOMp3();
    bool IsDiskIOAc3();
    bool IsDiskIOMpeg();

protected:
    // Runs the Open of the class being constructed: each concrete constructor calls it last.
    void Construct(const std::string& path, int kind, int stream_index);
    void SetOpen(bool open) { _open = open ? 1 : 0; }
    // Scales a frame into a 24-bit section of r's size and copies it to r's place in `dc`.
    static bool DrawStretched(CDC* dc, const RECT& r, const Dib* frame);
    // Takes over a PCM format block that a reader computed (DIO audio files).
    void SetPcmFormat(std::vector<BYTE> block);
    const WAVEFORMATEX* StoredPcmFormat() const { return _pcm_format; }
    // The rate a reader knows from the stream itself; the estimate from the file's size stays apart.
    void SetStoredDataRate(int rate) { _data_rate = rate; }
    void SetOverheadPercent(double percent) { _overhead_percent = percent; }
    void SetAudioBytesPerSecondCache(int rate) { _audio_byte_rate_cache = rate; }

private:
    bool SamePath(const std::string& path, int stream_index) const;
    int ConvertWithAcm(const WAVEFORMATEX* format, const WAVEFORMATEX* source, unsigned bytes, void* buffer,
                       int start, bool allow_resample, int pass);

    int _field_mode = 3;
    std::string _path;
    int _kind = 0;
    int _stream_index = 0;
    int _open = 0;
    WAVEFORMATEX* _pcm_format = nullptr;
    unsigned _pcm_format_size = 0;
    std::vector<BYTE> _pcm_format_buffer;
    std::unique_ptr<StreamProvider> _provider;
    int _data_rate_cache = -1;
    int _data_rate = 0;
    int _audio_byte_rate_cache = -1;
    double _overhead_percent = 0.0;
    int _access_hint_a = 2;
    int _access_hint_b = 2;
    CriticalSection _lock;
    int _conversion_pass = 0;
    std::vector<BYTE>* _intermediate_buffer = nullptr;
    unsigned _intermediate_length = 0;
    WaveFormat _intermediate_format;
};

// FOURCC groups. The MPEG-4, MJPEG, Indeo and ROZ1 tests upper-case the code first; the others
// compare it unchanged.
bool IsMsMpeg4Fourcc(DWORD code);
bool IsDivXFourcc(DWORD code);
bool IsXvidFourcc(DWORD code);
bool IsSedgFourcc(DWORD code);
bool IsMpeg4Fourcc(DWORD code);
bool IsMjpegFourcc(DWORD code);
bool IsIndeoFourcc(DWORD code);
bool IsRoz1Fourcc(DWORD code);
bool IsDvFourcc(DWORD code);
bool IsYvu9Fourcc(DWORD code);
bool IsYuy2Fourcc(DWORD code);
bool IsUncompressedFourcc(DWORD code);

// The same tests on a video media type: the first group looks in VideoInfo and VideoInfo2 blocks,
// the second in VideoInfo only. Any other type: false.
bool IsMpeg4Type(const AM_MEDIA_TYPE& type);
bool IsMsMpeg4Type(const AM_MEDIA_TYPE& type);
bool IsDivXType(const AM_MEDIA_TYPE& type);
bool IsXvidType(const AM_MEDIA_TYPE& type);
bool IsSedgType(const AM_MEDIA_TYPE& type);
bool IsYuy2Type(const AM_MEDIA_TYPE& type);
bool IsUncompressedType(const AM_MEDIA_TYPE& type);
bool IsMjpegType(const AM_MEDIA_TYPE& type);
bool IsDvType(const AM_MEDIA_TYPE& type);
bool IsYvu9Type(const AM_MEDIA_TYPE& type);
bool IsIndeoType(const AM_MEDIA_TYPE& type);
bool IsRoz1Type(const AM_MEDIA_TYPE& type);

// Sample frames and bytes of a format, from its bits and channels (not its block alignment).
unsigned SamplesToBytes(const WAVEFORMATEX& format, unsigned samples);
unsigned BytesToSamples(const WAVEFORMATEX& format, unsigned bytes);
// Bits per sample x channels / 8, at least 1.
int GetBlockAlign(const WAVEFORMATEX& format);

}  // namespace fw
