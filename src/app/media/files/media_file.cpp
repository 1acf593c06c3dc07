/*
 * Supplies the shared half of a stream reader: FOURCC and media-type tests, sample arithmetic,
 * neutral answers for the primitive operations, and the values computed from those primitives.
 * Create chooses a concrete reader by extension and stream kind, the reader opens itself while it
 * is constructed, and IsOpen then tells whether that worked. OpenCached puts a two-slot cache
 * under one process-wide lock in front of Create, and EstimateDataRate goes through it to find the
 * sound stored beside a video stream. Byte rates are kept in the object, with -1 for not yet
 * computed, until Close resets them.
 */
#include "app/media/files/media_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/foundation/settings.h"
#include "app/media/files/vfw_file.h"
#include "app/media/providers/dio_media_file.h"
#include "app/media/providers/stream_provider.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/dv/dv_util.h"
#include "common/graph/media_type_util.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/object/trace.h"
#include "platform/system/files.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_DYNCREATE(MediaFile, RefObject)

namespace {

// The open-file cache: one video and one audio file.
// The size and time of a file when it was opened, which tell that it was written again since.
struct FileStamp {
    // A size of -1 marks a file whose size could not be read, which keeps it apart from an empty
    // file of size 0.
    int64_t size = -1;
    int64_t time = 0;
    bool operator==(const FileStamp&) const = default;
};

// The error_code overloads keep a file that vanishes or is locked from throwing; a query that
// fails leaves its field at the default.
FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error) stamp.size = static_cast<int64_t>(size);
    const auto time = std::filesystem::last_write_time(path, error);
    if (!error) stamp.time = static_cast<int64_t>(time.time_since_epoch().count());
    return stamp;
}

// The lock covers both slots and both stamps, and a stamp means something only together with the
// reader in its slot. The slots hold references, so a reader handed out earlier lives on after its
// slot has moved to another file.
struct OpenFileCache {
    CriticalSection lock;
    RefPtr<MediaFile> video;
    RefPtr<MediaFile> audio;
    FileStamp video_stamp;
    FileStamp audio_stamp;
};

OpenFileCache& Cache() {
    static OpenFileCache cache;
    return cache;
}

constexpr const char* kMpegExtensions[] = {".mpg", ".mpeg", ".mpv", ".mp2", ".m1v", ".m2v", ".mpa", ".mod"};

// The parameter is an array of five, so a literal that is not exactly four characters plus the
// terminator fails to compile.
constexpr DWORD Fourcc(const char (&code)[5]) {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}

DWORD Upper(DWORD code) {
    return MediaTypeUtil::UpperFourcc(code);
}

bool InList(DWORD code, std::initializer_list<DWORD> list) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

// The biCompression of a video type's VideoInfo (and, when `info2`, VideoInfo2) header.
bool TypeCompression(const AM_MEDIA_TYPE& type, bool info2, DWORD* code) {
    if (type.majortype != MEDIATYPE_Video || type.pbFormat == nullptr)
        return false;
    // The block's size is checked before the cast, since the format type alone does not prove that
    // the whole header is there. On a false return `code` is left as it was.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        *code = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biCompression;
        return true;
    }
    if (info2 && type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        *code = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader.biCompression;
        return true;
    }
    return false;
}

// A type without a readable header fails before `test` runs. Otherwise the initial 0 in `code`
// would pass as uncompressed video, whose code is 0.
template <class Test>
bool TypeTest(const AM_MEDIA_TYPE& type, bool info2, Test test) {
    DWORD code = 0;
    return TypeCompression(type, info2, &code) && test(code);
}

}  // namespace

// FOURCC groups.

bool IsMsMpeg4Fourcc(DWORD code) {
    return InList(Upper(code), {Fourcc("MP4V"), Fourcc("MP42"), Fourcc("MP43"), Fourcc("MP4S"), Fourcc("M4S2"),
                                Fourcc("MPG4")});
}
bool IsDivXFourcc(DWORD code) {
    return InList(Upper(code), {Fourcc("DX50"), Fourcc("DIVX"), Fourcc("DIV3"), Fourcc("DIV4")});
}
bool IsXvidFourcc(DWORD code) { return Upper(code) == Fourcc("XVID"); }
bool IsSedgFourcc(DWORD code) { return Upper(code) == Fourcc("SEDG"); }
bool IsMpeg4Fourcc(DWORD code) {
    return IsDivXFourcc(code) || IsSedgFourcc(code) || IsMsMpeg4Fourcc(code) || IsXvidFourcc(code);
}
bool IsMjpegFourcc(DWORD code) { return Upper(code) == Fourcc("MJPG"); }
bool IsIndeoFourcc(DWORD code) {
    return InList(Upper(code), {Fourcc("IV31"), Fourcc("IV41"), Fourcc("IV32"), Fourcc("IV50")});
}
bool IsRoz1Fourcc(DWORD code) { return Upper(code) == Fourcc("ROZ1"); }
// Just these two spellings count; a mixed-case "Dvsd" does not. CheckUsable builds on this narrow
// test: in an AVI file, a code that IsDvStreamCode accepts and this one does not is refused.
bool IsDvFourcc(DWORD code) { return code == Fourcc("dvsd") || code == Fourcc("DVSD"); }
bool IsYvu9Fourcc(DWORD code) { return code == Fourcc("YVU9"); }
bool IsYuy2Fourcc(DWORD code) { return code == Fourcc("YUY2"); }
// Zero is also what the base GetFourCC answers, so IsUncompressed is true for a reader that
// reports no code; it does not prove that there is a picture.
bool IsUncompressedFourcc(DWORD code) { return code == 0; }

bool IsMpeg4Type(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsMpeg4Fourcc); }
bool IsMsMpeg4Type(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsMsMpeg4Fourcc); }
bool IsDivXType(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsDivXFourcc); }
bool IsXvidType(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsXvidFourcc); }
bool IsSedgType(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsSedgFourcc); }
bool IsYuy2Type(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsYuy2Fourcc); }
bool IsUncompressedType(const AM_MEDIA_TYPE& type) { return TypeTest(type, true, IsUncompressedFourcc); }
bool IsMjpegType(const AM_MEDIA_TYPE& type) { return TypeTest(type, false, IsMjpegFourcc); }
bool IsDvType(const AM_MEDIA_TYPE& type) { return TypeTest(type, false, IsDvFourcc); }
bool IsYvu9Type(const AM_MEDIA_TYPE& type) { return TypeTest(type, false, IsYvu9Fourcc); }
bool IsIndeoType(const AM_MEDIA_TYPE& type) { return TypeTest(type, false, IsIndeoFourcc); }
bool IsRoz1Type(const AM_MEDIA_TYPE& type) { return TypeTest(type, false, IsRoz1Fourcc); }

// The product is formed as a double because the bit count can pass 32 bits where the byte count
// does not: 200,000,000 samples of 16-bit stereo are 6,400,000,000 bits but 800,000,000 bytes.
unsigned SamplesToBytes(const WAVEFORMATEX& format, unsigned samples) {
    return static_cast<unsigned>(double(format.wBitsPerSample) * format.nChannels * double(samples) * 0.125);
}

// Rounds down to whole samples: 4002 bytes of 16-bit stereo are 32016 bits, and 32016 / 32 gives
// 1000. A format that states no bits gives 0 instead of a division by zero.
unsigned BytesToSamples(const WAVEFORMATEX& format, unsigned bytes) {
    const unsigned bits = unsigned(format.wBitsPerSample) * format.nChannels;
    return bits == 0 ? 0 : static_cast<unsigned>(uint64_t(bytes) * 8 / bits);
}

// The floor of 1 matters for formats whose samples are smaller than a byte or state no bits: 4-bit
// mono gives 4 / 8 = 0, raised to 1, so the result can serve as a divisor or a buffer unit.
int GetBlockAlign(const WAVEFORMATEX& format) {
    return std::max(1, format.wBitsPerSample * format.nChannels / 8);
}

// Construction and the base operations.

MediaFile::MediaFile() { Construct("", 0, 0); }

MediaFile::MediaFile(const std::string& path, int kind, int stream_index) { Construct(path, kind, stream_index); }

// Opens the same stream afresh instead of copying the other reader's state: the provider has a
// single owner, and the cached rates and access hints start from their defaults.
MediaFile::MediaFile(const MediaFile& other) : RefObject(other) {
    Construct(other._path, other._kind, other._stream_index);
}

// The derived part is already gone here, so this reaches only the base's Close; a reader must
// release its own resources in its own destructor.
MediaFile::~MediaFile() { MediaFile::Close(); }

// The result of Open is dropped, so whoever constructs a reader has to ask IsOpen afterwards, as
// Create does.
void MediaFile::Construct(const std::string& path, int kind, int stream_index) {
    // Virtual calls from a constructor reach the class being constructed, as intended here.
    Open(path, kind, stream_index);
}

MediaFile* MediaFile::Clone() const { return new MediaFile(_path, _kind, _stream_index); }

// These are the answers of a reader that overrides nothing. The zero rate is a value the derived
// methods expect: GetFrameStep turns it into 1 and GetDuration into 0.
DWORD MediaFile::GetFourCC() { return 0; }
RECT MediaFile::GetRect() { return RECT{}; }
unsigned MediaFile::GetLength() { return 0; }
double MediaFile::GetRate() { return 0.0; }
int MediaFile::GetStartSample() { return 0; }
int MediaFile::GetDataRate() { return EstimateDataRate(); }
double MediaFile::GetOverheadPercent() { return _overhead_percent; }
bool MediaFile::CheckUsable(std::string& reason) {
    // DV of a kind that the DV decoder does not read, told by the first frame's own header: the
    // AVI reader names every DV stream by what its frames hold and takes both 25 Mb/s kinds as
    // 'dvsd', but an interleaved stream is 'dvsd' whatever it holds.
    const DWORD fourcc = GetFourCC();
    // Only DV streams in AVI files are examined; everything else is accepted here, and `reason`
    // stays untouched whenever the answer is true.
    if (!IsDvStreamCode(fourcc) || !IsAviExtension(_path))
        return true;
    const DvVideoKind kind = DvKindOfAviFile(_path);
    // A stream named 'dvsd' is refused only when its frame proves to be one of the two kinds named
    // here. A frame of unknown kind passes.
    if (IsDv() && kind != DvVideoKind::kDvcpro50 && kind != DvVideoKind::kDvcproHd)
        return true;
    // A FOURCC holds its first character in the lowest byte, so the shifts restore reading order.
    // This text is used when the frame gives no kind to name.
    const char code[5] = {char(fourcc), char(fourcc >> 8), char(fourcc >> 16), char(fourcc >> 24), 0};
    AString text;
    text.FormatResource(ids::kAlbumVideoIsOfKind, kind == DvVideoKind::kUnknown ? code : DvKindName(kind));
    reason = text;
    return false;
}

namespace {
// A DIF sequence is 150 blocks of 80 bytes, so a 25 Mb/s frame takes 120,000 bytes at 525 lines
// and 144,000 at 625.
constexpr size_t kDvSequenceBytes = 12000;
}  // namespace

std::string MediaFile::RawDvReason(const std::string& path) {
    // The first frame's first channel: ten DIF sequences at 525 lines, twelve at 625, each block
    // naming its place.
    std::vector<uint8_t> frame(12 * kDvSequenceBytes);
    std::FILE* file = OpenFileStreamForReading(path);
    if (!file) return {};
    // A short read is no failure yet: the buffer is sized for twelve sequences, while a file with
    // one 525-line frame ends after ten.
    const size_t done = std::fread(frame.data(), 1, frame.size(), file);
    std::fclose(file);
    // The top bit of the fourth byte, in the first block's header, tells a 625-line frame. The
    // count is tested first so that the bit comes from the file and not from the zeroed buffer.
    const size_t channel = (done > 3 && (frame[3] & 0x80) ? 12 : 10) * kDvSequenceBytes;
    // A file that ends before the first channel is complete is not reported: 130,000 bytes are
    // enough for ten sequences but not for the 144,000 of twelve.
    if (done < channel || !DvUtil().IsDvFrame(frame.data(), channel)) return {};
    const DvVideoKind kind = DvKindOfFrame(frame.data(), channel);
    AString text;
    if (kind == DvVideoKind::kDvcpro50 || kind == DvVideoKind::kDvcproHd)
        text.FormatResource(ids::kAlbumVideoIsOfKind, DvKindName(kind));
    else
        text = AString::LoadResourceString(ids::kAlbumVideoIsRawDv);
    return text;
}

int MediaFile::GetFieldOrder() { return 0; }
bool MediaFile::HasAspectRatio() { return false; }
bool MediaFile::IsWidescreen() { return false; }

bool MediaFile::GetAspectRatio(int& x, int& y) {
    x = 4;
    y = 3;
    return false;
}

bool MediaFile::GetSampleStart(int, Timecode*, int*) { return false; }
bool MediaFile::GetSampleStop(int, Timecode*, int*) { return false; }

// Both outputs are optional. The 0 returned means that no reader gave an answer, so the zero
// position is not one to seek to.
int MediaFile::GetSeekPosition(Timecode, Timecode* position, int* reserved) {
    if (position != nullptr)
        *position = Timecode(0);
    if (reserved != nullptr)
        *reserved = 0;
    return 0;
}

// Rounds to the nearest whole step and never goes below 1, because GetFrameAt divides by it. In
// PAL a 12.5 fps file gives 25 / 12.5 + 0.5 = 2.5, so 2; a 60 fps file gives 0.92, cut to 0 and
// raised to 1.
int MediaFile::GetFrameStep() {
    const double rate = GetRate();
    if (rate == 0.0)
        return 1;
    const int step = static_cast<int>(Timecode::GetFramesPerSecond() / rate + 0.5);
    return step <= 0 ? 1 : step;
}

int MediaFile::EstimateDataRate() {
    if (_data_rate_cache != -1)
        return _data_rate_cache;
    // Stored before the tests below, so that an audio stream or an empty file keeps 0 as its
    // answer and is not examined again until Close.
    _data_rate_cache = 0;
    const unsigned length = GetLength();
    if (length == 0 || _kind != kVideoStream)
        return 0;
    double size = static_cast<double>(AString(_path).FileSize());
    // The file's first audio stream is fetched through the shared cache, so this call can push
    // another file's reader out of the audio slot.
    RefPtr<MediaFile> audio = OpenCached(_path, kAudioStream, 0);
    if (audio && audio->IsOpen() && audio->GetWaveFormatEx() != nullptr) {
        const double audio_rate = audio->GetRate();
        // Takes off the sound's share, its bytes per second times its duration. For a file of
        // 37,920,000 bytes with 10 s of sound at 192,000 bytes per second, 36,000,000 remain.
        if (audio_rate > 0)
            size -= audio->GetAudioBytesPerSecond() * double(audio->GetLength()) / audio_rate;
        // The container's overhead is a percentage of what is left after the sound, so this has to
        // follow the subtraction above. It is taken off only when an audio stream was found.
        size -= size * GetOverheadPercent() * 0.01;
    }
    // Bytes per frame times frames per second: 36,000,000 bytes over 250 frames at 25 fps give
    // 3,600,000.
    _data_rate_cache = static_cast<int>(size / length * GetRate());
    return _data_rate_cache;
}

// Works the rate out from the sample rate and the bits per sample, as 48000 x 4 = 192,000 for
// 16-bit stereo, not from the format's own byte-rate field. A stream that needs a decoder gives 0
// unless its reader has stored a rate with SetAudioBytesPerSecondCache, which the first test
// returns.
int MediaFile::GetAudioBytesPerSecond() {
    if (_audio_byte_rate_cache != -1)
        return _audio_byte_rate_cache;
    int rate = 0;
    if (!NeedsAudioDecoder()) {
        const WAVEFORMATEX* format = GetWaveFormatEx();
        if (format != nullptr)
            rate = static_cast<int>(format->nSamplesPerSec * GetBlockAlign());
    }
    _audio_byte_rate_cache = rate;
    return rate;
}

bool MediaFile::NeedsVideoDecoder() { return IsIndeo() || IsDiskIOMpegVideo() || IsMpeg4(); }

bool MediaFile::NeedsAudioDecoder() {
    return IsDiskIOLpcm() || IsDiskIOMpegAudio() || IsDiskIOMp3() || IsDiskIOAc3();
}

void MediaFile::GetFrame(RefPtr<Dib>& out, unsigned, const BITMAPINFOHEADER*, void*) { out = nullptr; }

// Several positions can share one file frame: with a step of 2, positions 6 and 7 both give frame
// 3.
void MediaFile::GetFrameAt(RefPtr<Dib>& out, int position, const BITMAPINFOHEADER* wanted, void* bits) {
    GetFrame(out, static_cast<unsigned>(position / GetFrameStep()), wanted, bits);
}

void MediaFile::GetFrameAtTimecode(RefPtr<Dib>& out, const Timecode& t, const BITMAPINFOHEADER* wanted,
                                   void* bits) {
    GetFrame(out, static_cast<unsigned>(t.GetValue()), wanted, bits);
}

void MediaFile::GetCompressedFrame(RefPtr<Dib>& out, int) { out = nullptr; }
const BITMAPINFO* MediaFile::GetFrameFormat(int) { return nullptr; }
const WAVEFORMATEX* MediaFile::GetWaveFormatEx() { return nullptr; }
int MediaFile::Read(int, int, void*, int) { return 0; }
unsigned MediaFile::ReadSource(unsigned, void*, unsigned) { return 0; }

// Having a PCM form is not enough: streams that must go through a decoder are turned down, and so
// is a format still tagged as mu-law.
bool MediaFile::CanReadPcm() {
    const WAVEFORMATEX* pcm = GetPcmWaveFormatEx();
    if (pcm == nullptr)
        return false;
    if (IsDiskIOMpegAudio() || IsDiskIOLpcm() || IsDiskIOMp3() || IsDiskIOAc3())
        return false;
    return pcm->wFormatTag != WAVE_FORMAT_MULAW;
}

void MediaFile::GetPeakLevels(int from, int to, short& low, short& high) {
    std::lock_guard guard(_lock);
    // Set before any return, so that an empty range, a missing format or a failed read reports
    // silence.
    low = high = 0;
    int count = std::min(to, static_cast<int>(GetLength())) - from;
    // The cap bounds the work for each call, so a long range is judged by its first samples alone.
    // `to` is exclusive and has already been cut to the stream's length.
    count = std::min(count, IsDiskIOMpegAudio() ? 500 : 50);
    if (count <= 0)
        return;
    const WAVEFORMATEX* format = GetPcmWaveFormatEx();
    if (format == nullptr)
        return;
    const int align = fw::GetBlockAlign(*format);
    std::vector<BYTE> buffer(size_t(count) * align + 1);
    const int read = ReadPcm(from, count, buffer.data(), count * align, false);
    // ReadPcm answers in samples, so its result is scaled to bytes; only what was delivered is
    // measured, and a negative answer counts as nothing.
    const size_t bytes = size_t(std::max(read, 0)) * align;
    int peak = 0;
    // 8-bit PCM is unsigned with silence at 128. Centring and scaling by 256 bring it to the
    // 16-bit range: byte 192 gives 64 x 256 = 16384.
    if (format->wBitsPerSample == 8) {
        for (size_t i = 0; i < bytes; ++i)
            peak = std::max(peak, std::abs((int(buffer[i]) - 128) * 256));
    } else {
        // Wider samples are measured by their top 16 bits.
        const size_t width = std::max<size_t>(2, format->wBitsPerSample / 8);
        // Steps from one channel's sample to the next, so the peak covers all channels. The last
        // two bytes of each little-endian sample are its top 16 bits: the 24-bit bytes 00 34 12
        // read as 0x1234.
        for (size_t i = 0; i + width <= bytes; i += width) {
            const int16_t value = int16_t(buffer[i + width - 2] | (buffer[i + width - 1] << 8));
            peak = std::max(peak, std::abs(int(value)));
        }
    }
    // A full-scale negative sample reads as the largest positive value.
    peak = std::min(peak, 32767);
    low = static_cast<short>(-peak);
    high = static_cast<short>(peak);
}

int MediaFile::GetBlockAlign() {
    const WAVEFORMATEX* format = GetWaveFormatEx();
    return format == nullptr ? 0 : fw::GetBlockAlign(*format);
}

// The base only records which stream is meant and opens nothing, hence false. Reopen and Clone
// depend on these three fields.
bool MediaFile::Open(const std::string& path, int kind, int stream_index) {
    _path = path;
    _kind = kind;
    _stream_index = stream_index;
    return false;
}

// Hands `_path` to Open by reference, so within Open the argument and the member are the same
// string.
bool MediaFile::Reopen() { return IsOpen() || Open(_path, _kind, _stream_index); }

// Path, kind and stream index survive, which is what lets Reopen work. The provider and the PCM
// format are freed here, so pointers got earlier from GetProvider or StoredPcmFormat end with this
// call.
void MediaFile::Close() {
    std::lock_guard guard(_lock);
    _overhead_percent = 0.0;
    _open = 0;
    _data_rate_cache = -1;
    _audio_byte_rate_cache = -1;
    _pcm_format_buffer.clear();
    _pcm_format = nullptr;
    _pcm_format_size = 0;
    _provider.reset();
}

// The format pointer looks into the vector's own storage, so the two must change together. A block
// that is not empty has to hold at least a whole WAVEFORMATEX; an empty one means no format.
void MediaFile::SetPcmFormat(std::vector<BYTE> block) {
    _pcm_format_buffer = std::move(block);
    _pcm_format_size = static_cast<unsigned>(_pcm_format_buffer.size());
    _pcm_format = _pcm_format_buffer.empty() ? nullptr : reinterpret_cast<WAVEFORMATEX*>(_pcm_format_buffer.data());
}

// The factory and the cache.

RefPtr<MediaFile> MediaFile::Create(const std::string& path, int kind, int stream_index) {
    // A plain base object never opens, so it stands for no reader: an unknown extension, or video
    // asked of a WAV file, falls through to the last test and returns null.
    RefPtr<MediaFile> file = new MediaFile(path, kind, stream_index);
    if (IsAviExtension(path) || IsMpegExtension(path)) {
        if (kind == kVideoStream) {
            file = new DIOVideoMediaFile(path, kVideoStream, stream_index);
            if (!file->IsOpen())
                return nullptr;
            // The codec is known only once the stream is open, so the disk-I/O reader goes first
            // and is replaced when the video turns out to be Indeo. It is still open while its
            // replacement opens the same file.
            if (file->IsIndeo())
                file = new VfwFile(path, kVideoStream, stream_index);
        } else {
            file = new DIOAudioMediaFile(path, kind, stream_index);
        }
    } else if (IsWavExtension(path) && kind == kAudioStream) {
        file = new DIOAudioMediaFile(path, kAudioStream, stream_index);
    }
    return file->IsOpen() ? file : nullptr;
}

// Paths are compared letter for letter, so another spelling of the same file misses the cache. The
// kind needs no test because each slot serves its own.
bool MediaFile::SamePath(const std::string& path, int stream_index) const {
    return _path == path && _stream_index == stream_index;
}

RefPtr<MediaFile> MediaFile::OpenCached(const std::string& path, int kind, int stream_index) {
    OpenFileCache& cache = Cache();
    // Held while the file is opened as well, so two threads that ask for the same stream share one
    // reader; a request for any other file waits meanwhile.
    std::lock_guard guard(cache.lock);
    if (path.empty() || !AString(path).FileExists())
        return nullptr;
    // References, so the assignments below change the cache itself.
    RefPtr<MediaFile>& slot = kind == kVideoStream ? cache.video : cache.audio;
    FileStamp& stamp = kind == kVideoStream ? cache.video_stamp : cache.audio_stamp;
    // A file written again under its name since it was opened is opened anew.
    const FileStamp now = StampOf(path);
    if (slot && slot->SamePath(path, stream_index) && stamp == now)
        return slot;
    // A failed opening leaves the slot empty, so the next request tries again. The stamp stored
    // with it was taken before the opening: a write that lands in between makes the next stamp
    // differ and forces a new opening.
    slot = Create(path, kind, stream_index);
    stamp = now;
    return slot;
}

// Only the cache's references go; a file stays open as long as some caller still holds its reader.
void MediaFile::ClearCache() {
    OpenFileCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    cache.video = nullptr;
    cache.audio = nullptr;
}

// Null when there is no provider or it serves the other kind of stream. The pointer is borrowed
// and ends with the provider, at Close at the latest.
VideoProvider* MediaFile::GetVideoProvider() const { return dynamic_cast<VideoProvider*>(_provider.get()); }
AudioProvider* MediaFile::GetAudioProvider() const { return dynamic_cast<AudioProvider*>(_provider.get()); }

// Length over rate in 100-ns units: 250 frames at 25 fps give 10 s, or 100,000,000. A rate of 0 or
// less gives a zero duration.
Timecode MediaFile::GetDuration() {
    const double rate = GetRate();
    const double seconds = rate <= 0 ? 0.0 : GetLength() / rate;
    return Timecode::FromReferenceTimeRounded(static_cast<int64_t>(seconds * 1e7));
}

// The same duration by way of whole milliseconds, rounded half up: 100 frames at 29.97 fps are
// 3336.67 ms, taken as 3337.
Timecode MediaFile::GetDurationFromMilliseconds() {
    const double rate = GetRate();
    const double seconds = rate <= 0 ? 0.0 : GetLength() / rate;
    return Timecode::FromMilliseconds(static_cast<int32_t>(seconds * 1000 + 0.5));
}

// The second argument may be a file name or a bare extension such as ".avi". A path without an
// extension matches nothing, not even another path without one.
bool MediaFile::ExtensionEquals(const std::string& path, const std::string& extension) {
    AString own(path);
    own.GetExtension();
    AString other(extension);
    other.GetExtension();
    if (other.empty() && !extension.empty() && extension[0] == '.') {
        // A bare extension is its own extension.
        other = extension;
        // The lambda takes an unsigned char because tolower is undefined for the negative values a
        // plain char can have.
        std::transform(other.begin(), other.end(), other.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    return !own.empty() && own == other;
}

bool MediaFile::IsMpegExtension(const std::string& path) {
    for (const char* extension : kMpegExtensions)
        if (ExtensionEquals(path, extension))
            return true;
    return false;
}

bool MediaFile::IsAviExtension(const std::string& path) { return ExtensionEquals(path, ".avi"); }
bool MediaFile::IsWavExtension(const std::string& path) { return ExtensionEquals(path, ".wav"); }

bool MediaFile::IsMsMpeg4() { return IsMsMpeg4Fourcc(GetFourCC()); }
bool MediaFile::IsDivX() { return IsDivXFourcc(GetFourCC()); }
bool MediaFile::IsXvid() { return IsXvidFourcc(GetFourCC()); }
bool MediaFile::IsSedg() { return IsSedgFourcc(GetFourCC()); }
bool MediaFile::IsMpeg4() { return IsMpeg4Fourcc(GetFourCC()); }
bool MediaFile::IsMjpeg() { return IsMjpegFourcc(GetFourCC()); }
bool MediaFile::IsIndeo() { return IsIndeoFourcc(GetFourCC()); }
bool MediaFile::IsRoz1() { return IsRoz1Fourcc(GetFourCC()); }
bool MediaFile::IsDv() { return IsDvFourcc(GetFourCC()); }
bool MediaFile::IsYvu9() { return IsYvu9Fourcc(GetFourCC()); }
bool MediaFile::IsYuy2() { return IsYuy2Fourcc(GetFourCC()); }
bool MediaFile::IsUncompressed() { return IsUncompressedFourcc(GetFourCC()); }

namespace {

// Two things can be absent, a disk-I/O reader behind the pointer and a media type in that reader;
// either way the answer is false and `test` does not run.
template <class Test>
bool DiskIOTest(MediaFile* file, Test test) {
    auto* dio = dynamic_cast<DIOMediaFile*>(file);
    if (dio == nullptr)
        return false;
    const CMediaType* type = dio->GetMediaType();
    return type != nullptr && test(*type);
}

}  // namespace

// Either sign is enough: a type with a video format block counts even when its major type is not
// video.
bool MediaFile::IsDiskIOVideo() {
    return DiskIOTest(this, [](const CMediaType& t) {
        return t.majortype == MEDIATYPE_Video || t.formattype == FORMAT_VideoInfo || t.formattype == FORMAT_VideoInfo2;
    });
}
bool MediaFile::IsDiskIOMpeg1Video() { return DiskIOTest(this, MediaTypeUtil::IsMpeg1Video); }
bool MediaFile::IsDiskIOMpeg2Video() { return DiskIOTest(this, MediaTypeUtil::IsMpeg2Video); }
bool MediaFile::IsDiskIOMpegVideo() { return IsDiskIOMpeg1Video() || IsDiskIOMpeg2Video(); }
bool MediaFile::IsDiskIOMpeg1Audio() { return DiskIOTest(this, MediaTypeUtil::IsMpeg1Audio); }
bool MediaFile::IsDiskIOMpeg2Audio() { return DiskIOTest(this, MediaTypeUtil::IsMpeg2Audio); }
bool MediaFile::IsDiskIOMpegAudio() { return IsDiskIOMpeg1Audio() || IsDiskIOMpeg2Audio(); }
bool MediaFile::IsDiskIOLpcm() { return DiskIOTest(this, MediaTypeUtil::IsLpcm); }
bool MediaFile::IsDiskIOMp3() { return DiskIOTest(this, MediaTypeUtil::IsMp3); }
bool MediaFile::IsDiskIOAc3() { return DiskIOTest(this, MediaTypeUtil::IsAc3); }
// LPCM, MP3 and AC-3 have tests of their own that are not asked here; NeedsAudioDecoder asks them
// beside the MPEG audio one.
bool MediaFile::IsDiskIOMpeg() { return IsDiskIOMpegVideo() || IsDiskIOMpegAudio(); }

}  // namespace fw
