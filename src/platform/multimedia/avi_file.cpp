/*
 * Opens AVI files and hands out their streams, formats, samples and decoded pictures through a
 * C-style set of functions over the RIFF reader. A file object owns the descriptor and the parsed
 * index; a stream is a numbered view into that index, and a frame getter sits on a stream with its
 * decompressor and buffers. Each layer holds a counted reference on the one below, so callers may
 * release them in any order. Sample reads go from a stream position to a chunk and then to a file
 * offset, and frame decoding is built on the same read call.
 */
#include "platform/multimedia/avi_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/multimedia/avi_reader.h"
#include "platform/multimedia/frame_decompressor.h"
#include "platform/system/files.h"

// After the object headers, whose constants the system's lock macros would shadow.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One open file, shared by the caller and its streams through the reference count. The destructor
// closes the descriptor, so a failed open needs no cleanup of its own.
struct AviLibraryFile {
    int fd = -1;
    uint64_t size = 0;
    fw::AviReader reader;
    ULONG references = 1;
    ~AviLibraryFile() {
        if (fd >= 0)
            ::close(fd);
    }
    // Reads at an absolute offset without moving the descriptor's position. The count is cut at
    // the end of the file: with a size of 100, 20 bytes asked at 90 give 10. Past the end the
    // answer is 0, on an error -1, so callers that need everything must compare the result with
    // what they asked for.
    long ReadAt(uint64_t offset, void* buffer, uint32_t count) const {
        if (offset >= size)
            return 0;
        const ssize_t n = ::pread(fd, buffer, std::min<uint64_t>(count, size - offset), off_t(offset));
        return n < 0 ? -1 : long(n);
    }
};

// A view of one stream. It keeps a reference on its file, which makes the file pointer and the
// reader's stream list valid for as long as the stream lives.
struct AviLibraryStream {
    PAVIFILE file = nullptr;
    size_t number = 0;
    ULONG references = 1;
    const fw::AviReader::Stream& Stream() const { return file->reader.Streams()[number]; }
    // Fixed-size sound: byte position of each chunk within the stream.
    std::vector<uint64_t> starts;
};

// Decoding state for one stream. An empty decompressor means that the pictures are uncompressed
// and only need their rows converted.
struct AviFrameGetter {
    PAVISTREAM stream = nullptr;
    std::unique_ptr<fw::FrameDecompressor> decompressor;
    fw::VideoFrameFormat input;
    fw::VideoFrameFormat output;
    // Allocated once at opening and overwritten by each decoded picture, which is why a returned
    // picture lasts only until the next call.
    std::vector<BYTE> frame;   // header, then pixels
    std::vector<BYTE> sample;  // the last chunk read
};

namespace {

constexpr DWORD kVids = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD kIavs = MakeFourCC('i', 'a', 'v', 's');
constexpr DWORD kAuds = MakeFourCC('a', 'u', 'd', 's');
constexpr DWORD kDvsd = MakeFourCC('d', 'v', 's', 'd');

// Assembled byte by byte, so the format block needs no alignment and the host's byte order does
// not matter.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

bool IsVideo(const fw::AviReader::Stream& s) { return s.type == kVids || s.type == kIavs; }

// The stream's frame layout from its format block; DV interleaved streams state none of their own.
bool VideoFormatOf(const fw::AviReader::Stream& s, fw::VideoFrameFormat* format) {
    if (s.type == kIavs) {
        // The size of the first chunk chooses the picture height: 144000 bytes give 576 rows,
        // 120000 give 480. A stream without chunks also gets 480, with an image size of 0.
        const uint32_t size = s.chunks.empty() ? 0 : s.chunks.front().size;
        format->width = 720;
        format->height = size >= 144000 ? 576 : 480;
        format->bit_count = 24;
        format->compression = kDvsd;
        format->size_image = size;
        return true;
    }
    // The fields below are read at fixed offsets of a 40-byte bitmap header, so a shorter block is
    // refused before any of them is touched.
    if (s.format.size() < 40)
        return false;
    const BYTE* h = s.format.data();
    format->width = int32_t(Le32(h + 4));
    format->height = int32_t(Le32(h + 8));
    format->bit_count = Le16(h + 14);
    format->compression = Le32(h + 16);
    format->size_image = Le32(h + 20);
    // A negative height is let through: it marks rows stored from the top, which the conversion
    // turns over later.
    return format->width > 0 && format->height != 0;
}

// Bitmap rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which round up to
// 96 bits or 12 bytes.
size_t RowBytes(int width, int bits) { return (size_t(width) * size_t(bits) + 31) / 32 * 4; }

// Uncompressed rows of any of the 16, 24 and 32-bit layouts into 24 or 32-bit rows, bottom row first.
bool ConvertUncompressed(const BYTE* data, size_t size, const fw::VideoFrameFormat& in, const fw::VideoFrameFormat& out,
                         BYTE* pixels) {
    const int height = std::abs(in.height);
    const size_t in_row = RowBytes(in.width, in.bit_count);
    const size_t out_row = RowBytes(out.width, out.bit_count);
    // The whole picture must be there before a row is read; a truncated chunk fails instead of
    // giving a partial picture.
    if (size < in_row * size_t(height) || (in.bit_count != 16 && in.bit_count != 24 && in.bit_count != 32))
        return false;
    const int out_bytes = out.bit_count / 8;
    for (int y = 0; y < height; ++y) {
        // Output rows always run from the bottom up. For an input of height -480, output row 0
        // comes from source row 479; with a positive height the rows keep their order.
        const int source_row = in.height < 0 ? height - 1 - y : y;
        const BYTE* from = data + size_t(source_row) * in_row;
        BYTE* to = pixels + size_t(y) * out_row;
        for (int x = 0; x < in.width; ++x) {
            BYTE b, g, r;
            if (in.bit_count == 16) {
                // Sixteen-bit pixels are taken as five bits per colour with blue lowest. Shifting
                // left by 3 widens them, so a full 31 becomes 248.
                const WORD v = Le16(from + x * 2);
                b = BYTE((v & 0x1F) << 3);
                g = BYTE(((v >> 5) & 0x1F) << 3);
                r = BYTE(((v >> 10) & 0x1F) << 3);
            } else {
                const BYTE* p = from + x * (in.bit_count / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            }
            BYTE* q = to + x * out_bytes;
            q[0] = b;
            q[1] = g;
            q[2] = r;
            // The fourth byte exists only in 32-bit output; writing it for 24-bit rows would spill
            // into the next pixel.
            if (out_bytes == 4)
                q[3] = 0xFF;
        }
    }
    return true;
}

}  // namespace

void AVIFileInit() {}
void AVIFileExit() {}

// The mode and handler arguments are ignored: files are opened for reading only. The result stays
// null unless the whole open succeeds.
HRESULT AVIFileOpen(PAVIFILE* file, const char* path, UINT, const CLSID*) {
    if (file == nullptr || path == nullptr)
        return E_POINTER;
    *file = nullptr;
    auto opened = std::make_unique<AviLibraryFile>();
    opened->fd = fw::OpenFileForReading(path);
    if (opened->fd < 0)
        return E_FAIL;
    struct stat info {};
    // Only regular files pass, because the reader depends on a known size and on reads at any
    // offset.
    if (::fstat(opened->fd, &info) != 0 || !S_ISREG(info.st_mode))
        return E_FAIL;
    opened->size = uint64_t(info.st_size);
    // The reader's callback keeps this plain pointer. It stays valid after the release below,
    // since only ownership changes and the object does not move.
    AviLibraryFile* raw = opened.get();
    if (!opened->reader.Open([raw](uint64_t offset, void* buffer, uint32_t size) { return raw->ReadAt(offset, buffer, size); },
                             opened->size))
        return E_FAIL;
    *file = opened.release();
    return S_OK;
}

ULONG AVIFileRelease(PAVIFILE file) {
    if (file == nullptr)
        return 0;
    const ULONG left = --file->references;
    if (left == 0)
        delete file;
    return left;
}

// Numbers streams within their type, not within the file: with video, sound, sound, index 1 of the
// sound type is the third stream. An index past the last match, or a negative one, gives
// AVIERR_NODATA.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index) {
    if (file == nullptr || stream == nullptr)
        return E_POINTER;
    *stream = nullptr;
    LONG seen = 0;
    const auto& streams = file->reader.Streams();
    for (size_t n = 0; n < streams.size(); ++n) {
        const bool match = type == kVids ? IsVideo(streams[n]) : streams[n].type == type;
        // The counter advances only for matching streams, because the test for a mismatch comes
        // first and ends the condition.
        if (!match || seen++ != index)
            continue;
        auto* opened = new AviLibraryStream;
        opened->file = file;
        opened->number = n;
        // The new stream's own reference, given back when the stream's count reaches 0. The caller
        // may therefore release the file first.
        ++file->references;
        uint64_t at = 0;
        // Running byte totals: chunks of 100, 50 and 70 bytes start at 0, 100 and 150. Reads of
        // fixed-size samples search this list.
        for (const auto& chunk : streams[n].chunks) {
            opened->starts.push_back(at);
            at += chunk.size;
        }
        *stream = opened;
        return S_OK;
    }
    return AVIERR_NODATA;
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
    if (stream == nullptr)
        return 0;
    const ULONG left = --stream->references;
    if (left == 0) {
        // May delete the file if this was its last user, so the stream must not be used to reach
        // it afterwards.
        AVIFileRelease(stream->file);
        delete stream;
    }
    return left;
}

HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFO* info, LONG size) {
    if (stream == nullptr || info == nullptr || size < LONG(sizeof(AVISTREAMINFO)))
        return E_POINTER;
    const auto& s = stream->Stream();
    *info = AVISTREAMINFO{};
    info->fccType = IsVideo(s) ? kVids : s.type;
    info->fccHandler = s.handler;
    // Zero scale or rate is replaced by 1, so that callers can divide by either.
    info->dwScale = s.scale == 0 ? 1 : s.scale;
    info->dwRate = s.rate == 0 ? 1 : s.rate;
    info->dwStart = s.start;
    info->dwSampleSize = s.sample_size;
    // Fixed-size sound is measured in samples: 176400 bytes in samples of 4 make 44100. Other
    // streams count their chunks, and the length in the header serves only when no chunks were
    // found.
    if (s.type == kAuds && s.sample_size > 0)
        info->dwLength = DWORD(s.total_bytes / s.sample_size);
    else
        info->dwLength = s.chunks.empty() ? s.length : DWORD(s.chunks.size());
    fw::VideoFrameFormat format;
    if (IsVideo(s) && VideoFormatOf(s, &format)) {
        info->rcFrame = RECT{0, 0, format.width, std::abs(format.height)};
        if (s.type == kIavs && info->fccHandler == 0)
            info->fccHandler = kDvsd;
    }
    // The largest chunk, so that a buffer of this size holds any single chunk of the stream.
    for (const auto& chunk : s.chunks)
        info->dwSuggestedBufferSize = std::max(info->dwSuggestedBufferSize, chunk.size);
    return S_OK;
}

// The position is ignored, as one format serves the whole stream.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG, void* format, LONG* size) {
    if (stream == nullptr || size == nullptr)
        return E_POINTER;
    const auto& s = stream->Stream();
    std::vector<BYTE> block = s.format;
    fw::VideoFrameFormat video;
    if (s.type == kIavs && VideoFormatOf(s, &video)) {
        // The frames' own layout, as a bitmap header.
        block.assign(40, 0);
        BITMAPINFOHEADER header;
        header.biWidth = video.width;
        header.biHeight = video.height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = kDvsd;
        header.biSizeImage = DWORD(video.size_image);
        std::memcpy(block.data(), &header, 40);
    }
    if (format == nullptr) {
        *size = LONG(block.size());
        return S_OK;
    }
    // A short buffer receives as much of the block as fits, and the size is left unchanged. A
    // negative size counts as 0.
    if (*size < LONG(block.size())) {
        std::memcpy(format, block.data(), size_t(std::max<LONG>(0, *size)));
        return AVIERR_BUFFERTOOSMALL;
    }
    std::memcpy(format, block.data(), block.size());
    *size = LONG(block.size());
    return S_OK;
}

HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG count, void* buffer, LONG bytes, LONG* bytes_read,
                      LONG* samples_read) {
    // The counts are cleared before any check, so a failed read leaves no stale numbers with the
    // caller.
    if (bytes_read != nullptr)
        *bytes_read = 0;
    if (samples_read != nullptr)
        *samples_read = 0;
    if (stream == nullptr || start < 0)
        return E_POINTER;
    const auto& s = stream->Stream();
    const PAVIFILE file = stream->file;
    // Positions include the stream's start offset: with a start of 5, position 7 is the third
    // sample, index 2.
    const LONG first = start - LONG(s.start);
    if (first < 0)
        return AVIERR_NODATA;
    // A sample size of 0 means samples of varying size. One call then delivers a single chunk
    // whatever count was asked, and a chunk is never split.
    if (s.sample_size == 0) {
        // One chunk is one sample.
        if (size_t(first) >= s.chunks.size())
            return AVIERR_NODATA;
        const auto& chunk = s.chunks[size_t(first)];
        if (buffer == nullptr) {
            if (bytes_read != nullptr)
                *bytes_read = LONG(chunk.size);
            if (samples_read != nullptr)
                *samples_read = 1;
            return S_OK;
        }
        if (LONG(chunk.size) > bytes)
            return AVIERR_BUFFERTOOSMALL;
        if (file->ReadAt(chunk.offset, buffer, chunk.size) != long(chunk.size))
            return AVIERR_NODATA;
        if (bytes_read != nullptr)
            *bytes_read = LONG(chunk.size);
        if (samples_read != nullptr)
            *samples_read = 1;
        return S_OK;
    }
    // Fixed-size samples across chunks.
    const uint64_t total_samples = s.total_bytes / s.sample_size;
    if (uint64_t(first) >= total_samples)
        return AVIERR_NODATA;
    // A convenient read asks for everything up to the end and is cut to the buffer further down;
    // with a null buffer it reports the whole remainder.
    uint64_t wanted = count == AVISTREAMREAD_CONVENIENT ? total_samples - uint64_t(first) : uint64_t(std::max<LONG>(0, count));
    wanted = std::min<uint64_t>(wanted, total_samples - uint64_t(first));
    if (buffer == nullptr) {
        if (bytes_read != nullptr)
            *bytes_read = LONG(wanted * s.sample_size);
        if (samples_read != nullptr)
            *samples_read = LONG(wanted);
        return S_OK;
    }
    // Rounded down to whole samples: a 10-byte buffer takes two samples of 4 bytes.
    wanted = std::min<uint64_t>(wanted, uint64_t(std::max<LONG>(0, bytes)) / s.sample_size);
    if (wanted == 0)
        return AVIERR_BUFFERTOOSMALL;
    uint64_t at = uint64_t(first) * s.sample_size;
    const uint64_t end = at + wanted * s.sample_size;
    // Finds the last chunk starting at or before the position. Where empty chunks share a start
    // with the next one, this lands on the last of them, the one that holds data.
    auto c = size_t(std::upper_bound(stream->starts.begin(), stream->starts.end(), at) - stream->starts.begin()) - 1;
    BYTE* out = static_cast<BYTE*>(buffer);
    // A sample may lie across two chunks. With chunks of 1000 bytes and 4-byte samples, reading 12
    // bytes from byte 992 takes 8 from the first chunk and 4 from the second.
    while (at < end && c < s.chunks.size()) {
        const auto& chunk = s.chunks[c];
        const uint64_t within = at - stream->starts[c];
        const uint32_t n = uint32_t(std::min<uint64_t>(chunk.size - within, end - at));
        if (n > 0 && file->ReadAt(chunk.offset + within, out, n) != long(n))
            break;
        out += n;
        at += n;
        ++c;
    }
    // After a failed read only the whole samples gathered so far are reported, and the call
    // succeeds if there is at least one.
    const uint64_t done = (at - uint64_t(first) * s.sample_size) / s.sample_size;
    if (bytes_read != nullptr)
        *bytes_read = LONG(done * s.sample_size);
    if (samples_read != nullptr)
        *samples_read = LONG(done);
    return done > 0 ? S_OK : AVIERR_NODATA;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
    if (stream == nullptr)
        return nullptr;
    const auto& s = stream->Stream();
    fw::VideoFrameFormat input;
    if (!IsVideo(s) || !VideoFormatOf(s, &input))
        return nullptr;
    fw::VideoFrameFormat output;
    output.width = input.width;
    output.height = std::abs(input.height);
    output.bit_count = 24;
    if (wanted != nullptr) {
        // The decompressors write pictures of the stream's own size, uncompressed.
        if (wanted->biWidth != input.width || std::abs(wanted->biHeight) != std::abs(input.height) ||
            wanted->biCompression != 0 || (wanted->biBitCount != 24 && wanted->biBitCount != 32))
            return nullptr;
        output.bit_count = wanted->biBitCount;
    }
    output.size_image = RowBytes(output.width, output.bit_count) * size_t(output.height);
    auto getter = std::make_unique<AviFrameGetter>();
    getter->stream = stream;
    getter->input = input;
    getter->output = output;
    // Compression 0 means plain rows, which need no decompressor. Otherwise both finding one and
    // starting it with this pair of formats must succeed.
    if (input.compression != 0) {
        getter->decompressor = fw::FrameDecompressor::Open(input.compression);
        if (!getter->decompressor || !getter->decompressor->Begin(input, output))
            return nullptr;
    }
    getter->frame.assign(40 + output.size_image, 0);
    BITMAPINFOHEADER header;
    header.biWidth = output.width;
    header.biHeight = output.height;
    header.biPlanes = 1;
    header.biBitCount = WORD(output.bit_count);
    header.biSizeImage = DWORD(output.size_image);
    std::memcpy(getter->frame.data(), &header, 40);
    // Taken last, so that the failures above leave the count as it was. Closing the getter gives
    // it back.
    ++stream->references;
    return getter.release();
}

const void* AVIStreamGetFrame(PGETFRAME getter, LONG position) {
    if (getter == nullptr)
        return nullptr;
    // The first read asks only for the chunk's size, the second fetches it. An empty chunk yields
    // no picture.
    LONG size = 0;
    if (FAILED(AVIStreamRead(getter->stream, position, 1, nullptr, 0, &size, nullptr)) || size <= 0)
        return nullptr;
    getter->sample.resize(size_t(size));
    if (FAILED(AVIStreamRead(getter->stream, position, 1, getter->sample.data(), size, &size, nullptr)))
        return nullptr;
    BYTE* pixels = getter->frame.data() + 40;
    const bool ok = getter->decompressor
                        ? getter->decompressor->Decompress(getter->sample.data(), size_t(size), pixels)
                        : ConvertUncompressed(getter->sample.data(), size_t(size), getter->input, getter->output, pixels);
    return ok ? getter->frame.data() : nullptr;
}

HRESULT AVIStreamGetFrameClose(PGETFRAME getter) {
    if (getter == nullptr)
        return E_POINTER;
    // The decompressor ends its run before the stream reference goes and the getter is deleted.
    if (getter->decompressor)
        getter->decompressor->End();
    AVIStreamRelease(getter->stream);
    delete getter;
    return S_OK;
}
