/*
 * Opens media files through the KAL core and serves their samples, times and formats, choosing per
 * stream between the media manager's source providers and the direct file providers. The base
 * constructor finds the stream and stores its interfaces; the audio or video constructor then
 * loads the format from stream properties, so that order must hold. Reads turn a sample number
 * into a time, seek there and read, first into the caller's buffer and then, on failure, into one
 * buffer shared by the providers. Opening and destruction share one lock, the shared buffer has
 * its own, and where both are taken the open lock comes first. For some video codecs the
 * property-built header is replaced by the one stored in the AVI file.
 */
#include "app/media/providers/file_providers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/media/providers/source_providers.h"
#include "common/dv/dv_util.h"
#include "platform/multimedia/mmio.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/file.h"

namespace fw {
namespace {

using kal::IKalAllocator;
using kal::IKalCore;
using kal::IKalFile;
using kal::IKalPosition;
using kal::IKalReader;
using kal::IKalSample;
using kal::IKalStream;
using kal::IKalStreamEnum;
using kal::IKalStreamItem;
using kal::IKalTimeConvert;

constexpr DWORD kFourccHfyu = 0x55594648;
constexpr double kUnitsPerSecond = 10000000.0;
// The DV frame sizes of 525-line and 625-line streams that state none.
constexpr int kDvFrameBytes525 = 120000;
constexpr int kDvFrameBytes625 = 144000;
// The walk to the video stream's format stays within the file's header area.
constexpr DWORD kHeaderWalkLimit = 0xFFFF;
// A codec's bitmap header is never near this large; a larger size is a damaged file.
constexpr DWORD kMaxBitmapHeaderBytes = 0x10000;

// The first character lands in the lowest byte, as RIFF ids are stored: 'A','V','I',' ' gives
// 0x20495641. The casts through BYTE keep a negative char from spreading its sign into the higher
// bytes.
constexpr FOURCC Fourcc(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

// Serialises opening, the audio format read and destruction: one thread at a time talks to the core
// while it opens files.
// Both live until the process ends: providers of the open-file cache are destroyed at exit, after
// any static of this file would be.
std::recursive_mutex& OpenLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// One buffer for all providers, for samples that do not fit the caller's buffer.
struct FallbackBuffer {
    // Guards the count and the bytes, and is held from a read into the buffer until the result is
    // copied out.
    std::mutex lock;
    // Empty while nobody holds it; otherwise kFallbackBufferSize bytes.
    std::vector<BYTE> bytes;
    // Counts the providers whose constructor got as far as storing its stream.
    int holders = 0;
};

FallbackBuffer& Fallback() {
    static auto* buffer = new FallbackBuffer;
    return *buffer;
}

// Each call creates its own core object and hands back only the file. Null stands for any failure,
// including a refused share mode.
ComPtr<IKalFile> OpenKalFile(const std::string& path) {
    ComPtr<IKalCore> core;
    if (FAILED(CoCreateInstance(kal::kCoreClsid, nullptr, CLSCTX_INPROC_SERVER, IKalCore::kIid,
                                core.ReleaseAndGetVoidAddress())) ||
        !core)
        return nullptr;
    ComPtr<IKalFile> file;
    const std::u16string wide = Utf8ToUtf16(path);
    if (FAILED(core->OpenFile(wide.c_str(), IKalFile::kIid, file.ReleaseAndGetVoidAddress())) || !file)
        return nullptr;
    if (FAILED(file->SetProperty(kal::kFileShareMode, 0.0))) return nullptr;
    return file;
}

// Whether the media manager reads the stream; a missing manager reads nothing.
bool ManagerReads(const std::string& path, int kind) {
    MediaManagerClient* manager = GetMediaManager();
    return manager != nullptr && manager->IsSupported(path, kind);
}

}  // namespace

// The old provider is destroyed before the new one is made, and a kind that is neither video nor
// audio leaves none. A file provider is created even if its file cannot be opened, so a non-null
// pointer does not prove success. The stream index matters only to the file providers.
void MediaFile::CreateProvider(const std::string& path, int kind, int stream_index) {
    _provider.reset();
    if (kind == kVideoStream) {
        if (ManagerReads(path, kind))
            _provider = std::make_unique<VideoSourceProvider>(path);
        else
            _provider = std::make_unique<VideoFileProvider>(path, stream_index);
    } else if (kind == kAudioStream) {
        if (ManagerReads(path, kind))
            _provider = std::make_unique<AudioSourceProvider>(path);
        else
            _provider = std::make_unique<AudioFileProvider>(path, stream_index);
    }
}

// Everything is collected in locals and stored only once the reader is found, so an early return
// leaves no half-opened file in the members.
FileProvider::FileProvider(const std::string& path, const GUID& major_type, int stream_index)
    : StreamProvider(path), _major_type(major_type), _stream_index(stream_index) {
    std::lock_guard open(OpenLock());
    ComPtr<IKalFile> file = OpenKalFile(path);
    if (!file || FAILED(file->Prepare())) return;
    ComPtr<IKalStream> stream;
    ComPtr<IKalReader> reader;
    if (FAILED(FindStream(file.Get(), major_type, stream_index, stream, &reader)) || !reader) return;
    ComPtr<IKalAllocator> allocator;
    // The result is not tested: a stream without this interface still opens, and its properties
    // and sample times need only the stream and the reader.
    stream->QueryInterface(IKalAllocator::kIid, allocator.ReleaseAndGetVoidAddress());
    _file = file;
    _stream = stream;
    _reader = reader;
    _allocator = allocator;

    FallbackBuffer& fallback = Fallback();
    std::lock_guard hold(fallback.lock);
    // The first holder allocates the buffer; later ones only raise the count.
    if (fallback.holders == 0) fallback.bytes.assign(kFallbackBufferSize, 0);
    ++fallback.holders;
    // Lets the destructor lower the count only if this constructor raised it.
    _holds_fallback = true;
}

FileProvider::~FileProvider() {
    std::lock_guard open(OpenLock());
    if (_holds_fallback) {
        FallbackBuffer& fallback = Fallback();
        std::lock_guard hold(fallback.lock);
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        if (--fallback.holders == 0) std::vector<BYTE>().swap(fallback.bytes);
    }
    // The interfaces got from the stream go first, then the stream, then the file, all still under
    // the open lock.
    _allocator = nullptr;
    _reader = nullptr;
    _stream = nullptr;
    _file = nullptr;
}

// The index is zero-based and counts only streams of the wanted type: in a file with video, audio,
// audio, index 1 for audio picks the third item. An index that is negative or too high gives
// E_FAIL. Pass a null reader to get the stream alone.
HRESULT FileProvider::FindStream(IKalFile* file, const GUID& major_type, int index, ComPtr<IKalStream>& stream,
                                 ComPtr<IKalReader>* reader) {
    if (file == nullptr) return E_FAIL;
    ComPtr<IKalStreamEnum> streams;
    if (FAILED(file->EnumStreams(streams.ReleaseAndGetAddressOf())) || !streams) return E_FAIL;
    streams->First();
    int matching = 0;
    for (; !streams->IsDone(); streams->Next()) {
        ComPtr<IKalStreamItem> item;
        // A bad item ends the search; stepping over it could shift the numbering of the streams
        // behind it.
        if (FAILED(streams->GetItem(item.ReleaseAndGetAddressOf())) || !item) return E_FAIL;
        GUID type{};
        GUID id{};
        DWORD value = 0;
        item->GetInfo(&type, &id, &value);
        if (type != major_type) continue;
        // The count goes up for each match whether or not it is the one: with index 1 the first
        // match compares 0 and is passed over, the second compares 1 and is taken.
        if (matching++ != index) continue;
        const HRESULT hr = file->CreateStream(id, stream.ReleaseAndGetAddressOf(), value);
        if (FAILED(hr)) return hr;
        if (reader == nullptr) return hr;
        // If this query fails, the stream has already been set, so callers must go by the result.
        return stream->QueryInterface(IKalReader::kIid, reader->ReleaseAndGetVoidAddress());
    }
    return E_FAIL;
}

// Takes no lock itself; SetFile holds the open lock around the call. Any nonzero kind selects
// audio.
HRESULT FileProvider::ReopenStream(const std::string& path, int kind, ComPtr<IKalReader>& reader) {
    ComPtr<IKalFile> file = OpenKalFile(path);
    if (!file) return E_FAIL;
    const GUID& wanted = kind != 0 ? kal::kAudioStreamType : kal::kVideoStreamType;
    ComPtr<IKalStream> stream;
    // The first stream of the kind, whatever index the provider was made with.
    return FindStream(file.Get(), wanted, 0, stream, &reader);
}

// Returns the byte count, or -1 if any step fails. An empty sample is 0, not a failure, and
// ReadSample depends on the difference to decide on a second try.
int FileProvider::ReadInto(IKalSample* sample, int index, BYTE* buffer, int size) {
    sample->SetPointer(buffer);
    sample->SetBuffer(buffer);
    sample->SetSize(size);
    // The same sample object may be used for two attempts, so the length of an earlier one must
    // not linger.
    sample->SetActualLength(0);
    ComPtr<IKalPosition> position;
    ComPtr<IKalTimeConvert> convert;
    if (FAILED(_reader->GetPosition(position.ReleaseAndGetAddressOf())) || !position ||
        FAILED(_reader->QueryInterface(IKalTimeConvert::kIid, convert.ReleaseAndGetVoidAddress())) || !convert)
        return -1;
    // The conversion works in place: a sample number goes in, a time comes out. The index is
    // widened as unsigned, so -1 becomes 4294967295 here.
    int64_t time = static_cast<int64_t>(static_cast<uint32_t>(index));
    if (FAILED(convert->SampleToTime(&time))) return -1;
    const auto bits = static_cast<uint64_t>(time);
    // The time travels as two 32-bit halves: 5000000000 (0x12A05F200) is sent as low 0x2A05F200
    // and high 1. The position must be set before the read.
    if (FAILED(position->SetPosition(static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32))) ||
        FAILED(position->ReadSample(sample)))
        return -1;
    // A negative length is raised to 0 so that it cannot pass for the failure value.
    return std::max<LONG>(0, sample->GetActualLength());
}

// Returns the number of bytes placed in the buffer, at most `size`. Unusable arguments, a failed
// read and an empty sample all give 0.
int FileProvider::ReadSample(int index, void* buffer, int size) {
    if (!IsUsable() || buffer == nullptr || size <= 0) return 0;
    ComPtr<IKalSample> sample;
    if (FAILED(_allocator->CreateSample(sample.ReleaseAndGetAddressOf())) || !sample) return 0;
    BYTE* target = static_cast<BYTE*>(buffer);
    const int length = ReadInto(sample.Get(), index, target, size);
    // Any -1 leads to the second attempt below, a failed seek as well as a buffer that is too
    // small.
    if (length >= 0) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const int count = std::min(length, size);
        // The sample may come back pointing at other memory than it was given; only then is a copy
        // needed.
        if (data != nullptr && data != target) std::memcpy(target, data, static_cast<size_t>(count));
        return count;
    }

    // A sample larger than the caller's buffer is read whole into the shared buffer and cut.
    FallbackBuffer& fallback = Fallback();
    // Held until after the copy, since another provider's read would overwrite the same bytes.
    std::lock_guard hold(fallback.lock);
    if (fallback.bytes.empty()) return 0;
    const int whole = ReadInto(sample.Get(), index, fallback.bytes.data(), kFallbackBufferSize);
    if (whole < 0) return 0;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (data == nullptr) return 0;
    // Cuts the sample to the caller's size: 5000 bytes read for a 2000-byte buffer yield the first
    // 2000.
    const int count = std::min({whole, size, kFallbackBufferSize});
    std::memcpy(target, data, static_cast<size_t>(count));
    return count;
}

// Returns 0 on failure, which looks the same as the time of a sample that starts at 0.
int64_t FileProvider::GetSampleTime(int index) {
    if (!_reader) return 0;
    ComPtr<IKalTimeConvert> convert;
    if (FAILED(_reader->QueryInterface(IKalTimeConvert::kIid, convert.ReleaseAndGetVoidAddress())) || !convert)
        return 0;
    int64_t time = index;
    if (FAILED(convert->SampleToTime(&time))) return 0;
    return time;
}

bool FileProvider::GetSampleStart(int index, int64_t* start, int* flag) {
    if (start == nullptr || !_reader) return false;
    *start = GetSampleTime(index);
    if (flag != nullptr) *flag = 0;
    return true;
}

// A sample stops where the next one starts, so sample 4 ends at the time of sample 5 and
// neighbours leave no gap.
bool FileProvider::GetSampleStop(int index, int64_t* stop, int* flag) {
    if (stop == nullptr || !_reader) return false;
    *stop = GetSampleTime(index + 1);
    if (flag != nullptr) *flag = 0;
    return true;
}

// Asking for the current path again does nothing while there is a reader. Stream, allocator and
// loaded format are not renewed, so properties still come from the stream opened at construction.
HRESULT FileProvider::SetFile(const std::string& path, int kind) {
    if (path == GetFileName() && _reader) return S_OK;
    ComPtr<IKalReader> reader;
    {
        std::lock_guard open(OpenLock());
        if (FAILED(ReopenStream(path, kind, reader)) || !reader) return E_FAIL;
    }
    // Only the reader changes: a failed change above keeps the old file readable.
    _reader = reader;
    // Set only after the reader has been replaced, so that path and reader change together or not
    // at all.
    SetPath(path);
    return S_OK;
}

// The fallback is returned without a stream, and also when the call leaves the value untouched, as
// its result is not tested.
double FileProvider::Property(const GUID& property, double fallback) const {
    double value = fallback;
    if (_stream) _stream->GetProperty(property, &value);
    return value;
}

// Judges the aspect from the first frame's own data, so reading must already work. On failure x
// and y keep the caller's values.
bool FileProvider::GetDvAspect(int& x, int& y, int frame_bytes) {
    if (frame_bytes <= 0) return false;
    std::vector<BYTE> frame(static_cast<size_t>(frame_bytes));
    const int read = ReadSample(0, frame.data(), frame_bytes);
    int aspect = 0;
    DvUtil dv;
    // Only the bytes really read are examined, which may be fewer than the frame size asked for.
    if (read <= 0 || !dv.GetFrameAspectRatio(&aspect, frame.data(), static_cast<size_t>(read))) return false;
    const bool wide = aspect == kDvAspect16x9Letterbox || aspect == kDvAspect16x9Anamorphic;
    x = wide ? 16 : 4;
    y = wide ? 9 : 3;
    return true;
}

AudioFileProvider::AudioFileProvider(const std::string& path, int stream_index)
    : FileProvider(path, kal::kAudioStreamType, stream_index) {
    LoadFormat();
}

// Takes the open lock anew, the base constructor having released it. A format already loaded is
// kept.
void AudioFileProvider::LoadFormat() {
    std::lock_guard open(OpenLock());
    if (!_stream || _source_format) return;
    const double channels = Property(kal::kPropChannels, 0.0);
    const double compression = Property(kal::kPropCompression, 0.0);
    const double bits = Property(kal::kPropBits, 0.0);
    const double samples_per_second = Property(kal::kPropSamplesPerSecond, 0.0);
    // In 100 ns units: 10000000 at 44100 samples per second makes a length of 44100 samples.
    const double duration = Property(kal::kPropDuration, 0.0);
    // Four-bit mono leaves both formats and the length unset.
    if (bits == 4 && channels == 1) return;

    WaveFormatBlockPtr format(static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX))));
    if (!format) return;
    format->wFormatTag = static_cast<WORD>(compression);
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = static_cast<DWORD>(samples_per_second);
    format->wBitsPerSample = static_cast<WORD>(bits);
    format->cbSize = 0;
    // For 2 channels of 16 bits at 44100 Hz: 2 x 16 x 44100 = 1411200 bits, shifted by 3 to 176400
    // bytes per second; the block below is 4 bytes.
    format->nAvgBytesPerSec =
        (static_cast<uint32_t>(format->nChannels) * format->wBitsPerSample * format->nSamplesPerSec) >> 3;
    format->nBlockAlign = static_cast<WORD>(format->nChannels * format->wBitsPerSample / 8);
    // The copy must come before the move, which empties `format`.
    _output_format = CopyWaveFormat(format.get());
    _source_format = std::move(format);
    // To the nearest sample: a duration in 100 ns units is truncated from the sample count, and
    // read down it would lose the last sample.
    _length = static_cast<int32_t>(std::llround(duration * samples_per_second / kUnitsPerSecond));
}

VideoFileProvider::VideoFileProvider(const std::string& path, int stream_index)
    : FileProvider(path, kal::kVideoStreamType, stream_index) {
    LoadFormat();
}

void VideoFileProvider::LoadFormat() {
    if (!_stream || _bitmap_header) return;
    BitmapHeaderPtr header(static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER))));
    if (!header) return;

    const double width = Property(kal::kPropWidth, 0.0);
    const double height = Property(kal::kPropHeight, 0.0);
    const double bits = Property(kal::kPropBits, 0.0);
    const double compression_value = Property(kal::kPropCompression, 0.0);
    const double duration = Property(kal::kPropDuration, 0.0);
    const double bytes_per_frame = Property(kal::kPropBytesPerFrame, 0.0);
    // The member's present value serves as the fallback, so a rate the stream does not state stays
    // as it was.
    _rate_denominator = Property(kal::kPropRateDenominator, _rate_denominator);
    _rate_numerator = Property(kal::kPropRateNumerator, _rate_numerator);

    int frame_bytes = static_cast<int>(bytes_per_frame);
    // Both limits must be exceeded: 720 x 576 gives 1, 352 x 288 gives 0. The DV branch sets its
    // own value.
    _field_order = height > 288 && width > 360 ? 1 : 0;
    const auto compression = static_cast<DWORD>(compression_value);
    if (compression == kFourccDvsdLower || compression == kFourccDvsdUpper) {
        // GetDvAspect refuses a size of 0, and the size also ends up in biSizeImage, so a missing
        // one is filled in: 720 x 480 takes the 525-line size, any other the 625-line size.
        if (frame_bytes == 0) frame_bytes = width == 720 && height == 480 ? kDvFrameBytes525 : kDvFrameBytes625;
        _aspect_known = GetDvAspect(_aspect_x, _aspect_y, frame_bytes) ? 1 : 0;
        _field_order = height > 288 ? 2 : 0;
    } else {
        double ratio = 0.0;
        // Only S_OK counts; another success code leaves the aspect unknown.
        if (_stream->GetProperty(kal::kPropAspectRatio, &ratio) == S_OK) {
            // 0.5625 is 9/16, so a 16:9 ratio (1.778) gives about 1.0 and 4:3 (1.333) gives 0.75.
            // The switch to wide lies at a ratio of about 1.6.
            const bool wide = ratio * 0.5625 > 0.9;
            _aspect_x = wide ? 16 : 4;
            _aspect_y = wide ? 9 : 3;
            _aspect_known = 1;
        }
    }

    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = compression;
    // Uncompressed frames are counted at three bytes a pixel: 720 x 576 gives 1244160. The
    // absolute value allows for a negative height.
    header->biSizeImage =
        compression == 0 ? static_cast<DWORD>(std::abs(height * width * 3.0)) : static_cast<DWORD>(frame_bytes);
    _bitmap_header = std::move(header);
    // The fraction is the seconds per frame: at 25 frames a second 1/25 gives 400000 units, and a
    // duration of 100000000 makes 250 frames. Adding 0.5 rounds to the nearest frame.
    _frame_count =
        static_cast<int32_t>(duration / (_rate_denominator / _rate_numerator * kUnitsPerSecond) + 0.5);

    // Must follow the assignment of the built header, which stays in use if the file yields no
    // better one.
    if (IsMjpegFourcc(compression) || compression == kFourccHfyu) ExtractBitmapInfoHeader(GetFileName());
}

// Locates the video format chunk with the mmio calls, then reads it through CFile. The result
// includes codec data behind the fixed header and belongs to the caller; null means not found,
// damaged or unreadable. With `with_codec_data_only`, a header without such data is also turned
// down.
BitmapHeaderPtr ReadStoredBitmapHeader(const std::string& path, bool with_codec_data_only) {
    HMMIO mmio = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (mmio == nullptr) {
        TracePrintf("ExtractBitmapInfoHeader::mmioOpen: can't open %s\n", path.c_str());
        return nullptr;
    }
    MMCKINFO riff;
    riff.fccType = Fourcc('A', 'V', 'I', ' ');
    if (mmioDescend(mmio, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        TracePrintf("ExtractBitmapInfoHeader::can't find riff '%s'\n", path.c_str());
        mmioClose(mmio, 0);
        return nullptr;
    }
    // Step from chunk header to chunk header without ascending: through the header area, and in
    // 8-byte steps through chunk data, until the video stream header's type and then its format.
    MMCKINFO chunk;
    // Descending stops just past a chunk's 8-byte header, so the next step reads the chunk's data
    // as if it were another header. That is how 'vids', the first field inside the stream header
    // chunk, turns up as a chunk id. A 56-byte stream header is then crossed in seven steps, which
    // end at 'strf'.
    auto step_until = [&](FOURCC wanted, DWORD limit) {
        while (mmioDescend(mmio, &chunk, &riff, 0) == MMSYSERR_NOERROR && chunk.dwDataOffset <= limit)
            if (chunk.ckid == wanted) return true;
        return false;
    };
    // The second walk goes on from where the first stopped, so a format chunk of an earlier,
    // non-video stream is not taken.
    const bool found = step_until(Fourcc('v', 'i', 'd', 's'), kHeaderWalkLimit) &&
                       step_until(Fourcc('s', 't', 'r', 'f'), kHeaderWalkLimit);
    mmioClose(mmio, 0);
    if (!found) {
        TracePrintf("ExtractBitmapInfoHeader::can't find streamtypeVIDEO '%s'\n", path.c_str());
        return nullptr;
    }
    // An absolute file position, just behind the chunk header, so it serves for seeking in the
    // separately opened file.
    const DWORD offset = chunk.dwDataOffset;
    const DWORD chunk_size = chunk.cksize;

    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        TracePrintf("ExtractBitmapInfoHeader:: can't open '%s' with modeReadWrite\n", path.c_str());
        return nullptr;
    }
    try {
        BITMAPINFOHEADER stored{};
        file.Seek(offset, CFile::begin);
        BYTE bytes[sizeof(BITMAPINFOHEADER)];
        if (file.Read(bytes, sizeof bytes) < sizeof bytes) {
            TracePrintf("ExtractBitmapInfoHeader:: can't read '%s' \n", path.c_str());
            return nullptr;
        }
        // Only the size field is used from this first read; the rest is read again once the size
        // has been checked.
        std::memcpy(&stored.biSize, bytes, sizeof stored.biSize);
        // The header's own size must lie within its chunk; anything else is a damaged file.
        if (stored.biSize < sizeof(BITMAPINFOHEADER) || (with_codec_data_only && stored.biSize == sizeof(BITMAPINFOHEADER)))
            return nullptr;
        // Checked before allocating, as the size comes from the file: 68 bytes in a chunk of 68
        // pass, 68 in a chunk of 40 do not.
        if (stored.biSize > chunk_size || stored.biSize > kMaxBitmapHeaderBytes) {
            TracePrintf("ExtractBitmapInfoHeader:: header of %u bytes in a chunk of %u in '%s'\n",
                        static_cast<unsigned>(stored.biSize), static_cast<unsigned>(chunk_size), path.c_str());
            return nullptr;
        }
        // The block is biSize bytes long, more than the struct when codec data follows, so whoever
        // copies it must go by biSize.
        BitmapHeaderPtr header(static_cast<BITMAPINFOHEADER*>(std::calloc(1, stored.biSize)));
        if (!header) return nullptr;
        // The first read moved the position, and the header is wanted from its start.
        file.Seek(offset, CFile::begin);
        if (file.Read(header.get(), stored.biSize) < stored.biSize) {
            TracePrintf("ExtractBitmapInfoHeader:: can't read '%s' \n", path.c_str());
            return nullptr;
        }
        return header;
    } catch (const CFileException&) {
        TracePrintf("ExtractBitmapInfoHeader:: can't read '%s' \n", path.c_str());
    }
    return nullptr;
}

// A null result leaves the present header alone, so a file without codec data keeps the one built
// from the properties.
void VideoFileProvider::ExtractBitmapInfoHeader(const std::string& path) {
    if (BitmapHeaderPtr header = ReadStoredBitmapHeader(path, true))
        _bitmap_header = std::move(header);
}

}  // namespace fw
